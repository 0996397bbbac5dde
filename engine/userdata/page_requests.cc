/*
 * Serves the page requests that move whole files in or out of the user-data stores. Each import
 * parses and merges the text through the `csv` and `backup` helpers, then reports how many items
 * went in; each export reads the stores and returns one text. Outcomes split in two: a problem
 * with the file or its size is a normal reply with a refusal set, while a store error is returned
 * as a `PageFailure`. Callers must test the refusal field before they read the counts.
 */
#include "engine/userdata/page_requests.h"

#include <algorithm>
#include <limits>

#include "engine/userdata/backup_merge.h"
#include "engine/userdata/custom_csv.h"
#include "engine/userdata/custom_dictionary.h"

namespace palvo::userdata::requests {

namespace {

// A file with too many entries gets the same refusal as a full store, so the page need not know
// which check stopped it. The last return is reached only by a value outside the enum.
engine::CustomDictionaryRefusal csv_refusal(csv::CustomDictionaryCSVError::Kind kind) {
  switch (kind) {
    case csv::CustomDictionaryCSVError::Kind::FileTooLarge: return engine::CUSTOM_DICTIONARY_REFUSAL_FILE_TOO_LARGE;
    case csv::CustomDictionaryCSVError::Kind::NotUtf8: return engine::CUSTOM_DICTIONARY_REFUSAL_NOT_UTF8;
    case csv::CustomDictionaryCSVError::Kind::NoUsableRows: return engine::CUSTOM_DICTIONARY_REFUSAL_NO_USABLE_ROWS;
    case csv::CustomDictionaryCSVError::Kind::TooManyEntries: return engine::CUSTOM_DICTIONARY_REFUSAL_FULL;
  }
  return engine::CUSTOM_DICTIONARY_REFUSAL_NO_USABLE_ROWS;
}

// The counts are left unset, so a refused import reads as 0 imported and 0 skipped.
engine::CustomCsvImported refused_csv(engine::CustomDictionaryRefusal refusal, std::string detail) {
  engine::CustomCsvImported reply;
  reply.set_refusal(refusal);
  reply.set_detail(std::move(detail));
  return reply;
}

}  // namespace

// 5,000,000,000 becomes 4,294,967,295; the cast alone would wrap it to 705,032,704.
std::uint32_t clamped_u32(std::uint64_t count) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

std::string store_error(const backup::BackupError& error) { return error.text; }

// Rounded down: 1,999 ms gives 1. The sign test comes before the unsigned cast, which would turn a
// negative time into a huge number.
std::uint64_t whole_seconds(std::chrono::system_clock::time_point now) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms) / 1000;
}

std::expected<engine::CustomCsvImported, PageFailure> serve_import_custom_csv(
    const stores::UserDataStores& stores, const engine::ImportCustomCsv& request,
    std::chrono::system_clock::time_point now) {
  auto decoded = csv::CustomDictionaryCSV::read_import(request.csv(), now);
  if (!decoded) return refused_csv(csv_refusal(decoded.error().kind), std::move(decoded.error().text));

  const CustomDictionaryStore store = custom_dictionary::store_of(stores);
  // Stops an oversized file before the merge is called. A file that passes can still be answered
  // with Full below, by the merge itself.
  if (decoded->rows.size() > store.max_entries()) {
    return refused_csv(engine::CUSTOM_DICTIONARY_REFUSAL_FULL, CustomDictionaryError::full(store.max_entries()).text);
  }
  auto counts = backup::import_custom_rows(store, custom_dictionary::derive_search_keys, std::move(decoded->rows));
  if (!counts) {
    // Kinds that stem from the rows become refusals with the store's text as detail; only a
    // database error fails the request.
    switch (counts.error().kind) {
      case CustomDictionaryError::Kind::Full:
        return refused_csv(engine::CUSTOM_DICTIONARY_REFUSAL_FULL, std::move(counts.error().text));
      case CustomDictionaryError::Kind::Unsearchable:
      case CustomDictionaryError::Kind::TooLong:  // not answered by an import, which skips such rows
        return refused_csv(engine::CUSTOM_DICTIONARY_REFUSAL_UNSEARCHABLE, std::move(counts.error().text));
      case CustomDictionaryError::Kind::Database:
        return std::unexpected(PageFailure::store_failed(counts.error().text));
    }
  }
  engine::CustomCsvImported reply;
  reply.set_refusal(engine::CUSTOM_DICTIONARY_REFUSAL_NONE);
  reply.set_imported(clamped_u32(counts->imported));
  // Lines that gave no record count as skipped, so the user sees that something was left out.
  reply.set_skipped(clamped_u32(counts->skipped + decoded->dropped_lines));
  return reply;
}

// All rows are read before encoding starts, so a read error returns no partial file.
std::expected<engine::CustomCsvExported, PageFailure> serve_export_custom_csv(const stores::UserDataStores& stores) {
  auto rows = custom_dictionary::store_of(stores).all_rows();
  if (!rows) return std::unexpected(PageFailure::store_failed(rows.error().text));
  engine::CustomCsvExported reply;
  reply.set_csv(csv::CustomDictionaryCSV::encode(*rows));
  return reply;
}

// There is no refusal here: whatever error `export_backup` gives is passed on as a store failure.
std::expected<engine::BackupExported, PageFailure> serve_export_backup(const stores::UserDataStores& stores,
                                                                       const engine::ExportBackup& request,
                                                                       std::chrono::system_clock::time_point now) {
  auto text = backup::export_backup(stores, request.platform(), request.app_version(), whole_seconds(now));
  if (!text) return std::unexpected(PageFailure::store_failed(store_error(text.error())));
  engine::BackupExported reply;
  reply.set_backup(std::move(*text));
  return reply;
}

// Unlike the CSV import, a refusal carries only its code, with no detail text and the counts left
// unset.
std::expected<engine::BackupImported, PageFailure> serve_import_backup(const stores::UserDataStores& stores,
                                                                       const engine::ImportBackup& request,
                                                                       std::chrono::system_clock::time_point now) {
  engine::BackupImported reply;
  auto counts = backup::import_backup(stores, request.backup(), custom_dictionary::derive_search_keys, now);
  if (!counts) {
    switch (counts.error().kind) {
      case backup::BackupError::Kind::Unreadable:
        reply.set_refusal(engine::BACKUP_REFUSAL_UNREADABLE);
        return reply;
      case backup::BackupError::Kind::UnsupportedVersion:
        reply.set_refusal(engine::BACKUP_REFUSAL_UNSUPPORTED_VERSION);
        return reply;
      case backup::BackupError::Kind::Store:
        return std::unexpected(PageFailure::store_failed(store_error(counts.error())));
    }
  }
  reply.set_refusal(engine::BACKUP_REFUSAL_NONE);
  reply.set_custom_dictionary(clamped_u32(counts->custom_dictionary));
  reply.set_frequency(clamped_u32(counts->frequency));
  reply.set_association(clamped_u32(counts->association));
  reply.set_learned_phrases(clamped_u32(counts->learned_phrases));
  return reply;
}

}  // namespace palvo::userdata::requests
