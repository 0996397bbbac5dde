// A user-data client whose answers the test scripts, with a log of the calls in the order the worker made them,
// and the loop helper that waits for the worker's answers to come back.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/app/user_data_client.h"
#include "shell/user_data_pages/paged_list.h"
#include "shell/platform/testing/manual_loop.h"

namespace palvo::shell::user_data_pages {

// Readable failures: messages by their English title and detail.
inline void PrintTo(const UserDataPageMessage& message, std::ostream* out) {
  // Fixed to English, so that failure output reads the same whatever the display language; a
  // missing detail prints as "-".
  const strings::StringResolver english{strings::DisplayLanguage::english};
  *out << "{" << message.title(english) << " | " << message.detail(english).value_or("-") << "}";
}

}  // namespace palvo::shell::user_data_pages

namespace palvo::shell {
// Kept apart from the other PrintTo because GoogleTest finds these by argument-dependent lookup,
// which searches the namespace of the printed type.
inline void PrintTo(const CustomDictionaryRow& row, std::ostream* out) {
  *out << "{" << row.id << ", " << row.roman << ", " << row.hanji << "}";
}
}  // namespace palvo::shell

namespace palvo::shell::user_data_pages::testing {

// Every override first logs its call and then runs the matching script, so a call that is refused
// still shows in the log. The scripts run on the worker without the lock, which guards the log
// alone; replace a script only while no request that uses it is outstanding.
class FakeClient final : public UserDataClient {
 public:
  // Takes no arguments: an answer does not depend on what was asked, so tests check the arguments
  // through the log instead.
  template <class T>
  using Answer = std::function<UserDataResult<T>()>;

  // The defaults succeed, so a test scripts only the calls whose answers matter to it, and reloads
  // after a change work unprepared.
  Answer<UserDataListing<CustomDictionaryRow>> onList = [] { return UserDataListing<CustomDictionaryRow>{}; };
  Answer<void> onSave = [] { return UserDataResult<void>{}; };
  Answer<void> onDelete = [] { return UserDataResult<void>{}; };
  Answer<void> onDeleteAll = [] { return UserDataResult<void>{}; };
  Answer<CustomDictionaryImportResult> onImportCSV = [] { return CustomDictionaryImportResult{}; };
  Answer<std::vector<std::uint8_t>> onExportCSV = [] { return std::vector<std::uint8_t>{'a'}; };
  Answer<UserDataListing<engine::LearningRecord>> onRecords = [] { return UserDataListing<engine::LearningRecord>{}; };
  // These two calls have three outcomes: true for done, false for a record that no longer exists,
  // and an error.
  Answer<bool> onSetCount = [] { return true; };
  Answer<bool> onDeleteRecord = [] { return true; };
  Answer<void> onAdd = [] { return UserDataResult<void>{}; };
  Answer<void> onClear = [] { return UserDataResult<void>{}; };
  Answer<std::vector<std::uint8_t>> onExportBackup = [] { return std::vector<std::uint8_t>{'{', '}'}; };
  Answer<BackupImportResult> onImportBackup = [] { return BackupImportResult{}; };

  // Hands out a copy made under the lock, so the worker may go on appending while the test reads
  // it.
  std::vector<std::string> calls() const {
    std::lock_guard guard(lock_);
    return calls_;
  }

  UserDataResult<UserDataListing<CustomDictionaryRow>> list(const std::string& filter, std::int64_t limit,
                                                            std::int64_t offset) override {
    // An empty filter leaves two spaces in a row: the first page reads "list  10 0".
    log("list " + filter + " " + std::to_string(limit) + " " + std::to_string(offset));
    return onList();
  }
  UserDataResult<void> save(const CustomDictionaryRow& row) override {
    // Written as id, roman, hanji, so {"A", "a", ""} becomes "save A a " with a space at the end.
    log("save " + row.id + " " + row.roman + " " + row.hanji);
    return onSave();
  }
  UserDataResult<void> deleteEntry(const CustomDictionaryRow& row) override {
    log("delete " + row.id);
    return onDelete();
  }
  UserDataResult<void> deleteAll() override {
    log("deleteAll");
    return onDeleteAll();
  }
  UserDataResult<CustomDictionaryImportResult> importCSV(const std::filesystem::path& at) override {
    log("importCSV " + at.string());
    return onImportCSV();
  }
  UserDataResult<std::vector<std::uint8_t>> exportCSV() override {
    log("exportCSV");
    return onExportCSV();
  }
  UserDataResult<UserDataListing<engine::LearningRecord>> learningRecords(engine::LearningRecordKind kind,
                                                                          const std::string& filter,
                                                                          std::int64_t limit, std::int64_t offset,
                                                                          engine::LearningRecordOrder order) override {
    // Kind and order are logged as their enum numbers: "records 1  10 0 0" is kind 1, an empty
    // filter, limit 10, offset 0 and order 0.
    log("records " + std::to_string(kind) + " " + filter + " " + std::to_string(limit) + " " +
        std::to_string(offset) + " " + std::to_string(order));
    return onRecords();
  }
  UserDataResult<bool> setCount(const engine::LearningRecord& of, std::int64_t to) override {
    log("setCount " + std::to_string(of.id()) + " " + std::to_string(to));
    return onSetCount();
  }
  UserDataResult<bool> deleteLearningRecord(const engine::LearningRecord& record) override {
    log("deleteRecord " + std::to_string(record.id()));
    return onDeleteRecord();
  }
  UserDataResult<void> addToCustomDictionary(const engine::LearningRecord& record, const std::string& roman,
                                             const std::string& hanji) override {
    log("add " + std::to_string(record.id()) + " " + roman + " " + hanji);
    return onAdd();
  }
  UserDataResult<void> clearLearningRecords() override {
    log("clear");
    return onClear();
  }
  UserDataResult<std::vector<std::uint8_t>> exportBackup() override {
    log("exportBackup");
    return onExportBackup();
  }
  UserDataResult<BackupImportResult> importBackup(const std::filesystem::path& at) override {
    log("importBackup " + at.string());
    return onImportBackup();
  }

 private:
  void log(std::string call) {
    std::lock_guard guard(lock_);
    calls_.push_back(std::move(call));
  }
  // Mutable so that the const calls() can lock it.
  mutable std::mutex lock_;
  std::vector<std::string> calls_;
};

// Runs the main loop until `finished` is true; the worker's answers arrive on their own time.
inline bool runUntil(platform::testing::ManualLoop& loop, const std::function<bool()>& finished) {
  // Measured on the real clock, not the manual one, because the worker runs in real time. The
  // limit turns an answer that never comes into a failed assertion instead of a hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Checked before the loop runs, so a condition that already holds returns true without running
  // any job.
  while (!finished()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Zero means no job was ready, so it sleeps briefly instead of spinning. After real work it
    // goes straight back to the check.
    if (loop.run_until_idle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A listing of `count` rows starting at `offset`, named "r<n>".
inline UserDataListing<CustomDictionaryRow> customListing(std::int64_t offset, std::int64_t count,
                                                          std::int64_t matching, std::int64_t total) {
  UserDataListing<CustomDictionaryRow> listing;
  // With offset 10 and count 1 this makes the single row "r10", "roman10", "hanji10".
  for (std::int64_t i = 0; i < count; ++i) {
    const auto n = std::to_string(offset + i);
    listing.rows.push_back({"r" + n, "roman" + n, "hanji" + n});
  }
  listing.offset = offset;
  // The totals are taken as given and not compared with the row count, so one page can stand for
  // part of a longer list.
  listing.matchingTotal = matching;
  listing.total = total;
  return listing;
}

}  // namespace palvo::shell::user_data_pages::testing
