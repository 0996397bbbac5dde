// The state behind the learning-records page: one page of word-frequency records or learned phrases, the kind
// and order kept in the preferences, and the record operations, clearing, and backup export and import. Main
// thread only; client calls run on the user-data request queue.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/settings/settings_store.h"
#include "shell/user_data_pages/user_data_page_model.h"

namespace palvo::shell::user_data_pages {

using LearningRecordKind = engine::LearningRecordKind;
using LearningRecordOrder = engine::LearningRecordOrder;

inline constexpr settings::Spelling<LearningRecordKind> kLearningRecordKinds[] = {
    {engine::LEARNING_RECORD_KIND_FREQUENCY, "frequency"},
    {engine::LEARNING_RECORD_KIND_LEARNED_PHRASE, "learnedPhrase"},
};
inline constexpr settings::Spelling<LearningRecordOrder> kLearningRecordOrders[] = {
    {engine::LEARNING_RECORD_ORDER_MOST_USED, "mostUsed"},
    {engine::LEARNING_RECORD_ORDER_MOST_RECENT, "mostRecent"},
};

class LearningRecordsPageModel final : public UserDataPageModel<engine::LearningRecord> {
 public:
  // Reads the stored kind and order; loads nothing.
  LearningRecordsPageModel(UserDataRequests& requests, settings::SettingsStore settings,
                           UserDataFilePresenting& panels, const platform::Clock& clock);

  LearningRecordKind kind() const { return kind_; }
  LearningRecordOrder order() const { return order_; }

  // A different kind or order starts a new load generation, clears the selection and is stored; the page then
  // shows the first page itself.
  void setKind(LearningRecordKind kind);
  void setOrder(LearningRecordOrder order);

  // False when another change is still running: nothing was started (`done` still runs).
  bool setCount(const engine::LearningRecord& record, std::int64_t count, Done done = {});
  void deleteRecord(const engine::LearningRecord& record, Done done = {});
  // False when another change is still running: nothing was started (`done` still runs).
  bool addToCustomDictionary(const engine::LearningRecord& record, const std::string& roman, const std::string& hanji,
                             Done done = {});
  void clearAll(Done done = {});
  void exportBackup(Done done = {});
  void importBackup(Done done = {});
  void importBackup(const std::filesystem::path& at, Done done = {});

  // The last-use date as yyyy-MM-dd at the given offset from UTC; empty for a time of 0 or less.
  static std::string lastUsedLabel(std::int64_t lastUsedMs, std::chrono::seconds utcOffset);
  // The same in the system's time zone at that moment.
  static std::string lastUsedLabel(std::int64_t lastUsedMs);

 private:
  using Work = std::function<UserDataResult<bool>(UserDataClient&)>;
  ListRequest listRequest(std::int64_t offset) const override;
  bool perform(std::optional<UserDataPageMessage> receipt, StringKey failure, Work work, Done done);

  settings::SettingsStore settings_;
  LearningRecordKind kind_;
  LearningRecordOrder order_;
};

}  // namespace palvo::shell::user_data_pages
