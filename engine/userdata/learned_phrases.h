// The phrases the user composed and committed, with their search keys, so typing any of those keys offers them
// again. One file, "learned_phrases.db".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/userdata/custom_entry.h"
#include "engine/userdata/change_log.h"
#include "engine/userdata/database.h"
#include "engine/userdata/learning_capacity.h"
#include "engine/userdata/stores.h"

namespace palvo::userdata::learned_phrases {

using database::UserDataDatabase;
using database::UserDataDatabaseError;

inline constexpr std::int64_t kSchemaVersion = 2;
// The most phrases the table keeps.
inline constexpr std::int64_t kPhraseCap = 2000;
// Phrases a look-up takes per search key.
inline constexpr std::int64_t kRowsPerKey = 5;

struct LearnedPhraseRow {
  std::string hanzi;
  std::string roman;
  std::int64_t learn_count = 0;
  friend bool operator==(const LearnedPhraseRow&, const LearnedPhraseRow&) = default;
};

// A phrase under an asked key, with its id (the table keeps each Han text and reading once).
struct KeyedLearnedRow {
  std::int64_t id = 0;
  LearnedPhraseRow row;
};
// `rows_under_keys` of each key alone, from the view of `serial` (0 for a view without keys): the look-up of all the keys is these lists in key
// order, each phrase once, and nothing at all when a key's list is unreadable (none here).
struct LearnedRowsByKey {
  std::uint64_t serial = 0;
  std::vector<std::optional<std::vector<KeyedLearnedRow>>> rows;
};

struct LearnedPhraseBackupRow {
  LearnedPhraseRow phrase;
  std::int64_t updated_ms = 0;  // 0 when the stored time is not a valid time
  friend bool operator==(const LearnedPhraseBackupRow&, const LearnedPhraseBackupRow&) = default;
};

struct LearnedPhraseImportRow {
  std::string hanji;
  std::string roman;
  std::int64_t learn_count = 0;
  std::string updated_at;  // as the backup file has it, possibly empty
};

// The learning key of the Han text with the search keys of the romanisation; a phrase without one is never
// stored.
struct KeyedPhrase {
  std::string key;
  std::vector<CustomSearchKey> keys;
};

// Columns hanzi, roman, learn_count (from column `first` on).
std::expected<LearnedPhraseRow, SqliteError> decode_row(const Statement& statement, int first = 0);

// The triggers that log every changed row.
std::span<const change_log::TriggerSql> log_triggers();

// Reads the phrases the typing look-ups hold into the reader, when it is free.
void load_views(database::UserDataDatabase& database);

// ---- on the writer connection, inside store jobs ----
std::expected<void, UserDataDatabaseError> apply_schema(Connection& connection);
std::expected<void, SqliteError> migrate_khinsiann_hanji_if_needed(Connection& connection);
std::expected<void, SqliteError> delete_search_keys(Connection& connection, std::int64_t phrase_id);
std::expected<void, SqliteError> write_search_keys(Connection& connection, std::int64_t phrase_id,
                                                   const std::vector<CustomSearchKey>& keys);
// Leaves at most `cap` phrases: the weakest others go with their keys; `protect` always survives.
std::expected<void, SqliteError> evict_past_cap(Connection& connection, std::int64_t cap,
                                                std::optional<std::int64_t> protect);
// The reset body: keys, then phrases, then a compaction whose failure is ignored.
std::expected<void, UserDataDatabaseError> delete_all_rows(Connection& connection);

class LearnedPhraseStore {
 public:
  explicit LearnedPhraseStore(UserDataDatabase& database,
                              SearchKeyDeriver derive_search_keys = custom_dictionary::derive_search_keys,
                              std::int64_t cap = kPhraseCap)
      : database_(database), derive_search_keys_(std::move(derive_search_keys)), cap_(cap) {}
  static LearnedPhraseStore of(const stores::UserDataStores& stores) {
    return LearnedPhraseStore(*stores.learned_phrases);
  }

  std::optional<KeyedPhrase> keyed_phrase(std::string_view hanji, std::string_view roman) const;

  // Queues one job that stores the phrase (or strengthens it); nothing when it has no keyed form. Never waits.
  void learn_phrase(std::string_view hanji, std::string_view roman);
  // Queues one job that strengthens a stored phrase; never creates one. `key` is already a learning key.
  void touch_phrase(std::string_view key, std::string_view roman);
  // Per key in order at most five phrases, strongest first, each phrase once; empty when not readable now.
  std::vector<LearnedPhraseRow> rows_matching_any(const std::vector<CustomSearchKey>& keys);
  // The same for keys of one family and form given by their texts.
  std::vector<LearnedPhraseRow> rows_under_keys(std::string_view family, std::string_view form,
                                                const std::vector<std::string>& keys);
  // The same key by key, with the serial of the reader's view; nothing when not readable now.
  std::optional<LearnedRowsByKey> rows_under_each_key(std::string_view family, std::string_view form,
                                                      const std::vector<std::string>& keys);
  // The serial of the reader's view (0 when no key names a phrase), brought up to the file first; nothing when not
  // readable now.
  std::optional<std::uint64_t> view_serial();
  // The phrases a typed key names, at most five, strongest first: those under the key itself and, for a key with
  // tones, those whose tones agree with the ones typed (a syllable typed without a tone takes any).
  std::vector<LearnedPhraseRow> rows_for_typed_key(const CustomSearchKey& key);
  std::optional<std::vector<LearnedPhraseBackupRow>> backup_rows();
  std::expected<std::uint64_t, UserDataDatabaseError> import_merge(std::vector<LearnedPhraseImportRow> rows);
  std::expected<void, UserDataDatabaseError> delete_all();

 private:
  struct Matched {
    std::vector<LearnedPhraseRow> rows;
    bool store_holds_rows = false;  // at the data version the rows were read at
  };
  std::optional<Matched> matching_any(const std::vector<CustomSearchKey>& keys);

  UserDataDatabase& database_;
  SearchKeyDeriver derive_search_keys_;
  std::int64_t cap_;
};

}  // namespace palvo::userdata::learned_phrases
