// The state behind the custom-dictionary page and every operation it offers on the custom entries. Main thread
// only; client calls run on the user-data request queue and their answers come back on the main loop. Every
// outcome the user must see becomes the model's message; nothing is thrown to the page.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/platform/clock.h"
#include "shell/user_data_pages/file_panels.h"
#include "shell/user_data_pages/paged_list.h"
#include "shell/user_data_pages/user_data_requests.h"

namespace palvo::shell::user_data_pages {

class CustomDictionaryPageModel {
 public:
  using List = UserDataPagedList<CustomDictionaryRow>;
  // Runs on the main loop when the operation has ended (tests and tasks wait on it).
  using Done = std::function<void()>;

  CustomDictionaryPageModel(UserDataRequests& requests, UserDataFilePresenting& panels, const platform::Clock& clock);
  CustomDictionaryPageModel(const CustomDictionaryPageModel&) = delete;
  CustomDictionaryPageModel& operator=(const CustomDictionaryPageModel&) = delete;

  // Called after every change of what the page shows.
  void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

  const List& list() const { return list_; }
  const UserDataPageActivity& activity() const { return activity_; }
  const std::string& filter() const { return filter_; }
  const std::optional<UserDataPageMessage>& message() const { return message_; }

  // A different text starts a new load generation at once, so an answer for the old text is dropped.
  void setFilter(const std::string& filter);
  std::optional<std::string> selectedRowID() const { return list_.selectedID; }
  void setSelectedRowID(std::optional<std::string> id);
  void setPage(std::int64_t page);
  // The alert was dismissed.
  void dismissMessage() { setMessage(std::nullopt); }

  void load(Done done = {});
  void pageForward(Done done = {}) { movePage(+1, std::move(done)); }
  void pageBackward(Done done = {}) { movePage(-1, std::move(done)); }
  // False when another change is still running: nothing was started (`done` still runs).
  bool save(const CustomDictionaryRow& row, Done done = {});
  void deleteRow(const CustomDictionaryRow& row, Done done = {});
  void deleteAll(Done done = {});
  void exportCSV(Done done = {});
  void importCSV(Done done = {});
  void importCSV(const std::filesystem::path& at, Done done = {});

 private:
  void movePage(std::int64_t step, Done done);
  // The changing operations' frame: only from idle; working until the reload after the call has landed.
  template <class Work>
  bool change(Work work, Done done);
  void setActivity(UserDataPageActivity activity);
  void setMessage(std::optional<UserDataPageMessage> message);
  void changed();
  // Wraps a main-loop continuation so that it does nothing once the model is gone.
  template <class F>
  auto guarded(F f);

  UserDataRequests& requests_;
  UserDataFilePresenting& panels_;
  const platform::Clock& clock_;
  List list_;
  UserDataPageActivity activity_;
  std::string filter_;
  std::optional<UserDataPageMessage> message_;
  std::function<void()> observer_;
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace palvo::shell::user_data_pages
