/*
 * Turns each user-data operation into one request to the engine and its answer into a typed result
 * or an error. The operations share a path: build the method message, send it through
 * userDataResult, check that the answer holds the member that belongs to the request, then copy
 * the fields out. Errors come in three kinds: no usable answer, a refusal with a reason, and a
 * reset that left some stores filled. Imports read and measure their file first, so a bad file
 * ends the call before the engine is involved.
 */
#include "shell/app/user_data_client.h"

#include <algorithm>
#include <limits>

#include "shell/app/codec.h"
#include "shell/app/debug_logger.h"

namespace palvo::shell {
namespace {

constexpr std::string_view kCouldNotRead = "could not read the file: ";

// Limits a signed 64-bit number to the unsigned 32-bit range of the request fields. A plain cast
// would wrap: -5 would become 4294967291, whereas here it becomes 0, and 99999999999 becomes
// 4294967295.
std::uint32_t clamp32(std::int64_t value) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
}

using Case = engine::UserDataResponse::ResultCase;

}  // namespace

// For an unavailable engine the detail is the operation name, for a refusal it is the whole
// message, and for an incomplete reset the text is built from the failures instead.
std::string UserDataClientError::text() const {
  switch (kind) {
    case Kind::engineUnavailable:
      return "the engine did not answer " + detail;
    case Kind::refused:
      return detail;
    case Kind::notEmptied: {
      std::string joined;
      for (const auto& failure : failures) {
        // The line break goes in front of each failure but the first, so the text has none at the
        // end.
        if (!joined.empty()) joined += '\n';
        joined += failure;
      }
      return joined;
    }
  }
  // The switch covers the three kinds; this return gives the function a value for anything else.
  return detail;
}

// Sends one method and returns the user-data part of the answer. Nothing is returned both when the
// bridge has no answer and when the answer carries another payload, so callers need not tell the
// two apart. It does not check which result member is set; each caller must compare result_case
// with the one it expects before reading it.
std::optional<engine::UserDataResponse> EngineUserDataClient::userDataResult(engine::UserDataRequest method,
                                                                             std::string_view op) {
  engine::Request request;
  *request.mutable_user_data() = std::move(method);
  auto answer = bridge_.roundtrip(std::move(request), op);
  if (!answer) return std::nullopt;
  // The bridge is content with any payload, so a phonetics answer would get this far. The log
  // names what came instead, as the caller sees no more than an empty result.
  if (!answer->has_user_data()) {
    DebugLogger().log(std::string(op) + ": expected a user-data payload, got " +
                      codec::oneof_case_name(*answer, "payload"));
    return std::nullopt;
  }
  // The answer is local and about to go away, so its content is moved out and not copied, which
  // matters for large exports.
  return std::move(*answer->mutable_user_data());
}

UserDataResult<UserDataListing<CustomDictionaryRow>> EngineUserDataClient::list(const std::string& filter,
                                                                                std::int64_t limit,
                                                                                std::int64_t offset) {
  constexpr std::string_view op = "customDictionaryList";
  engine::UserDataRequest method;
  auto* list = method.mutable_list_custom_entries();
  list->set_filter(filter);
  list->set_limit(clamp32(limit));
  list->set_offset(clamp32(offset));
  auto result = userDataResult(std::move(method), op);
  // The empty result must be tested first, since the second half reads through it. A missing
  // answer and an answer of another member end in the same error, which carries the operation
  // name.
  if (!result || result->result_case() != Case::kCustomEntries)
    return std::unexpected(UserDataClientError::engineUnavailable(std::string(op)));
  const auto& entries = result->custom_entries();
  UserDataListing<CustomDictionaryRow> listing;
  // Copies id, romanisation and hanji out of the message, so the listing does not depend on the
  // answer, which is gone after the return.
  for (const auto& entry : entries.entries()) listing.rows.push_back({entry.id(), entry.roman(), entry.hanji()});
  listing.total = entries.total();
  listing.matchingTotal = entries.matching_total();
  // The offset is the one the engine reports, which need not be the one that was asked for.
  listing.offset = entries.offset();
  return listing;
}

// Success carries no value. Failure has two levels: without a usable answer the error names the
// operation, while an answer that refuses the entry passes on the engine's own detail.
UserDataResult<void> EngineUserDataClient::save(const CustomDictionaryRow& row) {
  constexpr std::string_view op = "customDictionarySave";
  engine::UserDataRequest method;
  auto* save = method.mutable_save_custom_entry();
  save->set_id(row.id);
  save->set_roman(row.roman);
  save->set_hanji(row.hanji);
  auto result = userDataResult(std::move(method), op);
  if (!result || result->result_case() != Case::kCustomEntrySaved)
    return std::unexpected(UserDataClientError::engineUnavailable(std::string(op)));
  if (result->custom_entry_saved().refusal() != engine::CUSTOM_DICTIONARY_REFUSAL_NONE)
    return std::unexpected(UserDataClientError::refused(result->custom_entry_saved().detail()));
  return {};
}

UserDataResult<void> EngineUserDataClient::deleteEntry(const CustomDictionaryRow& row) {
  constexpr std::string_view op = "customDictionaryDelete";
  engine::UserDataRequest method;
  // The id alone is sent; the other two fields of the row play no part in finding the entry.
  method.mutable_delete_custom_entry()->set_id(row.id);
  auto result = userDataResult(std::move(method), op);
  if (!result || result->result_case() != Case::kCustomEntryDeleted)
    return std::unexpected(UserDataClientError::engineUnavailable(std::string(op)));
  // Saying "deleted" for an entry that was not there would hide a stale list from the user.
  if (!result->custom_entry_deleted().removed())
    return std::unexpected(UserDataClientError::refused("the entry was not found, so nothing was deleted"));
  return {};
}

// Empties the selected stores with a single request. The learning flag governs three of them
// together, so they cannot be chosen one by one: reset(false, true) selects frequency, association
// and learned phrases and leaves the custom dictionary alone.
UserDataResult<void> EngineUserDataClient::reset(bool customDictionary, bool learning) {
  constexpr std::string_view op = "userDataReset";
  engine::UserDataRequest method;
  auto* reset = method.mutable_reset();
  reset->set_frequency(learning);
  reset->set_association(learning);
  reset->set_custom_dictionary(customDictionary);
  reset->set_learned_phrases(learning);
  auto result = userDataResult(std::move(method), op);
  if (!result || result->result_case() != Case::kReset)
    return std::unexpected(UserDataClientError::engineUnavailable(std::string(op)));
  // The engine lists the stores it could not empty. A single entry is enough to make the whole
  // call an error, although other stores may have been emptied by then, so the caller should not
  // assume that nothing changed.
  if (!result->reset().failures().empty())
    return std::unexpected(UserDataClientError::notEmptied(
        std::vector<std::string>(result->reset().failures().begin(), result->reset().failures().end())));
  return {};
}

// Selects the custom dictionary alone; the learning stores are left as they are.
UserDataResult<void> EngineUserDataClient::deleteAll() { return reset(true, false); }

// The counterpart of deleteAll: the three learning stores, without the custom dictionary.
UserDataResult<void> EngineUserDataClient::clearLearningRecords() { return reset(false, true); }

// Reads the file, checks its size and then sends its whole content in one request. Trouble with
// the file is reported as a refusal, not as an unavailable engine, because the engine has not been
// asked yet.
UserDataResult<CustomDictionaryImportResult> EngineUserDataClient::importCSV(const std::filesystem::path& at) {
  constexpr std::string_view op = "customDictionaryImportCSV";
  // One byte past the limit tells a file that is too large from one that is exactly at it, without reading more.
  auto bytes = files_.read_regular(at, kCsvLimit + 1);
  if (!bytes) return std::unexpected(UserDataClientError::refused(std::string(kCouldNotRead) + bytes.error()));
  // The read stops at 5242881 bytes, so a size above the limit means at least one byte too many,
  // not the real size of the file.
  if (bytes->size() > kCsvLimit) return std::unexpected(UserDataClientError::refused("file is larger than 5 MB"));
  engine::UserDataRequest method;
  // Building the string from a range keeps zero bytes, where a C string would end at the first
  // one.
  method.mutable_import_custom_csv()->set_csv(std::string(bytes->begin(), bytes->end()));
  auto result = userDataResult(std::move(method), op);
  if (!result || result->result_case() != Case::kCustomCsvImported)
    return std::unexpected(UserDataClientError::engineUnavailable(std::string(op)));
  const auto& imported = result->custom_csv_imported();
  if (imported.refusal() != engine::CUSTOM_DICTIONARY_REFUSAL_NONE)
    return std::unexpected(UserDataClientError::refused(imported.detail()));
  // A successful import may still have left out rows; the second number tells how many were
  // skipped.
  return CustomDictionaryImportResult{imported.imported(), imported.skipped()};
}

UserDataResult<std::vector<std::uint8_t>> EngineUserDataClient::exportCSV() {
  constexpr std::string_view op = "customDictionaryExportCSV";
  engine::UserDataRequest method;
  // The request has no fields to set, but this call is still needed: it selects the member.
  // Without it the engine would receive a request that names no operation.
  method.mutable_export_custom_csv();
  auto result = userDataResult(std::move(method), op);
  if (!result || result->result_case() != Case::kCustomCsvExported)
    return std::unexpected(UserDataClientError::engineUnavailable(std::string(op)));
  // This refers into the local result, so the bytes are copied into a vector of their own before
  // the result goes away.
  const auto& csv = result->custom_csv_exported().csv();
  return std::vector<std::uint8_t>(csv.begin(), csv.end());
}

// Works like the custom dictionary listing, with a record kind and a sort order added. Limit and
// offset are clamped in the same way, so a negative offset asks for the first page.
UserDataResult<UserDataListing<engine::LearningRecord>> EngineUserDataClient::learningRecords(
    engine::LearningRecordKind kind, const std::string& filter, std::int64_t limit, std::int64_t offset,
    engine::LearningRecordOrder order) {
  constexpr std::string_view op = "learningRecordsList";
  engine::UserDataRequest method;
  auto* list = method.mutable_list_learning_records();
  list->set_kind(kind);
  list->set_filter(filter);
  list->set_limit(clamp32(limit));
  list->set_offset(clamp32(offset));
  list->set_order(order);
  auto result = userDataResult(std::move(method), op);
  if (!result || result->result_case() != Case::kLearningRecords)
    return std::unexpected(UserDataClientError::engineUnavailable(std::string(op)));
  const auto& records = result->learning_records();
  UserDataListing<engine::LearningRecord> listing;
  // The rows stay complete engine messages and are not reduced to a few fields, because the other
  // learning-record operations send the whole record back to the engine.
  listing.rows.assign(records.records().begin(), records.records().end());
  listing.total = records.total();
  listing.matchingTotal = records.matching_total();
  listing.offset = records.offset();
  return listing;
}

// Returns true if the engine sent back a saved record and false if it answered without one. False
// is therefore a regular result; an error means that no usable answer came.
UserDataResult<bool> EngineUserDataClient::setCount(const engine::LearningRecord& of, std::int64_t to) {
  constexpr std::string_view op = "learningRecordSetCount";
  engine::UserDataRequest method;
  auto* set = method.mutable_set_learning_record_count();
  *set->mutable_record() = of;
  // The count is passed on as given, with no clamping here, unlike limits and offsets.
  set->set_count(to);
  auto result = userDataResult(std::move(method), op);
  if (!result || result->result_case() != Case::kLearningRecordSaved)
    return std::unexpected(UserDataClientError::engineUnavailable(std::string(op)));
  return result->learning_record_saved().has_record();
}

// Reports an absent record as false and leaves the meaning to the caller, whereas deleteEntry
// turns the same situation into a refusal.
UserDataResult<bool> EngineUserDataClient::deleteLearningRecord(const engine::LearningRecord& record) {
  constexpr std::string_view op = "learningRecordDelete";
  engine::UserDataRequest method;
  *method.mutable_delete_learning_record()->mutable_record() = record;
  auto result = userDataResult(std::move(method), op);
  if (!result || result->result_case() != Case::kLearningRecordDeleted)
    return std::unexpected(UserDataClientError::engineUnavailable(std::string(op)));
  return result->learning_record_deleted().removed();
}

// The record and the two texts travel separately, so the new entry can be given a romanisation and
// hanji that differ from those in the record.
UserDataResult<void> EngineUserDataClient::addToCustomDictionary(const engine::LearningRecord& record,
                                                                 const std::string& roman, const std::string& hanji) {
  constexpr std::string_view op = "learningRecordAddToCustomDictionary";
  engine::UserDataRequest method;
  auto* add = method.mutable_add_learning_record_to_custom_dictionary();
  *add->mutable_record() = record;
  add->set_roman(roman);
  add->set_hanji(hanji);
  auto result = userDataResult(std::move(method), op);
  if (!result || result->result_case() != Case::kLearningRecordAddedToCustomDictionary)
    return std::unexpected(UserDataClientError::engineUnavailable(std::string(op)));
  const auto& added = result->learning_record_added_to_custom_dictionary();
  // The engine can turn the entry down, for example because the dictionary is full; its detail
  // then becomes the error text.
  if (added.refusal() != engine::CUSTOM_DICTIONARY_REFUSAL_NONE)
    return std::unexpected(UserDataClientError::refused(added.detail()));
  return {};
}

// Returns the backup as bytes and leaves writing them to the caller. The request also tells the
// engine the platform and the app version given to the client.
UserDataResult<std::vector<std::uint8_t>> EngineUserDataClient::exportBackup() {
  constexpr std::string_view op = "backupExport";
  engine::UserDataRequest method;
  auto* backup = method.mutable_export_backup();
  backup->set_platform("linux");
  backup->set_app_version(appVersion_);
  auto result = userDataResult(std::move(method), op);
  if (!result || result->result_case() != Case::kBackupExported)
    return std::unexpected(UserDataClientError::engineUnavailable(std::string(op)));
  const auto& bytes = result->backup_exported().backup();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Follows the same order as the CSV import: read with a cap, check the size, then send. It differs
// in the refusals, for which the client picks fixed texts here and does not use a detail from the
// engine.
UserDataResult<BackupImportResult> EngineUserDataClient::importBackup(const std::filesystem::path& at) {
  constexpr std::string_view op = "backupImport";
  // A file of exactly kBackupLimit bytes is accepted; the extra byte asked for here is what
  // reveals a longer one.
  auto bytes = files_.read_regular(at, kBackupLimit + 1);
  if (!bytes) return std::unexpected(UserDataClientError::refused(std::string(kCouldNotRead) + bytes.error()));
  if (bytes->size() > kBackupLimit) return std::unexpected(UserDataClientError::refused("file is larger than 64 MB"));
  engine::UserDataRequest method;
  method.mutable_import_backup()->set_backup(std::string(bytes->begin(), bytes->end()));
  auto result = userDataResult(std::move(method), op);
  if (!result || result->result_case() != Case::kBackupImported)
    return std::unexpected(UserDataClientError::engineUnavailable(std::string(op)));
  const auto& imported = result->backup_imported();
  // The refusal must be checked before the counts are used, as an answer can hold counts next to a
  // refusal.
  switch (imported.refusal()) {
    case engine::BACKUP_REFUSAL_NONE:
      return BackupImportResult{imported.custom_dictionary(), imported.frequency(), imported.association(),
                                imported.learned_phrases()};
    case engine::BACKUP_REFUSAL_UNSUPPORTED_VERSION:
      return std::unexpected(UserDataClientError::refused("unsupported backup version"));
    // Takes in the unreadable refusal and any value not named above, so a refusal this client does
    // not know still ends as an error.
    default:
      return std::unexpected(UserDataClientError::refused("not a .palvo backup"));
  }
}

}  // namespace palvo::shell
