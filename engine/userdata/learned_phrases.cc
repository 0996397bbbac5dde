/*
 * Stores phrases as rows of text, reading, count and time, with separate rows for the search keys
 * that find them. Learning and importing first derive a phrase's keys, then write phrase and keys
 * in one transaction and delete the lowest-ranked phrases when the table exceeds its cap. Lookups
 * do not query these tables directly: they ask for the view held on the reader connection and
 * filter that, while the backup reads the table itself. apply_schema has to run before the rest,
 * since it makes the tables, migrates older rows and then puts the logging triggers in place.
 */
#include "engine/userdata/learned_phrases.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>

#include "engine/phonetics/khinsiann.h"
#include "engine/userdata/change_log.h"
#include "engine/userdata/learned_view.h"

namespace palvo::userdata::learned_phrases {

namespace {

// Pairs of a phrase and a toned key of its own that an untoned key reads before the tones sort them out.
constexpr std::size_t kUntonedKeyRows = 500;

using capacity::clamp_count;
using capacity::integer_column;
using capacity::run_statement;
using capacity::sql_clamped_count;
using capacity::text_column;

// UNIQUE(hanzi, roman) is what the ON CONFLICT clauses of learning and importing rely on, and the
// unique key index is what lets INSERT OR IGNORE drop repeated keys. No foreign key ties the two
// tables, so code that deletes a phrase must delete its keys too. SQLite may give a freed id to a
// later phrase, which would then inherit any keys left behind.
constexpr std::string_view kSchema =
    "CREATE TABLE IF NOT EXISTS learned_phrases (\n"
    "    id INTEGER PRIMARY KEY,\n"
    "    roman TEXT NOT NULL,\n"
    "    hanzi TEXT NOT NULL,\n"
    "    learn_count INTEGER NOT NULL DEFAULT 1,\n"
    "    updated_at TEXT NOT NULL,\n"
    "    UNIQUE(hanzi, roman)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS learned_search_key (\n"
    "    phrase_id INTEGER NOT NULL,\n"
    "    family TEXT NOT NULL,\n"
    "    form TEXT NOT NULL,\n"
    "    key TEXT NOT NULL\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_lsk_lookup ON learned_search_key(family, form, key);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_lsk_phrase ON learned_search_key(phrase_id, family, form, key);\n"
    "CREATE INDEX IF NOT EXISTS idx_learned_rank ON learned_phrases(learn_count, updated_at);";

// Every changed phrase's id goes to the change log, whoever writes, for a phrase row and for a key row alike. A
// REPLACE removes the row it displaces without that row's delete trigger: those are logged before.
constexpr change_log::TriggerSql kLogTriggers[] = {
    {"change_log_phrase_insert",
     "CREATE TRIGGER change_log_phrase_insert AFTER INSERT ON learned_phrases BEGIN\n"
     "  INSERT INTO change_log (key, tag) VALUES (NEW.id, random());\n"
     "END;"},
    {"change_log_phrase_update",
     "CREATE TRIGGER change_log_phrase_update AFTER UPDATE ON learned_phrases BEGIN\n"
     "  INSERT INTO change_log (key, tag) VALUES (OLD.id, random());\n"
     "  INSERT INTO change_log (key, tag) SELECT NEW.id, random() WHERE NEW.id IS NOT OLD.id;\n"
     "END;"},
    {"change_log_phrase_delete",
     "CREATE TRIGGER change_log_phrase_delete AFTER DELETE ON learned_phrases BEGIN\n"
     "  INSERT INTO change_log (key, tag) VALUES (OLD.id, random());\n"
     "END;"},
    {"change_log_phrase_displaced_insert",
     "CREATE TRIGGER change_log_phrase_displaced_insert BEFORE INSERT ON learned_phrases BEGIN\n"
     "  INSERT INTO change_log (key, tag) SELECT id, random() FROM learned_phrases\n"
     "    WHERE id = NEW.id OR (hanzi = NEW.hanzi AND roman = NEW.roman);\n"
     "END;"},
    {"change_log_phrase_displaced_update",
     "CREATE TRIGGER change_log_phrase_displaced_update BEFORE UPDATE ON learned_phrases BEGIN\n"
     "  INSERT INTO change_log (key, tag) SELECT id, random() FROM learned_phrases\n"
     "    WHERE id IS NOT OLD.id AND (id = NEW.id OR (hanzi = NEW.hanzi AND roman = NEW.roman));\n"
     "END;"},
    {"change_log_search_key_insert",
     "CREATE TRIGGER change_log_search_key_insert AFTER INSERT ON learned_search_key BEGIN\n"
     "  INSERT INTO change_log (key, tag) VALUES (NEW.phrase_id, random());\n"
     "END;"},
    {"change_log_search_key_update",
     "CREATE TRIGGER change_log_search_key_update AFTER UPDATE ON learned_search_key BEGIN\n"
     "  INSERT INTO change_log (key, tag) VALUES (OLD.phrase_id, random());\n"
     "  INSERT INTO change_log (key, tag) SELECT NEW.phrase_id, random() WHERE NEW.phrase_id IS NOT OLD.phrase_id;\n"
     "END;"},
    {"change_log_search_key_delete",
     "CREATE TRIGGER change_log_search_key_delete AFTER DELETE ON learned_search_key BEGIN\n"
     "  INSERT INTO change_log (key, tag) VALUES (OLD.phrase_id, random());\n"
     "END;"},
    {"change_log_search_key_displaced_insert",
     "CREATE TRIGGER change_log_search_key_displaced_insert BEFORE INSERT ON learned_search_key BEGIN\n"
     "  INSERT INTO change_log (key, tag) SELECT phrase_id, random() FROM learned_search_key\n"
     "    WHERE rowid = NEW.rowid;\n"
     "END;"},
    {"change_log_search_key_displaced_update",
     "CREATE TRIGGER change_log_search_key_displaced_update BEFORE UPDATE ON learned_search_key BEGIN\n"
     "  INSERT INTO change_log (key, tag) SELECT phrase_id, random() FROM learned_search_key\n"
     "    WHERE rowid = NEW.rowid AND NEW.rowid IS NOT OLD.rowid;\n"
     "END;"},
};

// A stored learn count as the writers read it: 1 … MAX_LEARN_COUNT.
std::string stored_learn_count() { return sql_clamped_count("learn_count", 1); }

// Rewrites phrases containing "--" to the key form that learning uses. If no row has that key with
// the same roman, the row is renamed; otherwise its count and time are merged into the existing
// row and it is deleted. For example, a joined row with count 3 meeting a stored row with count 5
// leaves one row with count 8, or the maximum if that is lower.
std::expected<void, SqliteError> fold_joined_phrases(Connection& c) {
  struct JoinedRow {
    std::int64_t id;
    std::string hanzi;
    std::string roman;
    std::int64_t learn_count;
    capacity::StoredValue updated_at;
  };
  // The rows are read in full before the loop changes the table they come from. The order by id
  // settles ties: if two joined rows reduce to the same free key and roman, the lower id is
  // renamed and the later one merges into it.
  auto rows = capacity::select_rows(
      c,
      "SELECT id, hanzi, roman, learn_count, updated_at FROM learned_phrases WHERE hanzi LIKE '%--%' ORDER BY id "
      "ASC;",
      [](const Statement& select) -> std::expected<JoinedRow, SqliteError> {
        auto hanzi = text_column(select, 1);
        if (!hanzi) return std::unexpected(std::move(hanzi.error()));
        auto roman = text_column(select, 2);
        if (!roman) return std::unexpected(std::move(roman.error()));
        auto count = integer_column(select, 3, 1);
        if (!count) return std::unexpected(std::move(count.error()));
        return JoinedRow{select.column_int64(0), std::move(*hanzi), std::move(*roman), clamp_count(*count, 1),
                         capacity::stored_value(select, 4)};
      });
  if (!rows) return std::unexpected(std::move(rows.error()));
  // SQLite's MAX with two arguments gives NULL if either is NULL, so the CASE picks the time that
  // exists before comparing.
  const std::string merge = fmt::format(
      "UPDATE learned_phrases\n"
      "SET learn_count = MIN({} + ?1, {}),\n"
      "    updated_at = CASE WHEN updated_at IS NULL THEN ?2 WHEN ?2 IS NULL THEN updated_at ELSE MAX(updated_at, "
      "?2) END\n"
      "WHERE hanzi = ?3 AND roman = ?4;",
      stored_learn_count(), capacity::MAX_LEARN_COUNT);
  for (const JoinedRow& row : *rows) {
    const std::string key = phonetics::khinsiann::learning_hanji_key(row.hanzi).to_string();
    if (key == row.hanzi) continue;
    // A clash with UNIQUE(hanzi, roman) is not an error here: OR IGNORE leaves the row unchanged,
    // and the change count tells the two outcomes apart.
    if (auto renamed = run_statement(c, "UPDATE OR IGNORE learned_phrases SET hanzi = ?1 WHERE id = ?2;", key, row.id);
        !renamed) {
      return renamed;
    }
    // This must be read before another statement replaces the count. A renamed row keeps its id,
    // so its search keys still point to it.
    if (c.changes() > 0) continue;
    if (auto merged = run_statement(c, merge, row.learn_count, row.updated_at, key, row.roman); !merged) return merged;
    // The surviving row has its own id and keys; these belong to the row about to be deleted.
    if (auto keys = delete_search_keys(c, row.id); !keys) return keys;
    if (auto deleted = run_statement(c, "DELETE FROM learned_phrases WHERE id = ?1;", row.id); !deleted) {
      return deleted;
    }
  }
  return {};
}

// Runs a statement with RETURNING and reads the first integer columns of its one row.
std::expected<std::pair<std::int64_t, std::int64_t>, SqliteError> returned_row(Statement& statement) {
  auto step = statement.step();
  if (!step) return std::unexpected(std::move(step.error()));
  // The callers' upserts return a row whether they insert or update, so a finished step without
  // one is reported as an error and not as an id of 0.
  if (!*step) return std::unexpected(SqliteError{SQLITE_DONE, sqlite3_errstr(SQLITE_DONE)});
  // The import returns only an id; its second value is then 0 and is not used.
  std::pair<std::int64_t, std::int64_t> row{statement.column_int64(0),
                                            statement.column_count() > 1 ? statement.column_int64(1) : 0};
  // The statement has done its work; finish it so the transaction can commit.
  if (auto rest = statement.run(); !rest) return std::unexpected(std::move(rest.error()));
  return row;
}

}  // namespace

// Expects hanzi, roman and learn count in three neighbouring columns starting at `first`. The
// count is clamped on reading, so an out-of-range number in the file does not reach the caller.
std::expected<LearnedPhraseRow, SqliteError> decode_row(const Statement& statement, int first) {
  auto hanzi = text_column(statement, first);
  if (!hanzi) return std::unexpected(std::move(hanzi.error()));
  auto roman = text_column(statement, first + 1);
  if (!roman) return std::unexpected(std::move(roman.error()));
  auto count = integer_column(statement, first + 2);
  if (!count) return std::unexpected(std::move(count.error()));
  return LearnedPhraseRow{std::move(*hanzi), std::move(*roman), clamp_count(*count)};
}

std::expected<void, SqliteError> delete_search_keys(Connection& connection, std::int64_t phrase_id) {
  return run_statement(connection, "DELETE FROM learned_search_key WHERE phrase_id = ?;", phrase_id);
}

// Only adds keys: those already stored for the phrase stay, and repeats are ignored. It stops at
// the first failure with the earlier keys already written, so callers run it inside their own
// transaction.
std::expected<void, SqliteError> write_search_keys(Connection& connection, std::int64_t phrase_id,
                                                   const std::vector<CustomSearchKey>& keys) {
  for (const CustomSearchKey& key : keys) {
    if (auto written = run_statement(connection,
                                     "INSERT OR IGNORE INTO learned_search_key (phrase_id, family, form, key)\n"
                                     "VALUES (?, ?, ?, ?);",
                                     phrase_id, key.family, key.form, key.key);
        !written) {
      return written;
    }
  }
  return {};
}

// Deletes the lowest-ranked phrases beyond `cap`, together with their keys. A protected id is left
// out of the ranking but still takes one place. With cap 100 and 101 rows, a protected row leaves
// 100 others, of which the best 99 are skipped and one is deleted; with no protected row the best
// 100 are skipped and again one goes.
std::expected<void, SqliteError> evict_past_cap(Connection& connection, std::int64_t cap,
                                                std::optional<std::int64_t> protect) {
  auto count = connection.query_int64("SELECT COUNT(*) FROM learned_phrases;");
  if (!count) return std::unexpected(std::move(count.error()));
  if (*count <= cap) return {};
  // A cap of 0 with a protected row would give -1, which is raised to 0: the protected row stays
  // and all others go.
  const std::int64_t skip = std::max<std::int64_t>(protect ? cap - 1 : cap, 0);
  // The sort puts the rows to keep first: higher count, then later time, then lower id. OFFSET
  // passes over them, and LIMIT -1 means no limit, needed because SQLite accepts OFFSET only after
  // LIMIT. IS NOT also works when the parameter is NULL, where != would match no row.
  constexpr std::string_view kDoomed =
      "SELECT id FROM learned_phrases\n"
      "WHERE id IS NOT ?\n"
      "ORDER BY learn_count DESC, updated_at DESC, id\n"
      "LIMIT -1 OFFSET ?";
  // Keys first, while the subquery still sees the phrases it names.
  if (auto keys = run_statement(
          connection, fmt::format("DELETE FROM learned_search_key WHERE phrase_id IN ({});", kDoomed), protect, skip);
      !keys) {
    return keys;
  }
  // Deleting keys changed no phrase row, so the same query names the same ids a second time.
  return run_statement(connection, fmt::format("DELETE FROM learned_phrases WHERE id IN ({});", kDoomed), protect,
                       skip);
}

std::expected<void, SqliteError> migrate_khinsiann_hanji_if_needed(Connection& connection) {
  return immediate_transaction(connection, [](Connection& c) -> std::expected<void, SqliteError> {
    // The version is read again inside the transaction because another connection may have
    // migrated after apply_schema looked.
    auto version = database::user_version(c);
    if (!version) return std::unexpected(std::move(version.error()));
    if (*version >= kSchemaVersion) return {};  // another opener finished first
    if (auto folded = fold_joined_phrases(c); !folded) return folded;
    // Set last, so a fold that fails leaves the old version number and the next open tries again.
    return database::set_user_version(c, kSchemaVersion);
  });
}

std::span<const change_log::TriggerSql> log_triggers() { return kLogTriggers; }

// The read is made for its effect, which is to leave the view on the reader connection; the result
// is dropped. It passes the same row limit as the lookups. If it fails, a later lookup asks for
// the view again.
void load_views(database::UserDataDatabase& database) {
  (void)database.read([](Connection& reader) { return current_view(reader, static_cast<std::size_t>(kRowsPerKey)); });
}

// The order matters: the migration and the triggers need the tables, and the triggers are ensured
// only after the migration. A new file, whose user_version is 0, takes the same path: the fold
// finds no rows and the version is stamped. A file with a higher version than this code knows is
// not migrated.
std::expected<void, UserDataDatabaseError> apply_schema(Connection& connection) {
  if (auto made = connection.execute(kSchema); !made) return std::unexpected(std::move(made.error()));
  auto version = database::user_version(connection);
  if (!version) return std::unexpected(std::move(version.error()));
  if (*version < kSchemaVersion) {
    if (auto migrated = migrate_khinsiann_hanji_if_needed(connection); !migrated) {
      return std::unexpected(std::move(migrated.error()));
    }
  }
  if (auto logged = change_log::ensure(connection, kLogTriggers); !logged) {
    return std::unexpected(std::move(logged.error()));
  }
  return {};
}

std::expected<void, UserDataDatabaseError> delete_all_rows(Connection& connection) {
  return stores::empty_tables(connection, {"learned_search_key", "learned_phrases"});
}

// Decides for both learning and importing whether a phrase can be stored. It answers nothing when
// the roman is empty, the hanji reduces to an empty key, no deriving function is set or no search
// keys come out, so a phrase that could not be looked up is not written. The search keys come from
// the roman alone.
std::optional<KeyedPhrase> LearnedPhraseStore::keyed_phrase(std::string_view hanji, std::string_view roman) const {
  std::string key = phonetics::khinsiann::learning_hanji_key(hanji).to_string();
  if (roman.empty() || key.empty()) return std::nullopt;
  auto keys = derive_search_keys_ ? derive_search_keys_(roman) : std::nullopt;
  if (!keys || keys->empty()) return std::nullopt;
  return KeyedPhrase{std::move(key), std::move(*keys)};
}

// Keys are derived before the write is handed over, and the lambda owns copies of the texts
// because the caller's views may be gone by the time it runs. The caller gets no result.
void LearnedPhraseStore::learn_phrase(std::string_view hanji, std::string_view roman) {
  auto keyed = keyed_phrase(hanji, roman);
  if (!keyed) return;
  database_.write([roman = std::string(roman), keyed = std::move(*keyed),
                   cap = cap_](Connection& connection) -> std::expected<void, SqliteError> {
    auto learned = immediate_transaction(connection, [&](Connection& c) -> std::expected<void, SqliteError> {
      std::pair<std::int64_t, std::int64_t> returned;
      {
        // A new pair returns 1, a stored count of 4 returns 5, and a stored 0 is read as 1 and
        // returns 2. At the maximum the count stays put, but the time is still renewed. The
        // enclosing scope ends the statement before the key writes and eviction follow.
        auto statement =
            c.prepare(fmt::format("INSERT INTO learned_phrases (roman, hanzi, learn_count, updated_at)\n"
                                  "VALUES (?, ?, 1, CURRENT_TIMESTAMP)\n"
                                  "ON CONFLICT(hanzi, roman) DO UPDATE SET\n"
                                  "    learn_count = MIN({} + 1, {}),\n"
                                  "    updated_at = CURRENT_TIMESTAMP\n"
                                  "RETURNING id, learn_count;",
                                  stored_learn_count(), capacity::MAX_LEARN_COUNT));
        if (!statement) return std::unexpected(std::move(statement.error()));
        if (auto bound = statement->bind_all(roman, keyed.key); !bound) return bound;
        auto row = returned_row(*statement);
        if (!row) return std::unexpected(std::move(row.error()));
        returned = *row;
      }
      const auto [id, learn_count] = returned;
      // Only a phrase inserted just now comes back with 1: a stored one had at least 1 and gained one.
      if (learn_count != 1) return {};
      if (auto written = write_search_keys(c, id, keyed.keys); !written) return written;
      // The new phrase is protected: with a count of 1 it could rank below a full table of phrases
      // used more often and be deleted as soon as it was learned.
      return evict_past_cap(c, cap, id);
    });
    // Runs after the transaction, whether or not learning succeeded; the outcome reported is that
    // of the learning.
    change_log::trim_now_and_then(connection);
    return learned;
  });
}

// `key` must already be in the stored key form, since it is compared with hanzi as given and not
// passed through learning_hanji_key. A pair that is not stored matches no row, so nothing is
// added.
void LearnedPhraseStore::touch_phrase(std::string_view key, std::string_view roman) {
  database_.write(
      [key = std::string(key), roman = std::string(roman)](Connection& connection) -> std::expected<void, SqliteError> {
        change_log::trim_now_and_then(connection);
        return run_statement(connection,
                             fmt::format("UPDATE learned_phrases\n"
                                         "SET learn_count = MIN({} + 1, {}), updated_at = CURRENT_TIMESTAMP\n"
                                         "WHERE hanzi = ? AND roman = ?;",
                                         stored_learn_count(), capacity::MAX_LEARN_COUNT),
                             key, roman);
      });
}

// A failed read looks the same here as no match; matching_any keeps the two apart.
std::vector<LearnedPhraseRow> LearnedPhraseStore::rows_matching_any(const std::vector<CustomSearchKey>& keys) {
  auto matched = matching_any(keys);
  return matched ? std::move(matched->rows) : std::vector<LearnedPhraseRow>{};
}

// Nothing means the read failed; a value with store_holds_rows false means the store is empty. For
// an empty key list it answers without reading, so the flag then says nothing about the store.
std::optional<LearnedPhraseStore::Matched> LearnedPhraseStore::matching_any(const std::vector<CustomSearchKey>& keys) {
  if (keys.empty()) return Matched{};
  return database_.read([&](Connection& reader) -> std::expected<Matched, SqliteError> {
    auto view = current_view(reader, static_cast<std::size_t>(kRowsPerKey));
    if (!view) return std::unexpected(std::move(view.error()));
    Matched matched;
    matched.store_holds_rows = !(*view)->empty();
    if (!matched.store_holds_rows) return matched;
    auto rows = (*view)->rows_matching_any(keys);
    if (!rows) return std::unexpected(std::move(rows.error()));
    matched.rows = std::move(*rows);
    return matched;
  });
}

// Both a failed read and no match give an empty list; rows_under_each_key is the variant that
// reports the failure.
std::vector<LearnedPhraseRow> LearnedPhraseStore::rows_under_keys(std::string_view family, std::string_view form,
                                                                   const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  auto rows = database_.read([&](Connection& reader) -> std::expected<std::vector<LearnedPhraseRow>, SqliteError> {
    auto view = current_view(reader, static_cast<std::size_t>(kRowsPerKey));
    if (!view) return std::unexpected(std::move(view.error()));
    return (*view)->rows_under_keys(family, form, keys);
  });
  return rows ? std::move(*rows) : std::vector<LearnedPhraseRow>{};
}

std::optional<LearnedRowsByKey> LearnedPhraseStore::rows_under_each_key(std::string_view family,
                                                                        std::string_view form,
                                                                        const std::vector<std::string>& keys) {
  return database_.read([&](Connection& reader) -> std::expected<LearnedRowsByKey, SqliteError> {
    auto view = current_view(reader, static_cast<std::size_t>(kRowsPerKey));
    if (!view) return std::unexpected(std::move(view.error()));
    // The serial is taken after current_view and within the same read, so it belongs to the view
    // these rows come from. An empty view is reported as 0.
    return LearnedRowsByKey{(*view)->empty() ? 0 : reader.kept<HeldLearnedView>().serial,
                            (*view)->rows_under_each_key(family, form, keys)};
  });
}

// Gives the number that rows_under_each_key would attach to its rows at this moment, including 0
// for an empty store, so a caller can compare it with one it kept. Nothing means the read failed.
std::optional<std::uint64_t> LearnedPhraseStore::view_serial() {
  return database_.read([](Connection& reader) -> std::expected<std::uint64_t, SqliteError> {
    auto view = current_view(reader, static_cast<std::size_t>(kRowsPerKey));
    if (!view) return std::unexpected(std::move(view.error()));
    return (*view)->empty() ? 0 : reader.kept<HeldLearnedView>().serial;
  });
}

// Takes the exact matches first, then adds phrases found under the key's untoned form whose toned
// keys agree with what was typed. An exact row with count 3 and added rows with counts 5 and 3
// come out as 5, the exact 3, the added 3. If the first read fails, the second is still tried.
std::vector<LearnedPhraseRow> LearnedPhraseStore::rows_for_typed_key(const CustomSearchKey& key) {
  auto matched = matching_any({key});
  // An empty store has no phrase under any key either.
  if (matched && !matched->store_holds_rows) return {};
  std::vector<LearnedPhraseRow> rows = matched ? std::move(matched->rows) : std::vector<LearnedPhraseRow>{};
  const auto untoned = phonetics::custom_search::untoned_query_key(key);
  // A key without an untoned form has only its exact matches.
  if (!untoned) return rows;
  auto agreeing = database_.read([&](Connection& reader) -> std::expected<std::vector<LearnedPhraseRow>, SqliteError> {
    auto view = current_view(reader, static_cast<std::size_t>(kRowsPerKey));
    if (!view) return std::unexpected(std::move(view.error()));
    return (*view)->untoned_rows(untoned->family, untoned->key, key.form, kUntonedKeyRows,
                                 [&key](std::string_view toned) {
                                   return phonetics::custom_search::toned_key_agrees(key.family, key.key, toned, true);
                                 });
  });
  // A failure of the second read costs only the additional rows, not the exact ones.
  if (!agreeing) return rows;
  for (auto& row : *agreeing) {
    // The same phrase can be found by both lookups, and it should be listed once.
    if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(std::move(row));
  }
  // The sort is stable so that, among equal counts, exact matches stay ahead of the added ones.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.learn_count > b.learn_count; });
  // Cutting after the sort keeps the highest counts, whichever lookup found them.
  if (rows.size() > static_cast<std::size_t>(kRowsPerKey)) rows.resize(static_cast<std::size_t>(kRowsPerKey));
  return rows;
}

// Reads the table and not the view, so the per-key row limit does not apply. Rows come in the
// order eviction ranks them, best first. One unreadable row makes the whole answer nothing, so a
// partial list is not mistaken for a full backup.
std::optional<std::vector<LearnedPhraseBackupRow>> LearnedPhraseStore::backup_rows() {
  return database_.read([](Connection& reader) -> std::expected<std::vector<LearnedPhraseBackupRow>, SqliteError> {
    auto statement =
        reader.prepare(fmt::format("SELECT hanzi, roman, learn_count, {}\n"
                                   "FROM learned_phrases\n"
                                   "ORDER BY learn_count DESC, updated_at DESC, id;",
                                   capacity::sql_time_ms("updated_at")));
    if (!statement) return std::unexpected(std::move(statement.error()));
    std::vector<LearnedPhraseBackupRow> rows;
    for (;;) {
      auto step = statement->step();
      if (!step) return std::unexpected(std::move(step.error()));
      if (!*step) return rows;
      auto phrase = decode_row(*statement);
      if (!phrase) return std::unexpected(std::move(phrase.error()));
      // Column 3 follows the three columns that decode_row reads from column 0.
      auto updated = integer_column(*statement, 3);
      if (!updated) return std::unexpected(std::move(updated.error()));
      rows.push_back(LearnedPhraseBackupRow{std::move(*phrase), *updated});
    }
  });
}

// Merges a batch in one transaction. The number returned counts the rows that had usable keys,
// including those that only updated a stored phrase or were evicted at the end: 10 rows of which 2
// give no keys return 8.
std::expected<std::uint64_t, UserDataDatabaseError> LearnedPhraseStore::import_merge(
    std::vector<LearnedPhraseImportRow> rows) {
  struct Kept {
    KeyedPhrase keyed;
    std::string roman;
    std::string updated_at;
    std::int64_t learn_count;
  };
  std::vector<Kept> kept;
  for (LearnedPhraseImportRow& row : rows) {
    auto keyed = keyed_phrase(row.hanji, row.roman);
    if (!keyed) continue;
    kept.push_back(
        Kept{std::move(*keyed), std::move(row.roman), std::move(row.updated_at), clamp_count(row.learn_count, 1)});
  }
  return database_.perform([kept = std::move(kept),
                            cap = cap_](Connection& connection) -> std::expected<std::uint64_t, UserDataDatabaseError> {
    return immediate_transaction(connection, [&](Connection& c) -> std::expected<std::uint64_t, UserDataDatabaseError> {
      // Counts are combined by MAX and not added, so importing the same rows twice does not
      // inflate them: stored 3 with imported 5 gives 5, and 5 again the next time. A time that
      // datetime cannot read becomes NULL and falls back to the current time, and a time in the
      // future is cut to the current time.
      const std::string merge = fmt::format(
          "INSERT INTO learned_phrases (roman, hanzi, learn_count, updated_at)\n"
          "VALUES (?, ?, ?, COALESCE(MIN(datetime(?), CURRENT_TIMESTAMP), CURRENT_TIMESTAMP))\n"
          "ON CONFLICT(hanzi, roman) DO UPDATE SET\n"
          "    learn_count = MAX({}, excluded.learn_count),\n"
          "    updated_at = MAX(updated_at, excluded.updated_at)\n"
          "RETURNING id;",
          stored_learn_count());
      const bool unlogged = kept.size() >= change_log::kRowsWrittenUnlogged;
      if (unlogged) {
        // Suspending and resuming use the same transaction as the writes, so the triggers are back
        // in place when it completes.
        if (auto suspended = change_log::suspend(c, kLogTriggers); !suspended) {
          return std::unexpected(std::move(suspended.error()));
        }
      }
      for (const Kept& row : kept) {
        std::int64_t id = 0;
        {
          auto statement = c.prepare(merge);
          if (!statement) return std::unexpected(std::move(statement.error()));
          if (auto bound = statement->bind_all(row.roman, row.keyed.key, row.learn_count, row.updated_at); !bound) {
            return std::unexpected(std::move(bound.error()));
          }
          auto returned = returned_row(*statement);
          if (!returned) return std::unexpected(std::move(returned.error()));
          id = returned->first;
        }
        // Keys are written for phrases already stored as well, unlike in learn_phrase; the ones
        // they already have are ignored.
        if (auto written = write_search_keys(c, id, row.keyed.keys); !written) {
          return std::unexpected(std::move(written.error()));
        }
      }
      // Eviction runs once, after the last row, so imported and stored phrases are ranked
      // together. No id is protected, so an imported phrase with a low count can be deleted again
      // here. It comes before the triggers resume, so a large import's deletions are not logged
      // row by row either.
      if (auto evicted = evict_past_cap(c, cap, std::nullopt); !evicted) {
        return std::unexpected(std::move(evicted.error()));
      }
      if (unlogged) {
        if (auto resumed = change_log::resume(c, kLogTriggers); !resumed) {
          return std::unexpected(std::move(resumed.error()));
        }
      }
      return static_cast<std::uint64_t>(kept.size());
    });
  });
}

// Goes through perform, not write, so the caller learns whether the deletion succeeded.
std::expected<void, UserDataDatabaseError> LearnedPhraseStore::delete_all() {
  return database_.perform([](Connection& connection) { return delete_all_rows(connection); });
}

}  // namespace palvo::userdata::learned_phrases
