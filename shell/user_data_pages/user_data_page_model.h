// What the custom-dictionary and learning-records page models share over their row types: the paged list with
// its filter, selection, page and loads, the activity that lets one changing operation run at a time, the message
// to show, and the frames of a change, an export and an import. Main thread only; client calls run on the
// user-data request queue and their answers come back on the main loop. Every outcome the user must see becomes
// the model's message; nothing is thrown to the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/platform/clock.h"
#include "shell/user_data_pages/file_panels.h"
#include "shell/user_data_pages/paged_list.h"
#include "shell/user_data_pages/user_data_requests.h"

namespace palvo::shell::user_data_pages {

template <class Row>
class UserDataPageModel {
 public:
  using List = UserDataPagedList<Row>;
  using ID = typename List::ID;
  // Runs on the main loop when the operation has ended (tests and tasks wait on it).
  using Done = std::function<void()>;

  UserDataPageModel(const UserDataPageModel&) = delete;
  UserDataPageModel& operator=(const UserDataPageModel&) = delete;

  // Called after every change of what the page shows.
  void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  const List& list() const { return list_; }
  const UserDataPageActivity& activity() const { return activity_; }
  const std::string& filter() const { return filter_; }
  const std::optional<UserDataPageMessage>& message() const { return message_; }

  // A different text starts a new load generation at once, so an answer for the old text is dropped.
  void setFilter(const std::string& filter);
  std::optional<ID> selectedRowID() const { return list_.selectedID; }
  void setSelectedRowID(std::optional<ID> id);
  void setPage(std::int64_t page);
  // The alert was dismissed.
  void dismissMessage() { setMessage(std::nullopt); }

  // Loads the current page; only the newest load lands, and only its failure is shown.
  void load(Done done = {});
  void pageForward(Done done = {}) { movePage(+1, std::move(done)); }
  void pageBackward(Done done = {}) { movePage(-1, std::move(done)); }

 protected:
  using ListRequest = std::function<UserDataResult<UserDataListing<Row>>(UserDataClient&)>;
  using ExportRequest = std::function<UserDataResult<std::vector<std::uint8_t>>(UserDataClient&)>;

  // `readFailed` titles the failure of the current load.
  UserDataPageModel(UserDataRequests& requests, UserDataFilePresenting& panels, const platform::Clock& clock,
                    StringKey readFailed);
  ~UserDataPageModel() = default;

  // The request for one page at `offset`, the query's values captured: it runs on the request queue, which must
  // not read the model.
  virtual ListRequest listRequest(std::int64_t offset) const = 0;

  // The changing operations' frame: only from idle (false, and nothing started, otherwise; `done` still runs);
  // `outcome` takes the client's answer on the main loop; working until the reload after it has landed.
  template <class Work, class Outcome>
  bool change(Work work, Outcome outcome, Done done);
  // From idle: the bytes `work` answers go to the file the user chooses, suggested as `prefix`_<date>.`extension`.
  // Reloads nothing. The texts and `types` are read when the answer comes: static ones only.
  void exportFile(ExportRequest work, std::string_view prefix, std::string_view extension,
                  std::span<const ContentType> types, Done done);
  // From idle: the user chooses a file of `types`, which `importAt` imports; working until that has ended.
  void importChosenFile(std::span<const ContentType> types,
                        std::function<void(const std::filesystem::path&, Done)> importAt, Done done);
  // Whatever the activity: `work` imports, its result becomes the message `receipt` makes, then the current page
  // is reloaded.
  template <class Work, class Receipt>
  void importFile(Work work, Receipt receipt, Done done);

  void setMessage(std::optional<UserDataPageMessage> message);
  void changed();

  List list_;

 private:
  void movePage(std::int64_t step, Done done);
  void setActivity(UserDataPageActivity activity);
  // Wraps a main-loop continuation so that it does nothing once the model is gone.
  template <class F>
  auto guarded(F f);
  static void finish(const Done& done) {
    if (done) done();
  }

  UserDataRequests& requests_;
  UserDataFilePresenting& panels_;
  const platform::Clock& clock_;
  const StringKey readFailed_;
  UserDataPageActivity activity_;
  std::string filter_;
  std::optional<UserDataPageMessage> message_;
  std::function<void()> observer_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

template <class Row>
template <class F>
auto UserDataPageModel<Row>::guarded(F f) {
  return [alive = std::weak_ptr<char>(alive_), f = std::move(f)](auto&&... args) mutable {
    if (alive.lock()) f(std::forward<decltype(args)>(args)...);
  };
}

template <class Row>
template <class Work, class Outcome>
bool UserDataPageModel<Row>::change(Work work, Outcome outcome, Done done) {
  if (!activity_.isIdle()) {
    finish(done);
    return false;
  }
  setActivity(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  requests_.run(std::move(work), guarded([this, outcome = std::move(outcome), done](auto answer) {
                  outcome(answer);
                  load(guarded([this, done] {
                    setActivity(UserDataPageActivity::idle());
                    finish(done);
                  }));
                }));
  return true;
}

template <class Row>
template <class Work, class Receipt>
void UserDataPageModel<Row>::importFile(Work work, Receipt receipt, Done done) {
  requests_.run(std::move(work), guarded([this, receipt = std::move(receipt), done](auto result) {
                  if (result)
                    setMessage(receipt(*result));
                  else
                    setMessage(UserDataPageMessage::failure(StringKey::commonImportFailed, result.error()));
                  load(done);
                }));
}

extern template class UserDataPageModel<CustomDictionaryRow>;
extern template class UserDataPageModel<engine::LearningRecord>;

}  // namespace palvo::shell::user_data_pages
