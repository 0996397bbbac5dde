/*
 * Stores pairs of consecutive words with their readings in one SQLite table, counts how often each
 * pair recurs, and answers which words follow a given one. Opening goes through apply_schema,
 * which brings older layouts up to date in one transaction before the store's methods rely on the
 * table's UNIQUE key. Writes are upserts on that key, so a repeated pair raises its row instead of
 * adding another. Look-ups read the rows of one word, order them in memory and keep the answer in
 * a memo attached to the reading connection, which is dropped as soon as the data version moves.
 */
#include "engine/userdata/association_store.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/phonetics/khinsiann.h"
#include "engine/userdata/read_round.h"

namespace palvo::userdata::association {

namespace {

using capacity::clamp_count;
using capacity::integer_column;
using capacity::run_statement;
using capacity::sql_clamped_count;
using capacity::sql_time_ms;
using capacity::stored_value;
using capacity::StoredValue;
using capacity::text_column;

// The placeholder is the table name, so the live table and the one built beside it during a
// rebuild share one layout. The UNIQUE columns are the conflict target of each upsert below and
// must match them exactly. SQLite treats NULLs as distinct in a UNIQUE constraint, so two rows
// with NULL readings would not conflict.
constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS {} (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    prev_word TEXT NOT NULL,\n"
    "    prev_tl TEXT DEFAULT '',\n"
    "    next_word TEXT NOT NULL,\n"
    "    next_tl TEXT DEFAULT '',\n"
    "    count INTEGER DEFAULT 1,\n"
    "    last_used TIMESTAMP DEFAULT CURRENT_TIMESTAMP,\n"
    "    UNIQUE(prev_word, prev_tl, next_word, next_tl)\n"
    ");";

// SQL for the later of the stored time and the time put in for {0}. SQLite's two-argument MAX
// gives NULL as soon as one side is NULL, so the CASE picks the other side first; the result is
// NULL only when both are.
constexpr std::string_view kLaterUse =
    "CASE WHEN last_used IS NULL THEN {0} WHEN {0} IS NULL THEN last_used ELSE MAX(last_used, {0}) END";

// A reading column that may hold NULL in older files reads as the empty text.
std::expected<std::string, SqliteError> reading_column(const Statement& statement, int column) {
  if (statement.column_is_null(column)) return std::string();
  return text_column(statement, column);
}

// Copies the table into a new one and renames that over the old. The caller must hold a
// transaction, because the old table is dropped on the way, and must have checked that the columns
// other than the readings exist. WHERE true keeps SQLite from parsing ON CONFLICT as a join
// condition, and ORDER BY id makes the lowest id survive: ids 5 and 9 with counts 3 and 4 end as
// id 5 with count 7, unless the cap is lower.
std::expected<void, SqliteError> rebuild_to_v6(Connection& c) {
  auto has_prev = database::has_column(c, "user_association", "prev_tl");
  if (!has_prev) return std::unexpected(std::move(has_prev.error()));
  auto has_next = database::has_column(c, "user_association", "next_tl");
  if (!has_next) return std::unexpected(std::move(has_next.error()));
  // A table without the reading column cannot name it in the SELECT, so the empty literal stands
  // in its place.
  const std::string_view prev = *has_prev ? "COALESCE(prev_tl, '')" : "''";
  const std::string_view next = *has_next ? "COALESCE(next_tl, '')" : "''";
  if (auto made = c.execute(fmt::format(kCreateTable, "user_association_new")); !made) return made;
  // Readings that were NULL become '', so rows the old table kept apart can meet under the new UNIQUE: they are
  // merged into the first of them instead of failing every later open.
  return c.execute(
      fmt::format("INSERT INTO user_association_new\n"
                  "    (id, prev_word, prev_tl, next_word, next_tl, count, last_used)\n"
                  "SELECT id, prev_word, {0}, next_word, {1}, count, last_used\n"
                  "FROM user_association WHERE true ORDER BY id\n"
                  "ON CONFLICT(prev_word, prev_tl, next_word, next_tl) DO UPDATE SET\n"
                  "    count = MIN({2} + {3}, {4}),\n"
                  "    last_used = {5};\n"
                  "DROP TABLE user_association;\n"
                  "ALTER TABLE user_association_new RENAME TO user_association;",
                  prev, next, sql_clamped_count("count"), sql_clamped_count("excluded.count"),
                  capacity::MAX_LEARN_COUNT, fmt::format(kLaterUse, "excluded.last_used")));
}

// A row whose words may need folding. Readings and time stay as raw stored values, so a NULL can
// be bound back as NULL when the matching row is searched for.
struct DirtyAssociationRow {
  std::int64_t id = 0;
  std::string prev_word;
  std::string next_word;
  capacity::StoredValue prev_tl;
  capacity::StoredValue next_tl;
  capacity::StoredValue last_used;
  std::int64_t count = 0;
};

// Rewrites words holding "--" to their learning key and merges rows that become equal. All
// candidates are read before the first change, so the updates do not disturb a running SELECT. It
// relies on the caller's transaction: between the fold and the delete a count is present in two
// rows.
std::expected<void, SqliteError> migrate_khinsiann_hanji(Connection& c) {
  auto rows = capacity::select_rows(
      c,
      "SELECT id, prev_word, prev_tl, next_word, next_tl, count, last_used\n"
      "FROM user_association\n"
      "WHERE prev_word LIKE '%--%' OR next_word LIKE '%--%'\n"
      "ORDER BY id ASC;",
      [](const Statement& select) -> std::expected<DirtyAssociationRow, SqliteError> {
        DirtyAssociationRow row;
        row.id = select.column_int64(0);
        auto prev = text_column(select, 1);
        if (!prev) return std::unexpected(std::move(prev.error()));
        auto next = text_column(select, 3);
        if (!next) return std::unexpected(std::move(next.error()));
        auto count = integer_column(select, 5);
        if (!count) return std::unexpected(std::move(count.error()));
        row.prev_word = std::move(*prev);
        row.next_word = std::move(*next);
        row.prev_tl = capacity::stored_value(select, 2);
        row.next_tl = capacity::stored_value(select, 4);
        row.last_used = capacity::stored_value(select, 6);
        row.count = clamp_count(*count);
        return row;
      });
  if (!rows) return std::unexpected(std::move(rows.error()));
  // Adds a row's count and time to the row already holding the folded words. The readings are
  // compared with IS because = is never true for NULL, which would leave the count unadded before
  // the row is deleted.
  const std::string fold = fmt::format(
      "UPDATE user_association\n"
      "SET count = MIN({} + ?1, {}),\n"
      "    last_used = {}\n"
      "WHERE prev_word = ?3 AND prev_tl IS ?4 AND next_word = ?5 AND next_tl IS ?6;",
      sql_clamped_count("count"), capacity::MAX_LEARN_COUNT, fmt::format(kLaterUse, "?2"));
  for (const DirtyAssociationRow& row : *rows) {
    const std::string prev = phonetics::khinsiann::learning_hanji_key(row.prev_word).to_string();
    const std::string next = phonetics::khinsiann::learning_hanji_key(row.next_word).to_string();
    if (prev == row.prev_word && next == row.next_word) continue;
    // OR IGNORE turns a clash with the UNIQUE key into no change instead of an error, which tells
    // a plain rename from a needed merge.
    if (auto renamed = run_statement(c,
                                     "UPDATE OR IGNORE user_association SET prev_word = ?1, next_word = ?2 WHERE "
                                     "id = ?3;",
                                     prev, next, row.id);
        !renamed) {
      return renamed;
    }
    // Has to be read directly after the UPDATE, since any later change on the connection replaces
    // the number. Zero means another row already has the new key: with counts 2 and 3, the steps
    // below leave that row at 5, within the cap, and delete this one.
    if (c.changes() > 0) continue;
    if (auto folded = run_statement(c, fold, row.count, row.last_used, prev, row.prev_tl, next, row.next_tl); !folded) {
      return folded;
    }
    if (auto deleted = run_statement(c, "DELETE FROM user_association WHERE id = ?1;", row.id); !deleted) {
      return deleted;
    }
  }
  return {};
}

// A new pair starts at 1 and a known one gains 1. The stored count is clamped before the addition
// and the sum limited again, so a row at the cap stays there. The four placeholders take previous
// word, its reading, next word, its reading, in that order.
std::string record_statement() {
  return fmt::format(
      "INSERT INTO user_association\n"
      "    (prev_word, prev_tl, next_word, next_tl, count, last_used)\n"
      "VALUES (?, ?, ?, ?, 1, CURRENT_TIMESTAMP)\n"
      "ON CONFLICT(prev_word, prev_tl, next_word, next_tl) DO UPDATE SET\n"
      "    count = MIN({} + 1, {}),\n"
      "    last_used = CURRENT_TIMESTAMP;",
      sql_clamped_count("count"), capacity::MAX_LEARN_COUNT);
}

}  // namespace

// Can be run on a file that is already current, since each statement tolerates what exists. It
// opens no transaction of its own. The index leads with prev_word, which lets the follower look-up
// search by the word alone.
std::expected<void, SqliteError> create_current(Connection& connection) {
  if (auto made = connection.execute(fmt::format(kCreateTable, "user_association")); !made) return made;
  if (auto indexed = connection.execute("DROP INDEX IF EXISTS idx_user_prev;\n"
                                        "CREATE INDEX IF NOT EXISTS idx_user_prev_word_tl\n"
                                        "    ON user_association(prev_word, prev_tl);");
      !indexed) {
    return indexed;
  }
  // Stamped last, so a failure in the table or index step leaves the earlier version number in
  // place.
  return database::set_user_version(connection, kSchemaVersion);
}

// Files at version 7 or above take the short path and only have table and index ensured; lower
// ones, including a new file at 0, go through the migration.
std::expected<void, UserDataDatabaseError> apply_schema(Connection& connection) {
  auto version = database::user_version(connection);
  if (!version) return std::unexpected(std::move(version.error()));
  if (*version > 6) {
    if (auto made = create_current(connection); !made) return std::unexpected(std::move(made.error()));
    return {};
  }
  auto migrated = immediate_transaction(connection, [](Connection& c) -> std::expected<void, SqliteError> {
    // The version is read again under the write lock, because another connection may have migrated
    // the file since the first read; the steps below go by this number alone.
    auto w = database::user_version(c);
    if (!w) return std::unexpected(std::move(w.error()));
    if (*w < 6) {
      auto exists = database::table_exists(c, "user_association");
      if (!exists) return std::unexpected(std::move(exists.error()));
      if (*exists) {
        // Decides between rebuilding and discarding. A version 2 table is dropped whatever its
        // columns, and so is one lacking any column listed here. The reading columns are not in
        // the list because the rebuild can fill them in.
        bool complete = *w != 2;
        for (std::string_view column : {"id", "prev_word", "next_word", "count", "last_used"}) {
          if (!complete) break;
          auto has = database::has_column(c, "user_association", column);
          if (!has) return std::unexpected(std::move(has.error()));
          complete = *has;
        }
        if (complete) {
          if (auto rebuilt = rebuild_to_v6(c); !rebuilt) return rebuilt;
        } else if (auto dropped = c.execute("DROP TABLE user_association;"); !dropped) {
          return dropped;
        }
      }
    }
    // Needed before the fold, whose SELECT would fail if the table was just dropped or never
    // existed.
    if (auto made = c.execute(fmt::format(kCreateTable, "user_association")); !made) return made;
    // A version 6 file skips the rebuild above but is still folded; a version 5 file gets both, in
    // that order, so the fold finds the UNIQUE key it depends on.
    if (*w < 7) {
      if (auto folded = migrate_khinsiann_hanji(c); !folded) return folded;
    }
    return create_current(c);
  });
  if (!migrated) return std::unexpected(std::move(migrated.error()));
  (void)connection.execute("PRAGMA optimize;");
  return {};
}

std::expected<void, UserDataDatabaseError> delete_all_rows(Connection& connection) {
  return stores::empty_tables(connection, {"user_association"});
}

namespace {

// The followers the typing path asked lately, until the file changes: every listing asks for those of the word
// before it, which stays the same for many keys.
constexpr std::size_t kFollowersKept = 256;
struct FollowersMemo {
  // The rest of the memo holds only for this version; rows_following empties it when the number
  // differs.
  std::int64_t data_version = -1;
  read_round::VersionCheck version_check;
  std::optional<bool> table_empty;  // known at `data_version`: a new user's table answers without a look-up
  // Keyed by folded word, reading and limit together; holds at most kFollowersKept answers.
  std::unordered_map<std::string, std::vector<FollowingRow>> rows;
};

// SQLite's order of two stored values under the BINARY collation: NULL, then numbers by value (an integer and a
// real compared exactly), then texts, then blobs, each bytewise.
int compare_stored(const StoredValue& a, const StoredValue& b) {
  // Works on the position of each alternative in StoredValue: NULL, integer, real, text, then
  // blob. Reordering that variant would silently change the sort.
  const auto rank = [](const StoredValue& v) {
    switch (v.index()) {
      case 0: return 0;
      case 1:
      case 2: return 1;
      case 3: return 2;
      default: return 3;
    }
  };
  const int ra = rank(a);
  const int rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  const auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (ra) {
    case 1: {
      if (a.index() == 1 && b.index() == 1) return order(std::get<1>(a), std::get<1>(b));
      // An 80-bit long double holds every 64-bit integer and every double exactly.
      const auto number = [](const StoredValue& v) {
        return v.index() == 1 ? static_cast<long double>(std::get<1>(v)) : static_cast<long double>(std::get<2>(v));
      };
      return order(number(a), number(b));
    }
    case 2: {
      // std::string compares bytes as unsigned, so UTF-8 lead bytes sort after ASCII, as under
      // BINARY.
      const int c = std::get<3>(a).compare(std::get<3>(b));
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case 3: return order(std::get<4>(a), std::get<4>(b));
    default: return 0;
  }
}

// One stored follower: what orders it, and its row as the look-up answers it (or why it cannot be read).
struct Follower {
  int tier = 2;  // 0 this reading, 1 none, 2 any other
  StoredValue count;
  StoredValue last_used;
  std::int64_t id = 0;
  // Its last_used_ms stays 0 until the row is known to be among those answered.
  std::expected<FollowingRow, SqliteError> row;
};

// The followers of `key` in the look-up's order (this reading, then none, then any other; within each higher
// count, later use, lower id), at most `limit`. The word's rows come through its index and are ordered here:
// SQLite's ORDER BY over them built a temporary b-tree on every call (tens to hundreds of microseconds on the
// first key after a word, even for a word without followers) and turned every stored time of the word into
// milliseconds. Only the answered rows' times are turned, by the same expression over the stored value. A row
// that does not decode fails the look-up only when it is among those answered, as when the statement stepped up
// to the limit.
std::expected<std::vector<FollowingRow>, SqliteError> followers_in_order(Connection& reader, std::string_view key,
                                                                        std::string_view prev_tl,
                                                                        std::int64_t limit) {
  auto statement = reader.prepare(
      "SELECT next_word, next_tl, count, prev_tl, last_used, id\n"
      "FROM user_association\n"
      "WHERE prev_word = ?1;");
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = statement->bind_all(key); !bound) return std::unexpected(std::move(bound.error()));
  std::vector<Follower> found;
  for (;;) {
    auto step = statement->step();
    if (!step) return std::unexpected(std::move(step.error()));
    if (!*step) break;
    Follower follower{};
    const StoredValue tl = stored_value(*statement, 3);
    // A reading that is not text, NULL included, keeps tier 2. When the asked reading is itself
    // empty, rows with an empty reading get tier 0 and tier 1 does not occur.
    if (const auto* text = std::get_if<std::string>(&tl)) follower.tier = *text == prev_tl ? 0 : (text->empty() ? 1 : 2);
    // The raw count is kept for ordering, while the row carries the clamped one, so two counts
    // above the cap still sort by their stored size.
    follower.count = stored_value(*statement, 2);
    follower.last_used = stored_value(*statement, 4);
    follower.id = statement->column_int64(5);
    // Decoding happens now, since the statement's columns are gone after the next step. The lambda
    // catches a failure in the row itself, so a bad row beyond the limit does no harm.
    follower.row = [&]() -> std::expected<FollowingRow, SqliteError> {
      auto next_word = text_column(*statement, 0);
      if (!next_word) return std::unexpected(std::move(next_word.error()));
      auto next_tl = reading_column(*statement, 1);
      if (!next_tl) return std::unexpected(std::move(next_tl.error()));
      auto count = integer_column(*statement, 2);
      if (!count) return std::unexpected(std::move(count.error()));
      return FollowingRow{std::move(*next_word), std::move(*next_tl), clamp_count(*count), 0};
    }();
    found.push_back(std::move(follower));
  }
  // NULL compares lowest, so with the descending order rows without a time come after those with
  // one. The id settles remaining ties, which makes the result repeatable although partial_sort is
  // not stable.
  const auto before = [](const Follower& a, const Follower& b) {
    if (a.tier != b.tier) return a.tier < b.tier;
    if (const int c = compare_stored(a.count, b.count); c != 0) return c > 0;
    if (const int c = compare_stored(a.last_used, b.last_used); c != 0) return c > 0;
    return a.id < b.id;
  };
  // Limit 2 with 50 rows keeps 2, limit 5 with 3 rows keeps 3. The limit must not be negative, as
  // the cast would make it huge; rows_following ensures that.
  const std::size_t kept = static_cast<std::size_t>(std::min<std::int64_t>(limit, static_cast<std::int64_t>(found.size())));
  // Past the first `kept` elements the order is unspecified, and nothing below reads them.
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept), found.end(), before);
  std::vector<FollowingRow> rows;
  rows.reserve(kept);
  const std::string time_sql = fmt::format("SELECT {};", sql_time_ms("?1"));
  for (std::size_t i = 0; i < kept; ++i) {
    if (!found[i].row) return std::unexpected(std::move(found[i].row.error()));
    auto time = reader.prepare(time_sql);
    if (!time) return std::unexpected(std::move(time.error()));
    if (auto bound = capacity::bind_stored_value(*time, 1, found[i].last_used); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    auto stepped = time->step();
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    // A SELECT without FROM yields one row, so getting none is reported as an error.
    if (!*stepped) return std::unexpected(SqliteError{SQLITE_ERROR, "no time"});
    auto last_used = integer_column(*time, 0);
    if (!last_used) return std::unexpected(std::move(last_used.error()));
    found[i].row->last_used_ms = *last_used;
    rows.push_back(std::move(*found[i].row));
  }
  return rows;
}

}  // namespace

std::optional<std::vector<FollowingRow>> UserAssociationStore::rows_following(std::string_view prev_word,
                                                                              std::string_view prev_tl,
                                                                              std::uint64_t limit) {
  // The asked word goes through the same key function as the migrated rows, so both forms meet.
  const std::string key = phonetics::khinsiann::learning_hanji_key(prev_word).to_string();
  // A plain cast would turn the largest unsigned limit into -1; capping it first keeps the value
  // non-negative.
  const auto bound_limit = static_cast<std::int64_t>(
      std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  return database_.read([&](Connection& reader) -> std::expected<std::vector<FollowingRow>, SqliteError> {
    auto& memo = reader.kept<FollowersMemo>();
    auto version = read_round::data_version(reader, memo.version_check);
    if (!version) return std::unexpected(std::move(version.error()));
    // Any change of version drops all answers, not just those of the words written, and must be
    // handled before the memo is consulted.
    if (*version != memo.data_version) {
      memo.rows.clear();
      memo.table_empty.reset();
      memo.data_version = *version;
    }
    if (!memo.table_empty) {
      auto any = reader.query_int64("SELECT EXISTS (SELECT 1 FROM user_association);");
      if (!any) return std::unexpected(std::move(any.error()));
      memo.table_empty = *any == 0;
    }
    if (*memo.table_empty || bound_limit == 0) return std::vector<FollowingRow>{};
    // The limit is part of the key because answers are stored already cut to it. The separator
    // keeps word "ab" with reading "c" apart from "a" with "bc".
    std::string asked = fmt::format("{}\x1F{}\x1F{}", key, prev_tl, bound_limit);
    if (const auto known = memo.rows.find(asked); known != memo.rows.end()) return known->second;
    auto rows = followers_in_order(reader, key, prev_tl, bound_limit);
    if (!rows) return std::unexpected(std::move(rows.error()));
    // A full memo is emptied whole instead of evicting single entries. Empty answers are stored
    // too, so a word without followers is searched for once per version.
    if (memo.rows.size() >= kFollowersKept) memo.rows.clear();
    memo.rows.emplace(std::move(asked), *rows);
    return std::move(*rows);
  });
}

// Cleans the pairs on the calling side and hands the rest to one write job. A pair is left out
// when either word is empty after stripping, and if none remains no job is queued.
void UserAssociationStore::record(std::vector<AssociationPair> pairs) {
  std::vector<AssociationPair> kept;
  kept.reserve(pairs.size());
  for (AssociationPair& pair : pairs) {
    pair.prev_word = phonetics::khinsiann::strip_khinsiann_hanji(pair.prev_word);
    pair.next_word = phonetics::khinsiann::strip_khinsiann_hanji(pair.next_word);
    if (pair.prev_word.empty() || pair.next_word.empty()) continue;
    kept.push_back(std::move(pair));
  }
  if (kept.empty()) return;
  std::optional<capacity::CapacityCheck> due;
  // The decision uses the number of pairs kept, not the number passed in, and the check travels by
  // value into the job.
  if (capacity_.should_enforce(kept.size())) due = capacity_.check();
  database_.write([kept = std::move(kept), due](Connection& connection) -> std::expected<void, SqliteError> {
    return immediate_transaction(connection, [&](Connection& c) -> std::expected<void, SqliteError> {
      const std::string upsert = record_statement();
      for (const AssociationPair& pair : kept) {
        if (auto done = run_statement(c, upsert, pair.prev_word, pair.prev_tl, pair.next_word, pair.next_tl); !done) {
          return done;
        }
      }
      // Enforcing the cap inside the same transaction means the new rows and the trimming commit
      // or roll back together.
      if (due) return capacity::enforce(c, *due);
      return {};
    });
  });
}

// Lists the whole table, sorted by the stored count before clamping. Unlike the follower look-up,
// one row that cannot be decoded fails the entire list.
std::optional<std::vector<AssociationRow>> UserAssociationStore::all_rows() {
  return database_.read([](Connection& reader) -> std::expected<std::vector<AssociationRow>, SqliteError> {
    auto statement =
        reader.prepare(fmt::format("SELECT prev_word, prev_tl, next_word, next_tl, count, {} FROM user_association\n"
                                   "ORDER BY count DESC, last_used DESC, prev_word ASC, next_word ASC;",
                                   sql_time_ms("last_used")));
    if (!statement) return std::unexpected(std::move(statement.error()));
    std::vector<AssociationRow> rows;
    for (;;) {
      auto step = statement->step();
      if (!step) return std::unexpected(std::move(step.error()));
      if (!*step) return rows;
      auto prev_word = text_column(*statement, 0);
      if (!prev_word) return std::unexpected(std::move(prev_word.error()));
      auto prev_tl = reading_column(*statement, 1);
      if (!prev_tl) return std::unexpected(std::move(prev_tl.error()));
      auto next_word = text_column(*statement, 2);
      if (!next_word) return std::unexpected(std::move(next_word.error()));
      auto next_tl = reading_column(*statement, 3);
      if (!next_tl) return std::unexpected(std::move(next_tl.error()));
      auto count = integer_column(*statement, 4);
      if (!count) return std::unexpected(std::move(count.error()));
      auto last_used = integer_column(*statement, 5);
      if (!last_used) return std::unexpected(std::move(last_used.error()));
      rows.push_back(AssociationRow{
          AssociationPair{std::move(*prev_word), std::move(*prev_tl), std::move(*next_word), std::move(*next_tl)},
          clamp_count(*count), *last_used});
    }
  });
}

std::expected<std::uint64_t, UserDataDatabaseError> UserAssociationStore::import_merge(
    std::vector<AssociationImportRow> rows) {
  // An existing pair keeps the larger count instead of the sum, so importing a backup twice does
  // not inflate it: stored 5 and imported 3 give 5. An empty or unreadable time makes datetime()
  // NULL and falls back to now, and a future time is cut to now. The inner COALESCE is there
  // because MAX with a NULL stored time would be NULL.
  std::string merge = fmt::format(
      "INSERT INTO user_association\n"
      "    (prev_word, prev_tl, next_word, next_tl, count, last_used)\n"
      "VALUES (?, ?, ?, ?, ?, COALESCE(MIN(datetime(?), CURRENT_TIMESTAMP), CURRENT_TIMESTAMP))\n"
      "ON CONFLICT(prev_word, prev_tl, next_word, next_tl) DO UPDATE SET\n"
      "    count = MAX({}, excluded.count),\n"
      "    last_used = MAX(COALESCE(last_used, excluded.last_used), excluded.last_used);",
      sql_clamped_count("count"));
  return capacity::import_within_cap(
      database_, capacity_.check(), std::move(rows),
      [merge = std::move(merge)](Connection& c, const AssociationImportRow& row) -> std::expected<bool, SqliteError> {
        const std::string prev = phonetics::khinsiann::strip_khinsiann_hanji(row.pair.prev_word);
        const std::string next = phonetics::khinsiann::strip_khinsiann_hanji(row.pair.next_word);
        // False reports that nothing was stored for this row; the import goes on without an error.
        if (prev.empty() || next.empty()) return false;
        // Clamping before the bind keeps excluded.count in range, so the MAX in the statement
        // cannot exceed the cap either.
        auto done = run_statement(c, merge, prev, row.pair.prev_tl, next, row.pair.next_tl, clamp_count(row.count),
                                  row.last_used);
        if (!done) return std::unexpected(std::move(done.error()));
        return true;
      });
}

// Unlike record, it hands the outcome back to the caller.
std::expected<void, UserDataDatabaseError> UserAssociationStore::delete_all() {
  return database_.perform([](Connection& connection) { return delete_all_rows(connection); });
}

}  // namespace palvo::userdata::association
