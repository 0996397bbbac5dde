// The store side of the backup: the export reads all four stores into the file format, the import merges a
// file into them (custom dictionary, frequencies, associations, learned phrases, in that order).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "engine/userdata/backup_file.h"
#include "engine/userdata/custom_dictionary.h"
#include "engine/userdata/custom_entry.h"
#include "engine/userdata/stores.h"

namespace palvo::userdata::backup {

struct BackupImportCounts {
  std::uint64_t custom_dictionary = 0;
  std::uint64_t frequency = 0;
  std::uint64_t association = 0;
  std::uint64_t learned_phrases = 0;
  friend bool operator==(const BackupImportCounts&, const BackupImportCounts&) = default;
};

// Brings rows into the custom dictionary until it is full; a row whose romanisation gives no search key is left
// out and counted as skipped instead of refusing the whole import. `derive_search_keys` is the store's deriver.
std::expected<ImportCounts, CustomDictionaryError> import_custom_rows(const CustomDictionaryStore& store,
                                                                      const SearchKeyDeriver& derive_search_keys,
                                                                      std::vector<CustomDictionaryRow> rows);

struct ExportOptions {
  // How long the export keeps asking for a learning store's reader while typing holds it.
  std::chrono::milliseconds reader_patience{5000};
};

// Custom rows through the store's worker; each learning store after its queued writes, through its reader. A
// store that cannot be read fails with "<frequency|association|learned phrase> store not readable".
std::expected<std::string, BackupError> export_backup(const stores::UserDataStores& stores,
                                                      std::string_view platform, std::string_view app_version,
                                                      std::uint64_t now_seconds, const ExportOptions& options = {});

// Reads the bytes strictly, refuses versions below 1, then merges store by store; a failing store ends the import
// with the stores before it merged. Entries a store cannot take (no search key, nothing left of a word) are
// passed over, not fatal. `derive_search_keys` must be the custom-dictionary store's own deriver.
std::expected<BackupImportCounts, BackupError> import_backup(
    const stores::UserDataStores& stores, std::string_view bytes,
    const SearchKeyDeriver& derive_search_keys = custom_dictionary::derive_search_keys,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace palvo::userdata::backup
