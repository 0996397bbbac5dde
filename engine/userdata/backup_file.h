// The backup file: one pretty-printed JSON object holding all four user-data stores, written as version 4 and
// read from version 1 upwards. This file knows only the format; backup_merge.h reads and fills the stores.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/userdata/database.h"

namespace palvo::userdata::backup {

inline constexpr std::int64_t kBackupVersion = 4;
// Versions below this are legacy backups whose association readings are rewritten on import.
inline constexpr std::int64_t kFirstCurrentVersion = 3;
// Deeper nesting (in members the format does not know) is refused rather than followed.
inline constexpr std::size_t kMaxNesting = 64;
// Entries in all four lists together. Far above what the stores' caps let an export hold; it bounds the memory a
// hostile file of tiny entries ("{}," repeated) can claim.
inline constexpr std::size_t kMaxEntries = 1000000;

// The records of the format; members in the file's key order. Times are texts as the file holds them.
struct CustomEntry {
  std::string created_at;
  std::string hanzi;
  std::optional<std::int64_t> origin;  // never written; an entry with origin 1 is not imported
  std::string roman;
  std::string updated_at;
  friend bool operator==(const CustomEntry&, const CustomEntry&) = default;
};

struct LearnedPhraseEntry {
  std::string hanzi;
  std::int64_t learn_count = 0;
  std::string roman;
  std::string updated_at;
  friend bool operator==(const LearnedPhraseEntry&, const LearnedPhraseEntry&) = default;
};

struct AssociationEntry {
  std::int64_t count = 0;
  std::string last_used;
  std::string next_tl;
  std::string next_word;
  std::optional<std::string> prev_tl;  // null is read, never written
  std::string prev_word;
  friend bool operator==(const AssociationEntry&, const AssociationEntry&) = default;
};

struct FrequencyEntry {
  std::int64_t abbrev_count = 0;     // left out when 0
  std::string abbrev_last_used;      // left out when empty
  std::int64_t count = 0;
  std::string last_used;
  std::optional<std::string> tl;     // null is read, never written
  std::string word;
  friend bool operator==(const FrequencyEntry&, const FrequencyEntry&) = default;
};

struct Backup {
  std::string app_version;
  std::vector<CustomEntry> custom_dictionary;
  std::string exported_at;
  std::vector<LearnedPhraseEntry> learned_phrases;
  std::string platform;
  std::vector<AssociationEntry> user_association;
  std::vector<FrequencyEntry> user_frequency;
  std::int64_t version = 0;
  friend bool operator==(const Backup&, const Backup&) = default;
};

struct BackupError {
  enum class Kind { Unreadable, UnsupportedVersion, Store };
  Kind kind = Kind::Store;
  std::int64_t version = 0;  // UnsupportedVersion
  std::string text;          // the display text

  static BackupError unreadable(std::string_view reader_message);
  static BackupError unsupported_version(std::int64_t version);
  static BackupError store(std::string text);
};

// A database error as a backup failure carrying its display text.
BackupError store_error(const database::UserDataDatabaseError& error);

// UTC "YYYY-MM-DD HH:MM:SS" of milliseconds since the epoch; "" below 1000 (negative values included).
std::string backup_timestamp(std::int64_t milliseconds);
// UTC "YYYY-MM-DDTHH:MM:SSZ" of whole seconds since the epoch.
std::string export_time_text(std::uint64_t seconds);

// The text, byte for byte: two-space indent, keys in order, only what JSON needs escaped, no final line feed.
// Invalid UTF-8 in a stored text is written as U+FFFD so the file always reads back.
std::string write_backup(const Backup& backup);

// Strict reading: UTF-8 JSON, one object (or positional array) at the top; unknown members skipped; missing ones
// defaulted; a duplicate key, a wrong type, a fraction or out-of-range integer, nesting deeper than kMaxNesting
// more than kMaxEntries entries or trailing text is Unreadable. The version is not judged here.
std::expected<Backup, BackupError> read_backup(std::string_view bytes);

}  // namespace palvo::userdata::backup
