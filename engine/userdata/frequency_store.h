// How often the user picked each word, per reading, and how many of those picks were made by abbreviation.
// The composing engine ranks candidates with these counts. One file, "user_frequency.db".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/userdata/change_log.h"
#include "engine/userdata/database.h"
#include "engine/userdata/learning_capacity.h"
#include "engine/userdata/stores.h"

namespace palvo::userdata::frequency {

using database::UserDataDatabase;
using database::UserDataDatabaseError;

inline constexpr std::int64_t kSchemaVersion = 3;

// One stored row; counts held to 0 … MAX_LEARN_COUNT with 0 ≤ abbrev_count ≤ count, times in milliseconds
// (0 when none is stored).
struct FrequencyRow {
  std::string word;
  std::string tl;
  std::int64_t count = 0;
  std::int64_t last_used_ms = 0;
  std::int64_t abbrev_count = 0;
  std::int64_t abbrev_last_used_ms = 0;
  friend bool operator==(const FrequencyRow&, const FrequencyRow&) = default;
};

// One row handed in by the backup import; times as the backup file has them, possibly empty.
struct FrequencyImportRow {
  std::string word;
  std::string tl;
  std::int64_t count = 0;
  std::string last_used;
  std::int64_t abbrev_count = 0;
  std::string abbrev_last_used;
};

// Columns word, tl, count, last use (ms), abbrev_count, last abbreviation use (ms).
std::expected<FrequencyRow, SqliteError> decode_row(const Statement& statement);

// The triggers that log every changed row.
std::span<const change_log::TriggerSql> log_triggers();

// Reads the rows the typing look-ups hold into the reader, when it is free.
void load_views(database::UserDataDatabase& database);

// Creates or migrates the table (open job); the last step writes schema version 3.
std::expected<void, UserDataDatabaseError> apply_schema(Connection& connection);
// Folds words stored with neutral-tone joins into their learning keys; schema version 2 → 3.
std::expected<void, SqliteError> migrate_khinsiann_hanji_if_needed(Connection& connection);
// The reset body: empties the table, then compacts the file.
std::expected<void, UserDataDatabaseError> delete_all_rows(Connection& connection);

class UserFrequencyStore {
 public:
  UserFrequencyStore(UserDataDatabase& database, capacity::LearningCapacity& capacity)
      : database_(database), capacity_(capacity) {}
  static UserFrequencyStore of(const stores::UserDataStores& stores) {
    return UserFrequencyStore(*stores.frequency, *stores.frequency_capacity);
  }

  // Queues one pick of the word (keyed by its learning key) under the reading; never waits.
  void write_pick(std::string_view word, std::string_view tl, bool by_abbreviation);
  // The rows of the given learning keys, grouped by key in the keys' order, or nothing when the store cannot be
  // read now. Keys asked since the file last changed are answered from the reader's memo.
  std::optional<std::vector<FrequencyRow>> rows_for_word_keys(std::span<const std::string> keys);
  // The rows of the learning keys of the words, each key once in the order first met; the words are keyed only
  // when the table holds a row.
  std::optional<std::vector<FrequencyRow>> rows_for_words(std::span<const std::string> words);
  // The same with what they were read under: the serial of the reader's view (while it stays, so do the rows)
  // and the clock, in seconds since the epoch, that stored times ahead of it were held to.
  struct MarkedRows {
    std::vector<FrequencyRow> rows;
    std::uint64_t serial = 0;
    std::int64_t now_s = 0;
  };
  std::optional<MarkedRows> marked_rows_for_words(std::span<const std::string> words);
  // Every row, most counted first; nothing when the store cannot be read now.
  std::optional<std::vector<FrequencyRow>> all_rows();
  // Merges the rows in one transaction and trims the table within its cap; answers the rows merged.
  std::expected<std::uint64_t, UserDataDatabaseError> import_merge(std::vector<FrequencyImportRow> rows);
  std::expected<void, UserDataDatabaseError> delete_all();

 private:
  UserDataDatabase& database_;
  capacity::LearningCapacity& capacity_;
};

}  // namespace palvo::userdata::frequency
