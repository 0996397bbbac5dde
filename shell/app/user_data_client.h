// What the user-data pages ask of the engine: the custom dictionary, the learning records and backups. Each
// operation is one engine user-data request; files the user picks are read and checked here first.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/app/engine_bridge.h"
#include "shell/platform/files.h"
#include "user_data.pb.h"

namespace palvo::shell {

// Each kind fills its own field: detail for engineUnavailable and refused, failures for
// notEmptied. The factories below keep that pairing, so build errors through them rather than by
// hand.
struct UserDataClientError {
  enum class Kind { engineUnavailable, refused, notEmptied };
  Kind kind;
  std::string detail;                 // the op of engineUnavailable, the detail of refused
  std::vector<std::string> failures;  // the stores a reset left not emptied

  // The op is stored in detail, the same field a refusal uses for its message, so detail only
  // makes sense when read together with kind.
  static UserDataClientError engineUnavailable(std::string op) { return {Kind::engineUnavailable, std::move(op), {}}; }
  static UserDataClientError refused(std::string detail) { return {Kind::refused, std::move(detail), {}}; }
  static UserDataClientError notEmptied(std::vector<std::string> failures) {
    return {Kind::notEmptied, {}, std::move(failures)};
  }

  // "the engine did not answer <op>", the detail itself, or the failures one per line.
  std::string text() const;
  // Compares every field, so two errors of one kind with different details, or the same failures
  // in another order, are unequal.
  friend bool operator==(const UserDataClientError&, const UserDataClientError&) = default;
};

// Shared by list and learningRecords, which both take a filter, a limit and an offset. The counts
// travel beside rows because rows.size() is bounded by the limit and cannot tell how long the
// whole list is.
template <class Row>
struct UserDataListing {
  std::vector<Row> rows;
  std::int64_t total = 0;
  std::int64_t matchingTotal = 0;
  std::int64_t offset = 0;
};

// Equality includes id, so two rows with the same roman and hanji but different ids are different
// rows.
struct CustomDictionaryRow {
  std::string id;
  std::string roman;
  std::string hanji;
  friend bool operator==(const CustomDictionaryRow&, const CustomDictionaryRow&) = default;
};

// The defaulted comparison goes in declaration order and also supplies ==. {3, 0} ranks above {2,
// 9} because imported decides first; reordering the fields would change that.
struct CustomDictionaryImportResult {
  std::int64_t imported = 0;
  std::int64_t skipped = 0;
  friend auto operator<=>(const CustomDictionaryImportResult&, const CustomDictionaryImportResult&) = default;
};

// Ordered like the result above, field by field from the top: learnedPhrases matters only when the
// other three counts are equal.
struct BackupImportResult {
  std::int64_t customDictionary = 0;
  std::int64_t frequency = 0;
  std::int64_t association = 0;
  std::int64_t learnedPhrases = 0;  // the engine answers it; the summary shows it too
  friend auto operator<=>(const BackupImportResult&, const BackupImportResult&) = default;
};

// Testing a result tells whether the call succeeded, nothing more. With UserDataResult<bool>, a
// successful answer of false still tests true, so read the value as well.
template <class T>
using UserDataResult = std::expected<T, UserDataClientError>;

// Callers that hold this interface need neither the bridge nor the file layer. The virtual
// destructor lets an implementation be destroyed through it.
class UserDataClient {
 public:
  virtual ~UserDataClient() = default;

  virtual UserDataResult<UserDataListing<CustomDictionaryRow>> list(const std::string& filter, std::int64_t limit,
                                                                    std::int64_t offset) = 0;
  virtual UserDataResult<void> save(const CustomDictionaryRow& row) = 0;
  // Fails with a refusal when the engine answers that nothing was removed.
  virtual UserDataResult<void> deleteEntry(const CustomDictionaryRow& row) = 0;
  virtual UserDataResult<void> deleteAll() = 0;
  // Takes a path, so reading the file and any failure to do so belong to the call. exportCSV is
  // not its mirror: it returns bytes and leaves storing them to the caller.
  virtual UserDataResult<CustomDictionaryImportResult> importCSV(const std::filesystem::path& at) = 0;
  virtual UserDataResult<std::vector<std::uint8_t>> exportCSV() = 0;
  virtual UserDataResult<UserDataListing<engine::LearningRecord>> learningRecords(engine::LearningRecordKind kind,
                                                                                  const std::string& filter,
                                                                                  std::int64_t limit,
                                                                                  std::int64_t offset,
                                                                                  engine::LearningRecordOrder order) = 0;
  // Two outcomes to check: an error when the call failed, and a bool inside a successful answer.
  // deleteEntry differs, as it folds "nothing removed" into a refusal.
  virtual UserDataResult<bool> setCount(const engine::LearningRecord& of, std::int64_t to) = 0;
  virtual UserDataResult<bool> deleteLearningRecord(const engine::LearningRecord& record) = 0;
  virtual UserDataResult<void> addToCustomDictionary(const engine::LearningRecord& record, const std::string& roman,
                                                     const std::string& hanji) = 0;
  virtual UserDataResult<void> clearLearningRecords() = 0;
  virtual UserDataResult<std::vector<std::uint8_t>> exportBackup() = 0;
  virtual UserDataResult<BackupImportResult> importBackup(const std::filesystem::path& at) = 0;
};

// Implements the interface on top of an engine bridge and the platform's file access. It owns
// neither, so both must outlive the client.
class EngineUserDataClient final : public UserDataClient {
 public:
  static constexpr std::uint64_t kCsvLimit = 5'242'880;          // 5 MiB
  // 64 shifted left by 20 bits is 67,108,864 bytes, or 64 MiB. The bound mirrors one held by the
  // core, so raising it here alone would not make larger backups acceptable.
  static constexpr std::uint64_t kBackupLimit = 64ull << 20;     // what the core accepts in one request

  // appVersion is taken by value and moved in, so the client keeps its own string, unlike the two
  // references.
  EngineUserDataClient(EngineBridge& bridge, platform::Files& files, std::string appVersion)
      : bridge_(bridge), files_(files), appVersion_(std::move(appVersion)) {}

  UserDataResult<UserDataListing<CustomDictionaryRow>> list(const std::string& filter, std::int64_t limit,
                                                            std::int64_t offset) override;
  UserDataResult<void> save(const CustomDictionaryRow& row) override;
  UserDataResult<void> deleteEntry(const CustomDictionaryRow& row) override;
  UserDataResult<void> deleteAll() override;
  UserDataResult<CustomDictionaryImportResult> importCSV(const std::filesystem::path& at) override;
  UserDataResult<std::vector<std::uint8_t>> exportCSV() override;
  UserDataResult<UserDataListing<engine::LearningRecord>> learningRecords(engine::LearningRecordKind kind,
                                                                          const std::string& filter,
                                                                          std::int64_t limit, std::int64_t offset,
                                                                          engine::LearningRecordOrder order) override;
  UserDataResult<bool> setCount(const engine::LearningRecord& of, std::int64_t to) override;
  UserDataResult<bool> deleteLearningRecord(const engine::LearningRecord& record) override;
  UserDataResult<void> addToCustomDictionary(const engine::LearningRecord& record, const std::string& roman,
                                             const std::string& hanji) override;
  UserDataResult<void> clearLearningRecords() override;
  UserDataResult<std::vector<std::uint8_t>> exportBackup() override;
  UserDataResult<BackupImportResult> importBackup(const std::filesystem::path& at) override;

 private:
  // The result member of a user_data answer; none without one.
  std::optional<engine::UserDataResponse> userDataResult(engine::UserDataRequest method, std::string_view op);
  // The flags pick the stores by position: reset(true, false) names the custom dictionary alone.
  // Two adjacent bools are easily swapped without any complaint from the compiler.
  UserDataResult<void> reset(bool customDictionary, bool learning);

  // Reference members rule out assignment, and a copied client would talk to the same bridge and
  // files.
  EngineBridge& bridge_;
  platform::Files& files_;
  std::string appVersion_;
};

}  // namespace palvo::shell
