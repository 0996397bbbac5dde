#include "shell/user_data_pages/learning_records_page_model.h"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "shell/settings/settings_key.h"

namespace palvo::shell::user_data_pages {
namespace {
void finishRecords(const LearningRecordsPageModel::Done& done) {
  if (done) done();
}
}  // namespace

LearningRecordsPageModel::LearningRecordsPageModel(UserDataRequests& requests, settings::SettingsStore settings,
                                                   UserDataFilePresenting& panels, const platform::Clock& clock)
    : requests_(requests),
      settings_(settings),
      panels_(panels),
      clock_(clock),
      kind_(settings_.spelledChoice<LearningRecordKind>(settings::keys::learningRecordsKind.name, kLearningRecordKinds,
                                                        engine::LEARNING_RECORD_KIND_FREQUENCY)),
      order_(settings_.spelledChoice<LearningRecordOrder>(settings::keys::learningRecordsOrder.name,
                                                          kLearningRecordOrders,
                                                          engine::LEARNING_RECORD_ORDER_MOST_USED)) {}

template <class F>
auto LearningRecordsPageModel::guarded(F f) {
  return [alive = std::weak_ptr<char>(alive_), f = std::move(f)](auto&&... args) mutable {
    if (alive.lock()) f(std::forward<decltype(args)>(args)...);
  };
}

void LearningRecordsPageModel::changed() {
  if (observer_) observer_();
}

void LearningRecordsPageModel::setActivity(UserDataPageActivity activity) {
  if (activity == activity_) return;
  activity_ = activity;
  changed();
}

void LearningRecordsPageModel::setMessage(std::optional<UserDataPageMessage> message) {
  if (message == message_) return;
  message_ = std::move(message);
  changed();
}

void LearningRecordsPageModel::setKind(LearningRecordKind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  ++list_.loadGeneration;
  list_.selectedID.reset();
  settings_.setSpelledChoice<LearningRecordKind>(kind, settings::keys::learningRecordsKind.name, kLearningRecordKinds);
  changed();
}

void LearningRecordsPageModel::setOrder(LearningRecordOrder order) {
  if (order == order_) return;
  order_ = order;
  ++list_.loadGeneration;
  list_.selectedID.reset();
  settings_.setSpelledChoice<LearningRecordOrder>(order, settings::keys::learningRecordsOrder.name,
                                                  kLearningRecordOrders);
  changed();
}

void LearningRecordsPageModel::setFilter(const std::string& filter) {
  if (filter == filter_) return;
  filter_ = filter;
  ++list_.loadGeneration;
  changed();
}

void LearningRecordsPageModel::setSelectedRowID(std::optional<std::int64_t> id) {
  if (id == list_.selectedID) return;
  list_.selectedID = id;
  changed();
}

void LearningRecordsPageModel::setPage(std::int64_t page) {
  if (page == list_.page) return;
  list_.page = page;
  changed();
}

void LearningRecordsPageModel::load(Done done) {
  const auto ticket = list_.beginLoad();
  requests_.run(
      [kind = kind_, filter = filter_, order = order_, offset = ticket.offset](UserDataClient& client) {
        return client.learningRecords(kind, filter, kPageSize, offset, order);
      },
      guarded([this, ticket, done](UserDataResult<UserDataListing<engine::LearningRecord>> answer) {
        if (answer) {
          if (list_.land(*answer, ticket)) changed();
        } else if (ticket.generation == list_.loadGeneration) {
          setMessage(UserDataPageMessage::failure(StringKey::dictionaryLearningRecordsReadFailed, answer.error()));
        }
        finishRecords(done);
      }));
}

void LearningRecordsPageModel::movePage(std::int64_t step, Done done) {
  if (!list_.movePage(step)) return finishRecords(done);
  changed();
  load(std::move(done));
}

bool LearningRecordsPageModel::perform(std::optional<UserDataPageMessage> receipt, StringKey failure, Work work,
                                       Done done) {
  if (!activity_.isIdle()) {
    finishRecords(done);
    return false;
  }
  setActivity(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  requests_.run(std::move(work), guarded([this, receipt, failure, done](UserDataResult<bool> outcome) {
                  if (!outcome)
                    setMessage(UserDataPageMessage::failure(failure, outcome.error()));
                  else if (!*outcome)
                    setMessage(UserDataPageMessage::done(StringKey::dictionaryLearningRecordGone));
                  else if (receipt)
                    setMessage(receipt);
                  load(guarded([this, done] {
                    setActivity(UserDataPageActivity::idle());
                    finishRecords(done);
                  }));
                }));
  return true;
}

bool LearningRecordsPageModel::setCount(const engine::LearningRecord& record, std::int64_t count, Done done) {
  return perform(std::nullopt, StringKey::dictionaryLearningRecordsWriteFailed,
          [record, count](UserDataClient& client) { return client.setCount(record, count); }, std::move(done));
}

void LearningRecordsPageModel::deleteRecord(const engine::LearningRecord& record, Done done) {
  perform(std::nullopt, StringKey::dictionaryLearningRecordsWriteFailed,
          [record](UserDataClient& client) { return client.deleteLearningRecord(record); }, std::move(done));
}

bool LearningRecordsPageModel::addToCustomDictionary(const engine::LearningRecord& record, const std::string& roman,
                                                     const std::string& hanji, Done done) {
  return perform(UserDataPageMessage::done(StringKey::dictionaryLearningRecordsAddedToCustomDictionary),
          StringKey::dictionaryLearningRecordsWriteFailed,
          [record, roman, hanji](UserDataClient& client) -> UserDataResult<bool> {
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
  if (!activity_.isIdle()) return finishRecords(done);
  setActivity(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  requests_.run([](UserDataClient& client) { return client.exportBackup(); },
                guarded([this, done](UserDataResult<std::vector<std::uint8_t>> backup) {
                  if (!backup) {
                    setMessage(UserDataPageMessage::failure(StringKey::commonExportFailed, backup.error()));
                  } else {
                    const auto name = exportFileName("palvo_backup", "palvo", clock_.now());
                    const auto written = panels_.write(*backup, name, kBackupExportTypes);
                    if (!written) setMessage(UserDataPageMessage::failure(StringKey::commonExportFailed, written.error()));
                  }
                  setActivity(UserDataPageActivity::idle());
                  finishRecords(done);
                }));
}

void LearningRecordsPageModel::importBackup(Done done) {
  if (!activity_.isIdle()) return finishRecords(done);
  setActivity(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  const auto chosen = panels_.chooseFileToOpen(kBackupImportTypes);
  if (!chosen) {
    setActivity(UserDataPageActivity::idle());
    return finishRecords(done);
  }
  importBackup(*chosen, guarded([this, done] {
                 setActivity(UserDataPageActivity::idle());
                 finishRecords(done);
               }));
}

void LearningRecordsPageModel::importBackup(const std::filesystem::path& at, Done done) {
  requests_.run([at](UserDataClient& client) { return client.importBackup(at); },
                guarded([this, done](UserDataResult<BackupImportResult> result) {
                  if (result)
                    setMessage(UserDataPageMessage::backupImported(*result));
                  else
                    setMessage(UserDataPageMessage::failure(StringKey::commonImportFailed, result.error()));
                  load(done);
                }));
}

std::string LearningRecordsPageModel::lastUsedLabel(std::int64_t lastUsedMs, std::chrono::seconds utcOffset) {
  if (lastUsedMs <= 0) return {};
  using namespace std::chrono;
  // Stored times are clamped to the last day of year 9999, so the date arithmetic cannot overflow.
  lastUsedMs = std::min<std::int64_t>(lastUsedMs, 253'402'300'799'999);
  const auto local = sys_days{} + floor<seconds>(milliseconds(lastUsedMs)) + utcOffset;
  const year_month_day date{floor<days>(local)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::string LearningRecordsPageModel::lastUsedLabel(std::int64_t lastUsedMs) {
  if (lastUsedMs <= 0) return {};
  const std::time_t seconds = std::min<std::int64_t>(lastUsedMs, 253'402'300'799'999) / 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  return lastUsedLabel(lastUsedMs, std::chrono::seconds(local.tm_gmtoff));
}

}  // namespace palvo::shell::user_data_pages
