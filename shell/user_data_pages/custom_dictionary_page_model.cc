/*
 * Expresses each operation on the custom dictionary as a small function over UserDataClient and
 * hands it to the shared page model, which runs it and reports back. Saving and the two deletions
 * go through write, which adds their common failure message, while export and import use the base
 * model's file operations.
 */
#include "shell/user_data_pages/custom_dictionary_page_model.h"

namespace palvo::shell::user_data_pages {

CustomDictionaryPageModel::CustomDictionaryPageModel(UserDataRequests& requests, UserDataFilePresenting& panels,
                                                     const platform::Clock& clock)
    : UserDataPageModel(requests, panels, clock, StringKey::desktopCustomDictReadFailed) {}

// The filter and offset are copied into the request, so later edits of the filter on the page do
// not alter a request already made.
auto CustomDictionaryPageModel::listRequest(std::int64_t offset) const -> ListRequest {
  return [filter = filter(), offset](UserDataClient& client) { return client.list(filter, kPageSize, offset); };
}

// Only a failed outcome sets a message here. The result of change is passed on, so a caller can
// tell whether the work was started.
template <class Work>
bool CustomDictionaryPageModel::write(Work work, Done done) {
  return change(
      std::move(work),
      [this](const UserDataResult<void>& outcome) {
        if (!outcome)
          setMessage(UserDataPageMessage::failure(StringKey::desktopCustomDictWriteFailed, outcome.error()));
      },
      std::move(done));
}

bool CustomDictionaryPageModel::save(const CustomDictionaryRow& row, Done done) {
  // The row is captured by value because the work runs on the request queue, possibly after the
  // caller's row is gone.
  return write([row](UserDataClient& client) { return client.save(row); }, std::move(done));
}

// Unlike save, the result of write is ignored, so the caller is not told directly when another
// change kept this one from starting.
void CustomDictionaryPageModel::deleteRow(const CustomDictionaryRow& row, Done done) {
  write([row](UserDataClient& client) { return client.deleteEntry(row); }, std::move(done));
}

void CustomDictionaryPageModel::deleteAll(Done done) {
  write([](UserDataClient& client) { return client.deleteAll(); }, std::move(done));
}

void CustomDictionaryPageModel::exportCSV(Done done) {
  exportFile([](UserDataClient& client) { return client.exportCSV(); }, "palvo_custom_dictionary", "csv",
             kCsvExportTypes, std::move(done));
}

// The chosen path goes to the overload below, which receives `imported` as its completion.
void CustomDictionaryPageModel::importCSV(Done done) {
  importChosenFile(
      kCsvImportTypes, [this](const std::filesystem::path& at, Done imported) { importCSV(at, std::move(imported)); },
      std::move(done));
}

void CustomDictionaryPageModel::importCSV(const std::filesystem::path& at, Done done) {
  importFile([at](UserDataClient& client) { return client.importCSV(at); },
             [](const CustomDictionaryImportResult& result) {
               return UserDataPageMessage::imported(result.imported, result.skipped);
             },
             std::move(done));
}

}  // namespace palvo::shell::user_data_pages
