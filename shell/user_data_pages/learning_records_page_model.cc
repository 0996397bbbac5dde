/*
 * Turns each user action on the learning records into a closure over the user-data client and
 * hands it to the shared page-model base. Changing the kind or order invalidates loads in flight
 * through the generation counter and stores the choice, while listRequest() builds the query for
 * whichever page is loaded next. Edits go through perform(), which picks the one message the user
 * sees. Backups use the base's file helpers instead, and the date labels are computed without
 * touching the model's state.
 */
#include "shell/user_data_pages/learning_records_page_model.h"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "shell/settings/settings_key.h"

namespace palvo::shell::user_data_pages {

// The choices are read through settings_, which works because settings_ is declared before kind_
// and order_ and is therefore built first.
LearningRecordsPageModel::LearningRecordsPageModel(UserDataRequests& requests, settings::SettingsStore settings,
                                                   UserDataFilePresenting& panels, const platform::Clock& clock)
    : UserDataPageModel(requests, panels, clock, StringKey::dictionaryLearningRecordsReadFailed),
      settings_(settings),
      kind_(settings_.spelledChoice<LearningRecordKind>(settings::keys::learningRecordsKind.name, kLearningRecordKinds,
                                                        engine::LEARNING_RECORD_KIND_FREQUENCY)),
      order_(settings_.spelledChoice<LearningRecordOrder>(settings::keys::learningRecordsOrder.name,
                                                          kLearningRecordOrders,
                                                          engine::LEARNING_RECORD_ORDER_MOST_USED)) {}

void LearningRecordsPageModel::setKind(LearningRecordKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  // A load still in flight keeps its old ticket: if it began as generation 4, this makes the
  // counter 5, and land() drops its answer instead of showing rows of the previous kind.
  ++list_.loadGeneration;
  // land() keeps a selected id that occurs in the new rows, so a leftover id could select a record
  // the user never picked.
  list_.selectedID.reset();
  settings_.setSpelledChoice<LearningRecordKind>(kind, settings::keys::learningRecordsKind.name, kLearningRecordKinds);
  changed();
}

void LearningRecordsPageModel::setOrder(LearningRecordOrder order) {
  if (order == order_) return;
  order_ = order;
  // As in setKind(), answers in the old order are now refused. No load starts here and the page
  // number stays, so the caller has to request the first page.
  ++list_.loadGeneration;
  list_.selectedID.reset();
  settings_.setSpelledChoice<LearningRecordOrder>(order, settings::keys::learningRecordsOrder.name,
                                                  kLearningRecordOrders);
  changed();
}

// Kind, filter and order are copied into the closure because it runs later on the request queue,
// when the members may have changed on the main thread. An offset of 20 asks for the third page of
// ten.
auto LearningRecordsPageModel::listRequest(std::int64_t offset) const -> ListRequest {
  return [kind = kind_, filter = filter(), order = order_, offset](UserDataClient& client) {
    return client.learningRecords(kind, filter, kPageSize, offset, order);
  };
}

// Maps the outcome to a message: an error shows `failure` with its text, a false result says the
// record is gone, and success shows `receipt` or, without one, sets no message.
bool LearningRecordsPageModel::perform(std::optional<UserDataPageMessage> receipt, StringKey failure, Work work,
                                       Done done) {
  return change(
      std::move(work),
      [this, receipt, failure](const UserDataResult<bool>& outcome) {
        // The error test must come first, since dereferencing a result that holds an error is
        // undefined.
        if (!outcome)
          setMessage(UserDataPageMessage::failure(failure, outcome.error()));
        else if (!*outcome)
          setMessage(UserDataPageMessage::done(StringKey::dictionaryLearningRecordGone));
        else if (receipt)
          setMessage(receipt);
      },
      std::move(done));
}

// The record is captured by value, because the caller's reference may point into rows that a
// reload replaces before the work runs.
bool LearningRecordsPageModel::setCount(const engine::LearningRecord& record, std::int64_t count, Done done) {
  return perform(std::nullopt, StringKey::dictionaryLearningRecordsWriteFailed,
          [record, count](UserDataClient& client) { return client.setCount(record, count); }, std::move(done));
}

// The started flag from perform() is dropped, so a caller cannot tell from this call whether the
// deletion began.
void LearningRecordsPageModel::deleteRecord(const engine::LearningRecord& record, Done done) {
  perform(std::nullopt, StringKey::dictionaryLearningRecordsWriteFailed,
          [record](UserDataClient& client) { return client.deleteLearningRecord(record); }, std::move(done));
}

bool LearningRecordsPageModel::addToCustomDictionary(const engine::LearningRecord& record, const std::string& roman,
                                                     const std::string& hanji, Done done) {
  return perform(UserDataPageMessage::done(StringKey::dictionaryLearningRecordsAddedToCustomDictionary),
          StringKey::dictionaryLearningRecordsWriteFailed,
          [record, roman, hanji](UserDataClient& client) -> UserDataResult<bool> {
            // Only the error matters here. Any success becomes true, so perform() shows the
            // receipt and never the "gone" message.
            auto added = client.addToCustomDictionary(record, roman, hanji);
            if (!added) return std::unexpected(added.error());
            return true;
          },
          std::move(done));
}

void LearningRecordsPageModel::clearAll(Done done) {
  perform(std::nullopt, StringKey::dictionaryClearLearningRecordsFailed,
          [](UserDataClient& client) -> UserDataResult<bool> {
            auto cleared = client.clearLearningRecords();
            if (!cleared) return std::unexpected(cleared.error());
            return true;
          },
          std::move(done));
}

void LearningRecordsPageModel::exportBackup(Done done) {
  exportFile([](UserDataClient& client) { return client.exportBackup(); }, "palvo_backup", "palvo",
             kBackupExportTypes, std::move(done));
}

// The panel supplies only the path; the overload below does the import, so both entry points share
// one route and one result message.
void LearningRecordsPageModel::importBackup(Done done) {
  importChosenFile(
      kBackupImportTypes,
      [this](const std::filesystem::path& at, Done imported) { importBackup(at, std::move(imported)); },
      std::move(done));
}

void LearningRecordsPageModel::importBackup(const std::filesystem::path& at, Done done) {
  importFile([at](UserDataClient& client) { return client.importBackup(at); },
             [](const BackupImportResult& result) { return UserDataPageMessage::backupImported(result); },
             std::move(done));
}

std::string LearningRecordsPageModel::lastUsedLabel(std::int64_t lastUsedMs, std::chrono::seconds utcOffset) {
  if (lastUsedMs <= 0) return {};
  using namespace std::chrono;
  // Stored times are clamped to the last day of year 9999, so the date arithmetic cannot overflow.
  lastUsedMs = std::min<std::int64_t>(lastUsedMs, 253'402'300'799'999);
  // The offset is added before flooring to days, so the date is the local one: 1,700,000,000,000
  // ms is 2023-11-14 22:13:20 UTC, and at +8 h it gives 2023-11-15. Flooring also holds below
  // zero: 1 ms at -5 h gives 1969-12-31, where truncation would give 1970-01-01.
  const auto local = sys_days{} + floor<seconds>(milliseconds(lastUsedMs)) + utcOffset;
  const year_month_day date{floor<days>(local)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::string LearningRecordsPageModel::lastUsedLabel(std::int64_t lastUsedMs) {
  if (lastUsedMs <= 0) return {};
  // Clamped to the same limit as in the other overload, then cut from milliseconds to the whole
  // seconds that localtime_r expects.
  const std::time_t seconds = std::min<std::int64_t>(lastUsedMs, 253'402'300'799'999) / 1000;
  std::tm local{};
  // The offset is looked up for the stored moment, not for now, so a summer record keeps its
  // summer-time offset when viewed in winter.
  localtime_r(&seconds, &local);
  return lastUsedLabel(lastUsedMs, std::chrono::seconds(local.tm_gmtoff));
}

}  // namespace palvo::shell::user_data_pages
