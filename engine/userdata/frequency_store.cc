/*
 * Counts picks of a word and reading in one SQLite table, with a second count for picks made by
 * abbreviation. On open, `apply_schema` brings an older table up to date in a fixed order, and the
 * later steps rely on columns the earlier ones add. Picks are queued for the worker and may be
 * dropped, while imports and clearing go through the worker with an error to report. Look-ups run
 * on the caller's thread against a view held by the reader connection, and answer nothing when
 * that reader is busy. Writers and `decode_row` keep the abbreviation count between 0 and the
 * total count.
 */
#include "engine/userdata/frequency_store.h"

#include <fmt/core.h>

#include <algorithm>
#include <string_view>

#include "engine/phonetics/khinsiann.h"
#include "engine/userdata/change_log.h"
#include "engine/userdata/frequency_view.h"

namespace palvo::userdata::frequency {

namespace {

using capacity::clamp_count;
using capacity::integer_column;
using capacity::run_statement;
using capacity::sql_clamped_count;
using capacity::sql_time_ms;
using capacity::text_column;

// A template for `fmt::format`: the table name is filled in, so the live table and the one built
// during migration share one layout. `tl` is NOT NULL with '' for no reading because SQLite treats
// NULLs as distinct in a UNIQUE constraint, which would let the same word in twice and keep the
// upserts from finding it.
constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS {} (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    word TEXT NOT NULL,\n"
    "    tl TEXT NOT NULL DEFAULT '',\n"
    "    count INTEGER DEFAULT 1,\n"
    "    last_used TIMESTAMP DEFAULT CURRENT_TIMESTAMP,\n"
    "    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,\n"
    "    abbrev_count INTEGER NOT NULL DEFAULT 0,\n"
    "    abbrev_last_used TIMESTAMP,\n"
    "    UNIQUE(word, tl)\n"
    ");";

// Every changed row's id goes to the change log, whoever writes; never its word, so a word the user deleted is
// not kept in the file by its log (ids are never reused). A REPLACE removes the row it displaces (sharing the id,
// or word and reading) without that row's delete trigger: those are logged before.
constexpr change_log::TriggerSql kLogTriggers[] = {
    {"change_log_frequency_insert",
     "CREATE TRIGGER change_log_frequency_insert AFTER INSERT ON user_frequency BEGIN\n"
     "  INSERT INTO change_log (key, tag) VALUES (NEW.id, random());\n"
     "END;"},
    {"change_log_frequency_update",
     "CREATE TRIGGER change_log_frequency_update AFTER UPDATE ON user_frequency BEGIN\n"
     "  INSERT INTO change_log (key, tag) VALUES (OLD.id, random());\n"
     "  INSERT INTO change_log (key, tag) SELECT NEW.id, random() WHERE NEW.id IS NOT OLD.id;\n"
     "END;"},
    {"change_log_frequency_delete",
     "CREATE TRIGGER change_log_frequency_delete AFTER DELETE ON user_frequency BEGIN\n"
     "  INSERT INTO change_log (key, tag) VALUES (OLD.id, random());\n"
     "END;"},
    {"change_log_frequency_displaced_insert",
     "CREATE TRIGGER change_log_frequency_displaced_insert BEFORE INSERT ON user_frequency BEGIN\n"
     "  INSERT INTO change_log (key, tag) SELECT id, random() FROM user_frequency\n"
     "    WHERE id = NEW.id OR (word = NEW.word AND tl = NEW.tl);\n"
     "END;"},
    {"change_log_frequency_displaced_update",
     "CREATE TRIGGER change_log_frequency_displaced_update BEFORE UPDATE OF id, word, tl ON user_frequency BEGIN\n"
     "  INSERT INTO change_log (key, tag) SELECT id, random() FROM user_frequency\n"
     "    WHERE id IS NOT OLD.id AND (id = NEW.id OR (word = NEW.word AND tl = NEW.tl));\n"
     "END;"},
};

// The stored count and abbreviation count as every writer reads them: 0 … MAX_LEARN_COUNT, and 0 … count.
std::string stored_count() { return sql_clamped_count("count"); }
// A stored count of 5 with an abbreviation count of 9 reads as 5, and a NULL abbreviation count
// reads as 0.
std::string stored_abbrev_count() { return fmt::format("MIN(MAX(COALESCE(abbrev_count, 0), 0), {})", stored_count()); }

// The column order is the contract with `decode_row`, which reads by position 0 to 5. Counts come
// out as stored and are clamped there; both times are converted in the SQL.
std::string select_columns() {
  return fmt::format("SELECT word, tl, count, {}, abbrev_count, {} FROM user_frequency", sql_time_ms("last_used"),
                     sql_time_ms("abbrev_last_used"));
}

// Builds the upsert for one pick, with the word and reading as its two parameters. Bare column
// names in DO UPDATE mean the row's values before the update, so every expression works from the
// old counts.
std::string pick_statement(bool by_abbreviation) {
  const std::string count = stored_count();
  const std::string abbrev = stored_abbrev_count();
  const std::string new_count = fmt::format("MIN({} + 1, {})", count, capacity::MAX_LEARN_COUNT);
  // A plain pick leaves the time of the last abbreviated pick alone but still writes the
  // abbreviation count back clamped. A row at 4 and 2 becomes 5 and 2.
  if (!by_abbreviation) {
    return fmt::format(
        "INSERT INTO user_frequency (word, tl, count, last_used)\n"
        "VALUES (?, ?, 1, CURRENT_TIMESTAMP)\n"
        "ON CONFLICT(word, tl) DO UPDATE SET\n"
        "    count = {},\n"
        "    last_used = CURRENT_TIMESTAMP,\n"
        "    abbrev_count = {};",
        new_count, abbrev);
  }
  // Here a row at 4 and 2 becomes 5 and 3. The outer MIN uses the new total, so at the cap, where
  // the total no longer grows, the abbreviation count cannot pass it.
  return fmt::format(
      "INSERT INTO user_frequency (word, tl, count, last_used, abbrev_count, abbrev_last_used)\n"
      "VALUES (?, ?, 1, CURRENT_TIMESTAMP, 1, CURRENT_TIMESTAMP)\n"
      "ON CONFLICT(word, tl) DO UPDATE SET\n"
      "    count = {0},\n"
      "    last_used = CURRENT_TIMESTAMP,\n"
      "    abbrev_count = MIN({1} + 1, {0}),\n"
      "    abbrev_last_used = CURRENT_TIMESTAMP;",
      new_count, abbrev);
}

// Steps the statement to its end. On an error the rows decoded so far stay in `rows`, so a caller
// must discard them.
std::expected<void, SqliteError> append_rows(Statement& statement, std::vector<FrequencyRow>& rows) {
  for (;;) {
    auto row = statement.step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return {};
    auto decoded = decode_row(statement);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    rows.push_back(std::move(*decoded));
  }
}

// The layout without readings becomes the current one; rows that the new UNIQUE(word, tl) would reject are
// merged into the first row of their word rather than failing every later open.
std::expected<void, SqliteError> add_readings(Connection& connection) {
  // The checks made by `apply_schema` are repeated inside the transaction, because another
  // connection may have converted the table in between.
  return immediate_transaction(connection, [](Connection& c) -> std::expected<void, SqliteError> {
    auto exists = database::table_exists(c, "user_frequency");
    if (!exists) return std::unexpected(std::move(exists.error()));
    auto has_tl = database::has_column(c, "user_frequency", "tl");
    if (!has_tl) return std::unexpected(std::move(has_tl.error()));
    if (!*exists || *has_tl) return {};
    if (auto made = c.execute(fmt::format(kCreateTable, "user_frequency_pairkey_migrate")); !made) return made;
    // `WHERE true` is needed: without it SQLite's parser takes the ON of ON CONFLICT for a join
    // condition. ORDER BY id makes the lowest id the surviving row: ids 3 and 7 of one word with
    // counts 4 and 2 become id 3 with count 6, the later `last_used` and the earlier `created_at`.
    // The CASEs handle NULL times, since two-argument MAX and MIN return NULL when either side is
    // NULL.
    return c.execute(fmt::format(
        "INSERT INTO user_frequency_pairkey_migrate (id, word, tl, count, last_used, created_at)\n"
        "    SELECT id, word, '', count, last_used, created_at FROM user_frequency WHERE true ORDER BY id\n"
        "ON CONFLICT(word, tl) DO UPDATE SET\n"
        "    count = MIN({0} + {1}, {2}),\n"
        "    last_used = CASE WHEN last_used IS NULL THEN excluded.last_used WHEN excluded.last_used IS NULL "
        "THEN last_used ELSE MAX(last_used, excluded.last_used) END,\n"
        "    created_at = CASE WHEN created_at IS NULL THEN excluded.created_at WHEN excluded.created_at IS NULL "
        "THEN created_at ELSE MIN(created_at, excluded.created_at) END;\n"
        "DROP TABLE user_frequency;\n"
        "ALTER TABLE user_frequency_pairkey_migrate RENAME TO user_frequency;",
        stored_count(), sql_clamped_count("excluded.count"), capacity::MAX_LEARN_COUNT));
  });
}

// The first check spares an up-to-date file a write transaction; the second guards against another
// connection adding the columns meanwhile, as ADD COLUMN fails on a column that exists. Both
// columns are added in one transaction, so testing for one is enough.
std::expected<void, SqliteError> add_abbreviation_columns(Connection& connection) {
  auto has = database::has_column(connection, "user_frequency", "abbrev_count");
  if (!has) return std::unexpected(std::move(has.error()));
  if (*has) return {};
  return immediate_transaction(connection, [](Connection& c) -> std::expected<void, SqliteError> {
    auto again = database::has_column(c, "user_frequency", "abbrev_count");
    if (!again) return std::unexpected(std::move(again.error()));
    if (*again) return {};
    return c.execute(
        "ALTER TABLE user_frequency ADD COLUMN abbrev_count INTEGER NOT NULL DEFAULT 0;\n"
        "ALTER TABLE user_frequency ADD COLUMN abbrev_last_used TIMESTAMP;");
  });
}

// A row read whole before the table is changed. The times stay in their stored form, so they can
// be compared with and written back to the table without conversion.
struct JoinedRow {
  std::int64_t id = 0;
  std::string word;
  std::string tl;
  std::int64_t count = 0;
  capacity::StoredValue last_used;
  capacity::StoredValue created_at;
  std::int64_t abbrev_count = 0;
  capacity::StoredValue abbrev_last_used;
};

// Moves rows whose word contains "--" to their learning key. The rows are collected first, so the
// updates do not disturb a running SELECT. Going by ascending id, the first row to reach a free
// key is renamed, and later ones with the same key and reading are added to it.
std::expected<void, SqliteError> fold_joined_words(Connection& c) {
  auto rows = capacity::select_rows(
      c,
      "SELECT id, word, tl, count, last_used, created_at, abbrev_count, abbrev_last_used FROM user_frequency "
      "WHERE word LIKE '%--%' ORDER BY id ASC;",
      [](const Statement& select) -> std::expected<JoinedRow, SqliteError> {
        JoinedRow row;
        row.id = select.column_int64(0);
        auto word = text_column(select, 1);
        auto tl = text_column(select, 2);
        auto count = integer_column(select, 3);
        auto abbrev = integer_column(select, 6);
        if (!word) return std::unexpected(std::move(word.error()));
        if (!tl) return std::unexpected(std::move(tl.error()));
        if (!count) return std::unexpected(std::move(count.error()));
        if (!abbrev) return std::unexpected(std::move(abbrev.error()));
        row.word = std::move(*word);
        row.tl = std::move(*tl);
        row.count = clamp_count(*count);
        // Uses the clamped count as the upper bound, so the sums in the fold start from a
        // consistent pair.
        row.abbrev_count = std::clamp<std::int64_t>(*abbrev, 0, row.count);
        row.last_used = capacity::stored_value(select, 4);
        row.created_at = capacity::stored_value(select, 5);
        row.abbrev_last_used = capacity::stored_value(select, 7);
        return row;
      });
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Adds one row into the row that already holds the key. A target at 3 and 1 taking in a row at 2
  // and 2 ends at 5 and 3. The COALESCE around MAX picks the non-NULL time when just one side has
  // one.
  const std::string fold = fmt::format(
      "UPDATE user_frequency\n"
      "SET count = MIN({0} + ?1, {2}),\n"
      "    last_used = CASE WHEN last_used IS NULL THEN ?2 WHEN ?2 IS NULL THEN last_used ELSE MAX(last_used, ?2) "
      "END,\n"
      "    created_at = CASE WHEN created_at IS NULL THEN ?3 WHEN ?3 IS NULL THEN created_at ELSE MIN(created_at, "
      "?3) END,\n"
      "    abbrev_count = MIN({1} + ?6, MIN({0} + ?1, {2})),\n"
      "    abbrev_last_used = COALESCE(MAX(abbrev_last_used, ?7), abbrev_last_used, ?7)\n"
      "WHERE word = ?4 AND tl = ?5;",
      stored_count(), stored_abbrev_count(), capacity::MAX_LEARN_COUNT);
  for (const JoinedRow& row : *rows) {
    const std::string key = phonetics::khinsiann::learning_hanji_key(row.word).to_string();
    // LIKE is only a coarse filter; a word that its key leaves unchanged needs no write.
    if (key == row.word) continue;
    // OR IGNORE turns a clash with UNIQUE(word, tl) into no change instead of an error, which is
    // how an occupied key is detected.
    if (auto renamed = run_statement(c, "UPDATE OR IGNORE user_frequency SET word = ?1 WHERE id = ?2;", key, row.id);
        !renamed) {
      return renamed;
    }
    // One changed row means the rename went through. Zero means the key and reading are taken, so
    // the row is folded instead. SQLite leaves rows written by triggers out of this number.
    if (c.changes() > 0) continue;
    if (auto folded = run_statement(c, fold, row.count, row.last_used, row.created_at, key, row.tl, row.abbrev_count,
                                    row.abbrev_last_used);
        !folded) {
      return folded;
    }
    // Must follow the fold: the counts now live in the other row, and keeping this one would leave
    // the same picks stored twice.
    if (auto deleted = run_statement(c, "DELETE FROM user_frequency WHERE id = ?1;", row.id); !deleted) {
      return deleted;
    }
  }
  return {};
}

}  // namespace

// Expects the columns in the order of `select_columns`. The first column that cannot be read ends
// the decoding with its error, so no half-filled row gets out.
std::expected<FrequencyRow, SqliteError> decode_row(const Statement& statement) {
  FrequencyRow row;
  auto word = text_column(statement, 0);
  if (!word) return std::unexpected(std::move(word.error()));
  auto tl = text_column(statement, 1);
  if (!tl) return std::unexpected(std::move(tl.error()));
  auto count = integer_column(statement, 2);
  if (!count) return std::unexpected(std::move(count.error()));
  auto last_used = integer_column(statement, 3);
  if (!last_used) return std::unexpected(std::move(last_used.error()));
  auto abbrev = integer_column(statement, 4);
  if (!abbrev) return std::unexpected(std::move(abbrev.error()));
  auto abbrev_last_used = integer_column(statement, 5);
  if (!abbrev_last_used) return std::unexpected(std::move(abbrev_last_used.error()));
  row.word = std::move(*word);
  row.tl = std::move(*tl);
  row.count = clamp_count(*count);
  // Clamped against the already clamped count: a stored 3 and 7 is returned as 3 and 3.
  row.abbrev_count = std::clamp<std::int64_t>(*abbrev, 0, row.count);
  row.last_used_ms = *last_used;
  row.abbrev_last_used_ms = *abbrev_last_used;
  return row;
}

// Runs for `user_version` 0 to 2 and needs the abbreviation columns in place, because the fold
// reads them. The version is read again inside the transaction in case another connection has
// migrated the file since.
std::expected<void, SqliteError> migrate_khinsiann_hanji_if_needed(Connection& connection) {
  auto version = database::user_version(connection);
  if (!version) return std::unexpected(std::move(version.error()));
  if (*version > 2) return {};
  return immediate_transaction(connection, [](Connection& c) -> std::expected<void, SqliteError> {
    auto again = database::user_version(c);
    if (!again) return std::unexpected(std::move(again.error()));
    if (*again > 2) return {};
    if (auto folded = fold_joined_words(c); !folded) return folded;
    // Set in the same transaction as the fold, so the file cannot claim the new version without
    // the folded rows. A file left at 2 or lower goes through the fold again at its next open.
    return database::set_user_version(c, kSchemaVersion);
  });
}

std::span<const change_log::TriggerSql> log_triggers() { return kLogTriggers; }

// Has the reader build its view ahead of the first look-up. This is best effort: nothing happens
// when the store is not ready or its reader is busy, and the result is dropped.
void load_views(database::UserDataDatabase& database) {
  (void)database.read([](Connection& reader) { return current_view(reader); });
}

// Every step checks for work already done, so running this at each open is harmless to a current
// file.
std::expected<void, UserDataDatabaseError> apply_schema(Connection& connection) {
  auto exists = database::table_exists(connection, "user_frequency");
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (*exists) {
    auto has_tl = database::has_column(connection, "user_frequency", "tl");
    if (!has_tl) return std::unexpected(std::move(has_tl.error()));
    // Must come before the CREATE below, which would accept the old table by name and leave it
    // without `tl`.
    if (!*has_tl) {
      if (auto rebuilt = add_readings(connection); !rebuilt) return std::unexpected(std::move(rebuilt.error()));
    }
  }
  if (auto made = connection.execute(fmt::format(kCreateTable, "user_frequency")); !made) {
    return std::unexpected(std::move(made.error()));
  }
  if (auto added = add_abbreviation_columns(connection); !added) return std::unexpected(std::move(added.error()));
  // Created after the rebuild, because dropping the old table drops its indexes too.
  if (auto indexed = connection.execute("CREATE INDEX IF NOT EXISTS idx_count ON user_frequency(count DESC);\n"
                                        "CREATE INDEX IF NOT EXISTS idx_last_used ON user_frequency(last_used DESC);");
      !indexed) {
    return std::unexpected(std::move(indexed.error()));
  }
  if (auto migrated = migrate_khinsiann_hanji_if_needed(connection); !migrated) {
    return std::unexpected(std::move(migrated.error()));
  }
  // Also after the rebuild, since DROP TABLE removes the table's triggers.
  if (auto logged = change_log::ensure(connection, kLogTriggers); !logged) {
    return std::unexpected(std::move(logged.error()));
  }
  return {};
}

std::expected<void, UserDataDatabaseError> delete_all_rows(Connection& connection) {
  return stores::empty_tables(connection, {"user_frequency"});
}

// Returns without waiting, and the pick is lost if the queue is full. The word is keyed on the
// caller's thread, and one with an empty key is ignored.
void UserFrequencyStore::write_pick(std::string_view word, std::string_view tl, bool by_abbreviation) {
  std::string key = phonetics::khinsiann::learning_hanji_key(word).to_string();
  if (key.empty()) return;
  std::optional<capacity::CapacityCheck> due;
  // The capacity check is taken here and carried into the job by value, so the job does not touch
  // `capacity_` on the worker thread.
  if (capacity_.should_enforce(1)) due = capacity_.check();
  // The key and reading are owned copies, since the caller's views may be gone by the time the job
  // runs.
  database_.write([key = std::move(key), tl = std::string(tl), by_abbreviation,
                   due](Connection& connection) -> std::expected<void, SqliteError> {
    if (auto picked = run_statement(connection, pick_statement(by_abbreviation), key, tl); !picked) return picked;
    change_log::trim_now_and_then(connection);
    // Enforced after the upsert, so a row just added is part of what is measured against the cap.
    if (due) return capacity::enforce(connection, *due);
    return {};
  });
}

// The keys are used as given, so the caller must have keyed the words already. An empty optional
// means the store was not ready, its reader was busy or the query failed, not that no row matched.
std::optional<std::vector<FrequencyRow>> UserFrequencyStore::rows_for_word_keys(std::span<const std::string> keys) {
  return database_.read([&](Connection& reader) -> std::expected<std::vector<FrequencyRow>, SqliteError> {
    auto view = current_view(reader);
    if (!view) return std::unexpected(std::move(view.error()));
    return (*view)->rows_for_keys(keys, clock_seconds());
  });
}

std::optional<std::vector<FrequencyRow>> UserFrequencyStore::rows_for_words(std::span<const std::string> words) {
  auto marked = marked_rows_for_words(words);
  if (!marked) return std::nullopt;
  return std::move(marked->rows);
}

std::optional<UserFrequencyStore::MarkedRows> UserFrequencyStore::marked_rows_for_words(
    std::span<const std::string> words) {
  return database_.read([&](Connection& reader) -> std::expected<MarkedRows, SqliteError> {
    // The reader's held view answers; an empty table answers before any word is keyed.
    auto view = current_view(reader);
    if (!view) return std::unexpected(std::move(view.error()));
    MarkedRows marked;
    // Read after `current_view` and under the same reader lock, so the serial belongs to the view
    // that answers below.
    marked.serial = reader.kept<HeldFrequencyView>().serial;
    // One clock reading serves both the look-up and the answer, so the caller knows exactly which
    // time the rows were computed for.
    marked.now_s = clock_seconds();
    auto rows = (*view)->rows_for_words(words, marked.now_s);
    if (!rows) return std::unexpected(std::move(rows.error()));
    marked.rows = std::move(*rows);
    return marked;
  });
}

// Reads the table itself, not the held view. Word and reading are unique together, so ending the
// sort with them gives a fixed order even among equal counts and times.
std::optional<std::vector<FrequencyRow>> UserFrequencyStore::all_rows() {
  return database_.read([](Connection& reader) -> std::expected<std::vector<FrequencyRow>, SqliteError> {
    auto statement =
        reader.prepare(fmt::format("{}\nORDER BY count DESC, last_used DESC, word ASC, tl ASC;", select_columns()));
    if (!statement) return std::unexpected(std::move(statement.error()));
    std::vector<FrequencyRow> rows;
    if (auto appended = append_rows(*statement, rows); !appended) return std::unexpected(std::move(appended.error()));
    return rows;
  });
}

// Merges by taking the larger value, not the sum, separately for plain and abbreviated picks. A
// row at 10 and 4 meeting an import of 8 and 6 keeps 6 plain picks and takes 6 abbreviated ones,
// giving 12 and 6; importing the same row again changes nothing. Imported times later than now are
// cut to now, and an unreadable one becomes now because `datetime` returns NULL for it.
std::expected<std::uint64_t, UserDataDatabaseError> UserFrequencyStore::import_merge(
    std::vector<FrequencyImportRow> rows) {
  std::string merge = fmt::format(
      "INSERT INTO user_frequency (word, tl, count, last_used, abbrev_count, abbrev_last_used)\n"
      "VALUES (?1, ?2, ?3, COALESCE(MIN(datetime(?4), CURRENT_TIMESTAMP), CURRENT_TIMESTAMP), ?5, CASE WHEN ?5 "
      "> 0 THEN COALESCE(MIN(datetime(?6), CURRENT_TIMESTAMP), CURRENT_TIMESTAMP) END)\n"
      "ON CONFLICT(word, tl) DO UPDATE SET\n"
      "    count = MIN(MAX({0} - {1}, excluded.count - excluded.abbrev_count) + MAX({1}, excluded.abbrev_count), "
      "{2}),\n"
      "    last_used = MAX(COALESCE(last_used, excluded.last_used), excluded.last_used),\n"
      "    abbrev_count = MAX({1}, excluded.abbrev_count),\n"
      "    abbrev_last_used = COALESCE(MAX(abbrev_last_used, excluded.abbrev_last_used), abbrev_last_used, "
      "excluded.abbrev_last_used);",
      stored_count(), stored_abbrev_count(), capacity::MAX_LEARN_COUNT);
  return capacity::import_within_cap(
      database_, capacity_.check(), std::move(rows),
      [merge = std::move(merge)](Connection& c, const FrequencyImportRow& row) -> std::expected<bool, SqliteError> {
        const std::string word = phonetics::khinsiann::strip_khinsiann_hanji(row.word);
        // A word with nothing left after stripping is skipped, and false reports that it was not
        // merged.
        if (word.empty()) return false;
        // Clamped before binding, because the merge subtracts the abbreviation count from the
        // count and relies on that difference not being negative.
        const std::int64_t row_count = clamp_count(row.count);
        const std::int64_t row_abbrev = std::clamp<std::int64_t>(row.abbrev_count, 0, row_count);
        auto done = run_statement(c, merge, word, row.tl, row_count, row.last_used, row_abbrev, row.abbrev_last_used);
        if (!done) return std::unexpected(std::move(done.error()));
        return true;
      },
      kLogTriggers);
}

// Waits for the worker, unlike a pick, so the caller learns whether the clearing succeeded. Called
// from inside a worker job it returns an error instead of waiting on itself.
std::expected<void, UserDataDatabaseError> UserFrequencyStore::delete_all() {
  return database_.perform([](Connection& connection) { return delete_all_rows(connection); });
}

}  // namespace palvo::userdata::frequency
