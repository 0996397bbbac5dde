#include "shell/user_data_pages/custom_dictionary_page_model.h"

namespace palvo::shell::user_data_pages {
namespace {
void finish(const CustomDictionaryPageModel::Done& done) {
  if (done) done();
}
}  // namespace

CustomDictionaryPageModel::CustomDictionaryPageModel(UserDataRequests& requests, UserDataFilePresenting& panels,
                                                     const platform::Clock& clock)
    : requests_(requests), panels_(panels), clock_(clock) {}

template <class F>
auto CustomDictionaryPageModel::guarded(F f) {
  return [alive = std::weak_ptr<char>(alive_), f = std::move(f)](auto&&... args) mutable {
    if (alive.lock()) f(std::forward<decltype(args)>(args)...);
  };
}

void CustomDictionaryPageModel::changed() {
  if (observer_) observer_();
}

void CustomDictionaryPageModel::setActivity(UserDataPageActivity activity) {
  if (activity == activity_) return;
  activity_ = activity;
  changed();
}

void CustomDictionaryPageModel::setMessage(std::optional<UserDataPageMessage> message) {
  if (message == message_) return;
  message_ = std::move(message);
  changed();
}

void CustomDictionaryPageModel::setFilter(const std::string& filter) {
  if (filter == filter_) return;
  filter_ = filter;
  ++list_.loadGeneration;
  changed();
}

void CustomDictionaryPageModel::setSelectedRowID(std::optional<std::string> id) {
  if (id == list_.selectedID) return;
  list_.selectedID = std::move(id);
  changed();
}

void CustomDictionaryPageModel::setPage(std::int64_t page) {
  if (page == list_.page) return;
  list_.page = page;
  changed();
}

void CustomDictionaryPageModel::load(Done done) {
  const auto ticket = list_.beginLoad();
  const std::string filter = filter_;
  requests_.run([filter, offset = ticket.offset](UserDataClient& client) { return client.list(filter, kPageSize, offset); },
                guarded([this, ticket, done](UserDataResult<UserDataListing<CustomDictionaryRow>> answer) {
                  if (answer) {
                    if (list_.land(*answer, ticket)) changed();
                  } else if (ticket.generation == list_.loadGeneration) {
                    setMessage(UserDataPageMessage::failure(StringKey::desktopCustomDictReadFailed, answer.error()));
                  }
                  finish(done);
                }));
}

void CustomDictionaryPageModel::movePage(std::int64_t step, Done done) {
  if (!list_.movePage(step)) return finish(done);
  changed();
  load(std::move(done));
}

template <class Work>
bool CustomDictionaryPageModel::change(Work work, Done done) {
  if (!activity_.isIdle()) {
    finish(done);
    return false;
  }
  setActivity(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  requests_.run(std::move(work), guarded([this, done](UserDataResult<void> outcome) {
                  if (!outcome)
                    setMessage(UserDataPageMessage::failure(StringKey::desktopCustomDictWriteFailed, outcome.error()));
                  load(guarded([this, done] {
                    setActivity(UserDataPageActivity::idle());
                    finish(done);
                  }));
                }));
  return true;
}

bool CustomDictionaryPageModel::save(const CustomDictionaryRow& row, Done done) {
  return change([row](UserDataClient& client) { return client.save(row); }, std::move(done));
}

void CustomDictionaryPageModel::deleteRow(const CustomDictionaryRow& row, Done done) {
  change([row](UserDataClient& client) { return client.deleteEntry(row); }, std::move(done));
}

void CustomDictionaryPageModel::deleteAll(Done done) {
  change([](UserDataClient& client) { return client.deleteAll(); }, std::move(done));
}

void CustomDictionaryPageModel::exportCSV(Done done) {
  if (!activity_.isIdle()) return finish(done);
  setActivity(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  requests_.run([](UserDataClient& client) { return client.exportCSV(); },
                guarded([this, done](UserDataResult<std::vector<std::uint8_t>> csv) {
                  if (!csv) {
                    setMessage(UserDataPageMessage::failure(StringKey::commonExportFailed, csv.error()));
                  } else {
                    const auto name = exportFileName("palvo_custom_dictionary", "csv", clock_.now());
                    const auto written = panels_.write(*csv, name, kCsvExportTypes);
                    if (!written) setMessage(UserDataPageMessage::failure(StringKey::commonExportFailed, written.error()));
                  }
                  setActivity(UserDataPageActivity::idle());
                  finish(done);
                }));
}

void CustomDictionaryPageModel::importCSV(Done done) {
  if (!activity_.isIdle()) return finish(done);
  setActivity(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  const auto chosen = panels_.chooseFileToOpen(kCsvImportTypes);
  if (!chosen) {
    setActivity(UserDataPageActivity::idle());
    return finish(done);
  }
  importCSV(*chosen, guarded([this, done] {
              setActivity(UserDataPageActivity::idle());
              finish(done);
            }));
}

void CustomDictionaryPageModel::importCSV(const std::filesystem::path& at, Done done) {
  requests_.run([at](UserDataClient& client) { return client.importCSV(at); },
                guarded([this, done](UserDataResult<CustomDictionaryImportResult> result) {
                  if (result)
                    setMessage(UserDataPageMessage::imported(result->imported, result->skipped));
                  else
                    setMessage(UserDataPageMessage::failure(StringKey::commonImportFailed, result.error()));
                  load(done);
                }));
}

}  // namespace palvo::shell::user_data_pages
