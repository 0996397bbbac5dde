/*
 * Keeps a log of changed keys inside a store's SQLite file and answers what was logged after a
 * reader's place. The writer creates tables and triggers with `ensure`, brackets bulk writes with
 * `suspend` and `resume`, and shortens the log with `trim`; a reader takes a place from `head` and
 * hands it to `since`. Both sides meet in the one row of change_log_file, its id and trimmed mark.
 * `ensure` and `trim` open their own transaction, while the other functions run several statements
 * and rely on the caller's.
 */
#include "engine/userdata/change_log.h"

#include <fmt/core.h>
#include <sqlite3.h>

namespace palvo::userdata::change_log {

namespace {

// `key` has no declared type, so a logged value keeps the type the row stored.
constexpr std::string_view kTables =
    "CREATE TABLE IF NOT EXISTS change_log (\n"
    "    seq INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    key,\n"
    "    tag INTEGER NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS change_log_file (\n"
    "    only INTEGER PRIMARY KEY CHECK (only = 1),\n"
    "    file_id BLOB NOT NULL,\n"
    "    trimmed_through INTEGER NOT NULL\n"
    ");";

// The CREATE statement of the trigger as the schema keeps it; empty when there is none.
std::expected<std::string, SqliteError> stored_trigger(Connection& connection, std::string_view name) {
  auto statement = connection.prepare("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ?1;");
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = statement->bind(1, name); !bound) return std::unexpected(std::move(bound.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  // The column type is asked only when a row came back; no trigger and a NULL statement both give
  // the empty string.
  if (!*row || sqlite3_column_type(statement->raw(), 0) != SQLITE_TEXT) return std::string();
  return statement->column_text(0);
}

// The schema keeps a CREATE statement without its final semicolon.
bool same_trigger(std::string_view stored, std::string_view create) {
  // A statement ending in "END;" is compared as "END". The rest must match byte for byte, so even
  // changed spacing counts as another trigger.
  if (create.ends_with(';')) create.remove_suffix(1);
  return stored == create;
}

std::string blob_column(const Statement& statement, int column) {
  // SQLite gives a null pointer for an empty blob. The length is passed along because random bytes
  // may include zeros.
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement.raw(), column));
  const int size = sqlite3_column_bytes(statement.raw(), column);
  return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
}

struct FileRow {
  std::string file_id;
  std::int64_t trimmed_through = 0;
};

std::expected<std::optional<FileRow>, SqliteError> file_row(Connection& reader) {
  auto statement = reader.prepare("SELECT file_id, trimmed_through FROM change_log_file WHERE only = 1;");
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::nullopt;
  return FileRow{blob_column(*statement, 0), statement->column_int64(1)};
}

}  // namespace

// AUTOINCREMENT keeps its counter in sqlite_sequence even when the log is emptied, so numbers go
// on rising. With a counter of 40 the mark becomes 40 and the next entry gets 41.
std::expected<void, SqliteError> restart(Connection& writer) {
  auto last = writer.query_int64("SELECT MAX(seq) FROM sqlite_sequence WHERE name = 'change_log';");
  if (!last) return std::unexpected(std::move(last.error()));
  // Outside a transaction, a failure after this would leave the log empty under its old id.
  if (auto emptied = writer.execute("DELETE FROM change_log;"); !emptied) return emptied;
  auto statement = writer.prepare(
      "INSERT OR REPLACE INTO change_log_file (only, file_id, trimmed_through) VALUES (1, randomblob(16), ?1);");
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = statement->bind(1, *last); !bound) return bound;
  return statement->run();
}

std::expected<void, SqliteError> ensure(Connection& writer, std::span<const TriggerSql> triggers) {
  // The write lock is taken before the triggers are compared, so no other connection can change
  // them or write rows before the restart.
  return immediate_transaction(writer, [&](Connection& c) -> std::expected<void, SqliteError> {
    if (auto made = c.execute(kTables); !made) return made;
    bool unlogged = false;
    for (const TriggerSql& trigger : triggers) {
      auto stored = stored_trigger(c, trigger.name);
      if (!stored) return std::unexpected(std::move(stored.error()));
      // Matching triggers are left alone; making them again at each open would restart the log and
      // cost readers their place.
      if (same_trigger(*stored, trigger.create)) continue;
      if (!stored->empty()) {
        // Trigger names are fixed names of ours, never input.
        if (auto dropped = c.execute(fmt::format("DROP TRIGGER {};", trigger.name)); !dropped) return dropped;
      }
      if (auto made = c.execute(trigger.create); !made) return made;
      unlogged = true;
    }
    auto rows = c.query_int64("SELECT COUNT(*) FROM change_log_file;");
    if (!rows) return std::unexpected(std::move(rows.error()));
    // With all triggers in place and the file row present, id and entries stay, so positions taken
    // earlier remain usable.
    if (unlogged || *rows == 0) return restart(c);
    return {};
  });
}

std::expected<void, SqliteError> suspend(Connection& writer, std::span<const TriggerSql> triggers) {
  for (const TriggerSql& trigger : triggers) {
    // Trigger names are fixed names of ours, never input.
    if (auto dropped = writer.execute(fmt::format("DROP TRIGGER IF EXISTS {};", trigger.name)); !dropped) {
      return dropped;
    }
  }
  return {};
}

std::expected<void, SqliteError> resume(Connection& writer, std::span<const TriggerSql> triggers) {
  // `restart` reads sqlite_sequence, which SQLite creates with the first AUTOINCREMENT table, so
  // the tables come first.
  if (auto made = writer.execute(kTables); !made) return made;
  for (const TriggerSql& trigger : triggers) {
    // A plain CREATE fails on a name still in use, so `suspend` must have dropped the same
    // triggers before.
    if (auto made = writer.execute(trigger.create); !made) return made;
  }
  return restart(writer);
}

std::expected<void, SqliteError> trim(Connection& writer, std::int64_t keep) {
  return immediate_transaction(writer, [&](Connection& c) -> std::expected<void, SqliteError> {
    auto last = c.query_int64("SELECT MAX(seq) FROM change_log;");
    if (!last) return std::unexpected(std::move(last.error()));
    auto trimmed = c.query_int64("SELECT MAX(trimmed_through) FROM change_log_file WHERE only = 1;");
    if (!trimmed) return std::unexpected(std::move(trimmed.error()));
    // With last 5000 and `keep` 1024 the cut is 3976, leaving 3977 to 5000. A reader anchored at
    // 3976 missed nothing, yet reads whole because its entry is gone.
    const std::int64_t cut = *last - keep;
    // The mark must not move back: after a restart at 5000, a last entry of 5010 gives 3986 and
    // nothing happens.
    if (cut <= *trimmed) return {};
    auto dropped = c.prepare("DELETE FROM change_log WHERE seq <= ?1;");
    if (!dropped) return std::unexpected(std::move(dropped.error()));
    if (auto bound = dropped->bind(1, cut); !bound) return bound;
    if (auto ran = dropped->run(); !ran) return ran;
    // The mark moves in the same transaction as the delete, since a reader without an anchor
    // learns of dropped entries only from it.
    auto marked = c.prepare("UPDATE change_log_file SET trimmed_through = ?1 WHERE only = 1;");
    if (!marked) return std::unexpected(std::move(marked.error()));
    if (auto bound = marked->bind(1, cut); !bound) return bound;
    return marked->run();
  });
}

void trim_now_and_then(Connection& writer) {
  struct WritesSinceTrim {
    std::uint32_t writes = 0;
  };
  constexpr std::uint32_t kWritesPerTrim = 256;
  constexpr std::int64_t kEntriesKept = 1024;
  // The counter may wrap without upsetting the rhythm, as 2^32 is a multiple of 256.
  if (++writer.kept<WritesSinceTrim>().writes % kWritesPerTrim == 0) (void)trim(writer, kEntriesKept);
}

std::expected<std::optional<Position>, SqliteError> head(Connection& reader, std::span<const TriggerSql> triggers) {
  // Checked first because preparing a query on a missing table would be an error instead of "no
  // log".
  auto tables = reader.query_int64(
      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name IN ('change_log', 'change_log_file');");
  if (!tables) return std::unexpected(std::move(tables.error()));
  if (*tables != 2) return std::nullopt;
  // A trigger missing or not ours: changes may go unlogged. While the schema stays, so do the triggers.
  for (const TriggerSql& trigger : triggers) {
    auto stored = stored_trigger(reader, trigger.name);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (!same_trigger(*stored, trigger.create)) return std::nullopt;
  }
  auto schema = reader.query_int64("PRAGMA schema_version;");
  if (!schema) return std::unexpected(std::move(schema.error()));
  auto file = file_row(reader);
  if (!file) return std::unexpected(std::move(file.error()));
  if (!*file) return std::nullopt;
  // This stands when the log is empty: seq is the trimmed mark, so `since` begins at the entry
  // after it.
  Position at{std::move((*file)->file_id), *schema, (*file)->trimmed_through, 0, false};
  auto last = reader.prepare("SELECT seq, tag FROM change_log ORDER BY seq DESC LIMIT 1;");
  if (!last) return std::unexpected(std::move(last.error()));
  auto row = last->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (*row) {
    at.seq = last->column_int64(0);
    at.tag = last->column_int64(1);
    at.anchored = true;
  }
  return at;
}

std::expected<std::optional<Changes>, SqliteError> since(Connection& reader, const Position& from,
                                                         std::size_t limit) {
  auto schema = reader.query_int64("PRAGMA schema_version;");
  if (!schema) return std::unexpected(std::move(schema.error()));
  // Any schema change alters this number, so comparing it replaces checking each trigger again.
  if (*schema != from.schema_version) return std::nullopt;
  auto file = file_row(reader);
  if (!file) return std::unexpected(std::move(file.error()));
  if (!*file || (*file)->file_id != from.file_id) return std::nullopt;
  // Without an entry to find again, nothing may have been trimmed since.
  if (!from.anchored && (*file)->trimmed_through != from.seq) return std::nullopt;
  auto statement = reader.prepare("SELECT seq, key, tag FROM change_log WHERE seq >= ?1 ORDER BY seq LIMIT ?2;");
  if (!statement) return std::unexpected(std::move(statement.error()));
  // Two rows beyond `limit` leave room for the anchor and one too many. Anchored at 10 with limit
  // 3, rows 10 to 14 are read, and 14 is the fourth new entry, which gives nothing.
  if (auto bound = statement->bind_all(from.anchored ? from.seq : from.seq + 1,
                                       static_cast<std::int64_t>(limit) + 2);
      !bound) {
    return std::unexpected(std::move(bound.error()));
  }
  Changes changes;
  changes.at = from;
  bool first = true;
  std::size_t entries = 0;
  for (;;) {
    auto row = statement->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) break;
    const std::int64_t seq = statement->column_int64(0);
    const std::int64_t tag = statement->column_int64(2);
    if (first && from.anchored) {
      first = false;
      // The entry last seen must still be there as it was: otherwise the log was trimmed past it or the file is
      // another copy.
      if (seq != from.seq || tag != from.tag) return std::nullopt;
      continue;
    }
    first = false;
    if (++entries > limit) return std::nullopt;
    // No id is of another type.
    if (sqlite3_column_type(statement->raw(), 1) == SQLITE_INTEGER) {
      // A key logged twice appears twice, and the key of a deleted row is listed too; the patch
      // must cope with both.
      changes.integers.push_back(statement->column_int64(1));
    }
    changes.at.seq = seq;
    changes.at.tag = tag;
    changes.at.anchored = true;
  }
  // An unanchored reader with no new entries passes here and gets an empty list with its old
  // position.
  if (first && from.anchored) return std::nullopt;  // the entry last seen is gone
  return changes;
}

std::expected<ReadSnapshot, SqliteError> ReadSnapshot::begin(Connection& reader) {
  // A plain BEGIN takes no snapshot yet; the first read after it does.
  if (auto begun = reader.execute("BEGIN;"); !begun) return std::unexpected(std::move(begun.error()));
  return ReadSnapshot(reader);
}

ReadSnapshot::~ReadSnapshot() {
  // A moved-from object holds null, so the transaction is ended once.
  if (reader_ == nullptr) return;
  if (!reader_->execute("COMMIT;")) (void)reader_->execute("ROLLBACK;");
}

}  // namespace palvo::userdata::change_log
