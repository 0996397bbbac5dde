/*
 * Keeps the user's custom entries in SQLite, each as one row in custom_dictionary plus its derived
 * rows in custom_search_key, and serves them to the custom-entry page and to typing look-ups. A
 * save or import normalises the row and derives its keys first, then writes both tables inside one
 * immediate transaction, because the schema itself does not tie them together. The page's lists
 * and counts run SQL through `perform`, while look-ups by key go through `read` and the view that
 * `current_view` returns for the reader connection. The request functions at the end turn store
 * results into protocol replies: a refused save is a normal reply with a code, a database error is
 * a PageFailure.
 */
#include "engine/userdata/custom_dictionary.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/core.h>

#include "engine/common/log.h"
#include "engine/phonetics/display.h"
#include "engine/userdata/custom_view.h"

namespace palvo::userdata {

namespace {

using custom_dictionary::kCategory;
using database::UserDataDatabaseError;

// No foreign key links custom_search_key.entry_id to custom_dictionary.id, so code that deletes an
// entry must delete its keys as well. IF NOT EXISTS lets the batch run again on an existing file,
// but it also leaves an older table's extra columns in place; `apply_schema` removes those
// afterwards.
constexpr std::string_view kSchemaBatch =
    "CREATE TABLE IF NOT EXISTS custom_dictionary (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    roman TEXT NOT NULL,\n"
    "    hanzi TEXT NOT NULL,\n"
    "    created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,\n"
    "    updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_custom_roman ON custom_dictionary(roman);\n"
    "CREATE TABLE IF NOT EXISTS custom_search_key (\n"
    "    entry_id TEXT NOT NULL,\n"
    "    family   TEXT NOT NULL,\n"
    "    form     TEXT NOT NULL,\n"
    "    key      TEXT NOT NULL\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_csk_lookup ON custom_search_key(family, form, key);\n"
    "CREATE INDEX IF NOT EXISTS idx_csk_entry ON custom_search_key(entry_id);";

// datetime(?) gives NULL for a time SQLite cannot parse, MIN then gives NULL too, and COALESCE
// falls back to the current time. MIN also caps times in the future: a time one hour ahead is
// stored as now, so it cannot hold the top of the newest-first list. On a conflict created_at is
// missing from the SET list, so a replaced entry keeps its first creation time.
constexpr std::string_view kWriteRow =
    "INSERT INTO custom_dictionary (id, roman, hanzi, created_at, updated_at)\n"
    "VALUES (?, ?, ?, COALESCE(MIN(datetime(?), CURRENT_TIMESTAMP), CURRENT_TIMESTAMP), "
    "COALESCE(MIN(datetime(?), CURRENT_TIMESTAMP), CURRENT_TIMESTAMP))\n"
    "ON CONFLICT(id) DO UPDATE SET\n"
    "    roman = excluded.roman,\n"
    "    hanzi = excluded.hanzi,\n"
    "    updated_at = excluded.updated_at;";

// `decode_row` reads these five columns by position, so their order must change in both places
// together. The text ends in a line feed so that a WHERE or ORDER BY clause can be appended
// directly.
constexpr std::string_view kSelectColumns = "SELECT id, roman, hanzi, created_at, updated_at\nFROM custom_dictionary\n";
// The first placeholder is the pattern for roman, the second the one for hanzi. ESCAPE makes the
// backslash the escape character, so a literal percent sign or underscore in a pattern has to be
// written with a backslash before it.
constexpr std::string_view kFilterClause = "WHERE roman LIKE ? ESCAPE '\\' OR hanzi LIKE ? ESCAPE '\\'";

template <class T>
using Result = CustomDictionaryStore::Result<T>;

// Used for the mismatch message of `decode_row`; SQLITE_NULL has no case of its own and falls to
// the default.
std::string_view type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// Runs `statement` to the end and decodes each row; undecodable rows are counted in a log line and left out,
// so one damaged entry never hides the others.
std::expected<std::vector<CustomDictionaryRow>, SqliteError> collect_rows(Statement& statement) {
  std::vector<CustomDictionaryRow> rows;
  std::uint64_t skipped = 0;
  while (true) {
    auto more = statement.step();
    // A failing step is different from an undecodable row: it discards the rows gathered so far
    // and ends the whole read with the error.
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto decoded = custom_dictionary::decode_row(statement);
    if (!decoded) {
      ++skipped;
      log::debug(kCategory, "custom_dictionary.row_unreadable error={}", decoded.error().message);
      continue;
    }
    rows.push_back(std::move(*decoded));
  }
  // One warning per read, with the details of each row at debug level. The SQL counts still
  // include such rows, so a list can be shorter than its reported total.
  if (skipped > 0) log::warn(kCategory, "custom_dictionary.rows_skipped count={}", skipped);
  return rows;
}

// Brings a reading to one lower-case display form, so that two spellings can be compared as plain
// strings. `add_unless_stored` uses the result for the comparison alone; the reading is saved as
// `stored_row` gave it.
std::string comparable_reading(std::string_view roman) {
  return phonetics::display_rewrite::rewrite_display(roman, /*to_poj=*/false, /*tl_input=*/true,
                                                     /*lowercase=*/true);
}

// Inside a write transaction: room for one more entry, or Full.
std::expected<void, CustomDictionaryError> ensure_room(Connection& c, std::uint64_t max_entries) {
  // The count must be taken in the same transaction as the insert that follows, or another writer
  // could fill the last place in between. With a limit of 3, a count of 2 passes and a count of 3
  // is Full; `>=` also covers a file that already holds more than the limit.
  auto count = custom_dictionary::entry_count(c);
  if (!count) return std::unexpected(std::move(count.error()));
  if (*count >= max_entries) return std::unexpected(CustomDictionaryError::full(max_entries));
  return {};
}

// How a save meets the file: it leaves the file as it is, replaces the entry stored under its id, or adds a new
// entry, which needs room.
enum class Admission { keep_file, replace, add };

// Saves `stored` with its keys in one transaction, as `admit(c, stored)` decides; a reading without keys is refused.
template <class Admit>
Result<void> save_entry(database::UserDataDatabase& database, CustomDictionaryRow stored,
                        std::optional<std::vector<CustomSearchKey>> keys, std::uint64_t max, Admit admit) {
  // Checked before the database is touched. An entry without keys would be stored but no look-up
  // by key could find it.
  if (!keys) return std::unexpected(CustomDictionaryError::unsearchable(stored.roman));
  // The closure takes over the row, the keys and `admit`, so it does not depend on the caller's
  // arguments.
  return database.perform([stored = std::move(stored), keys = std::move(*keys), max,
                           admit = std::move(admit)](Connection& connection) -> Result<void> {
    return immediate_transaction(connection, [&](Connection& c) -> Result<void> {
      // The decision, the room check and the write share one transaction, so what `admit` saw in
      // the file still holds when the row is written.
      auto admission = admit(c, stored);
      if (!admission) return std::unexpected(std::move(admission.error()));
      // Reported as success with nothing written; the caller cannot tell this from a real save.
      if (*admission == Admission::keep_file) return {};
      // Replacing an entry skips the room check because it does not raise the count, so entries
      // can still be edited when the dictionary is full.
      if (*admission == Admission::add) {
        if (auto room = ensure_room(c, max); !room) return room;
      }
      if (auto written = custom_dictionary::write_row(c, stored, keys); !written) {
        return std::unexpected(std::move(written.error()));
      }
      return {};
    });
  });
}

}  // namespace

// ---- error ----

CustomDictionaryError::CustomDictionaryError(UserDataDatabaseError error)
    : kind(Kind::Database), database(std::move(error)) {
  // Read from the member, since the parameter `error` has already been moved from.
  text = database.text;
}

// Lets the SqliteError of a connection-level function be returned directly as the error of a
// `Result`; it takes the same path as a database error and gets its kind and text there.
CustomDictionaryError::CustomDictionaryError(SqliteError error)
    : CustomDictionaryError(UserDataDatabaseError(std::move(error))) {}

// Starts from a default database error because the constructors set Kind::Database; the kind and
// text must therefore be assigned afterwards. For this and the two factories below, the `database`
// member carries no information.
CustomDictionaryError CustomDictionaryError::full(std::uint64_t max_entries) {
  CustomDictionaryError error{UserDataDatabaseError()};
  error.kind = Kind::Full;
  error.max_entries = max_entries;
  error.text = fmt::format("custom dictionary is full (max {} entries)", max_entries);
  return error;
}

CustomDictionaryError CustomDictionaryError::too_long() {
  CustomDictionaryError error{UserDataDatabaseError()};
  error.kind = Kind::TooLong;
  error.text = fmt::format("an entry's romanization and Hanji are at most {} characters each",
                           custom_dictionary::kMaxEntryChars);
  return error;
}

// Keeps the reading in `roman` besides the text, so a caller can name the offending entry without
// parsing the message.
CustomDictionaryError CustomDictionaryError::unsearchable(std::string_view roman) {
  CustomDictionaryError error{UserDataDatabaseError()};
  error.kind = Kind::Unsearchable;
  error.roman = std::string(roman);
  error.text = fmt::format("could not derive search keys for {}", roman);
  return error;
}

// ---- connection-level pieces ----

namespace custom_dictionary {

database::StoreSchema store_schema() { return database::StoreSchema{apply_schema, kKnownVersion, false}; }

// Builds a new store object on each call; the stores made this way share the one database held by
// `stores` and use the same key deriver and entry limit.
CustomDictionaryStore store_of(const stores::UserDataStores& stores) {
  return CustomDictionaryStore(stores.custom_dictionary, derive_search_keys, CustomDictionaryStore::kMaxEntries);
}

void finish_takeover(const stores::UserDataStores& stores) { store_of(stores).finish_takeover(); }

// Creates the tables where they are absent, then brings a file that still has the origin or
// learn_count column to the current layout. It can run repeatedly: once both columns are gone it
// returns before opening a transaction.
std::expected<void, UserDataDatabaseError> apply_schema(Connection& connection) {
  if (auto created = connection.execute(kSchemaBatch); !created) return std::unexpected(std::move(created.error()));
  auto has_origin = database::has_column(connection, "custom_dictionary", "origin");
  if (!has_origin) return std::unexpected(std::move(has_origin.error()));
  // Either column alone is enough to start the clean-up, so learn_count is looked up when origin
  // is already gone.
  if (!*has_origin) {
    auto has_learn_count = database::has_column(connection, "custom_dictionary", "learn_count");
    if (!has_learn_count) return std::unexpected(std::move(has_learn_count.error()));
    if (!*has_learn_count) return {};
  }
  // The layout that also held learned phrases (origin 1): those rows leave, the extra columns go.
  return immediate_transaction(connection, [](Connection& c) -> std::expected<void, UserDataDatabaseError> {
    // SQLite refuses to drop a column that an index still uses, so the index goes before the ALTER
    // TABLE statements.
    if (auto dropped = c.execute("DROP INDEX IF EXISTS idx_custom_learned_pair;"); !dropped) {
      return std::unexpected(std::move(dropped.error()));
    }
    // Asked again inside the transaction, because the checks above ran before it began and another
    // connection may have changed the table since. Dropping a column that no longer exists would
    // fail.
    auto origin = database::has_column(c, "custom_dictionary", "origin");
    if (!origin) return std::unexpected(std::move(origin.error()));
    if (*origin) {
      // The order matters. The keys go first because the subquery finds their owners through
      // custom_dictionary; with the rows already deleted it would match nothing and leave the keys
      // behind. The column goes last because both deletes read it.
      auto done = c.execute(
          "DELETE FROM custom_search_key WHERE entry_id IN (SELECT id FROM custom_dictionary WHERE origin = 1);\n"
          "DELETE FROM custom_dictionary WHERE origin = 1;\n"
          "ALTER TABLE custom_dictionary DROP COLUMN origin;");
      if (!done) return std::unexpected(std::move(done.error()));
    }
    // Handled apart from origin, so a file that has just one of the two columns is converted as
    // well.
    auto learn_count = database::has_column(c, "custom_dictionary", "learn_count");
    if (!learn_count) return std::unexpected(std::move(learn_count.error()));
    if (*learn_count) {
      if (auto done = c.execute("ALTER TABLE custom_dictionary DROP COLUMN learn_count;"); !done) {
        return std::unexpected(std::move(done.error()));
      }
    }
    return {};
  });
}

// Inserts or updates the row, then replaces its keys. It opens no transaction itself, so the
// caller must hold one; otherwise a failure between the two steps would leave a row with missing
// or outdated keys.
std::expected<void, SqliteError> write_row(Connection& connection, const CustomDictionaryRow& row,
                                           const std::vector<CustomSearchKey>& keys) {
  auto statement = connection.prepare(kWriteRow);
  if (!statement) return std::unexpected(std::move(statement.error()));
  // The times are bound as given; kWriteRow turns them into SQLite's own format and caps them.
  if (auto bound = statement->bind_all(row.id, row.roman, row.hanzi, row.created_at, row.updated_at); !bound) {
    return bound;
  }
  if (auto done = statement->run(); !done) return done;
  return replace_search_keys(connection, row.id, keys);
}

// Finding no keys for the id is not an error, which lets `replace_search_keys` call this for a new
// entry too.
std::expected<void, SqliteError> delete_search_keys(Connection& connection, std::string_view entry_id) {
  auto statement = connection.prepare("DELETE FROM custom_search_key WHERE entry_id = ?;");
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = statement->bind(1, entry_id); !bound) return bound;
  return statement->run();
}

std::expected<void, SqliteError> replace_search_keys(Connection& connection, std::string_view entry_id,
                                                     const std::vector<CustomSearchKey>& keys) {
  // The old keys must go first: after an edit of the reading, leftover keys would still find the
  // entry under its former spelling. An empty `keys` therefore leaves the entry with none.
  if (auto deleted = delete_search_keys(connection, entry_id); !deleted) return deleted;
  for (const CustomSearchKey& key : keys) {
    auto statement =
        connection.prepare("INSERT INTO custom_search_key (entry_id, family, form, key)\nVALUES (?, ?, ?, ?);");
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = statement->bind_all(entry_id, key.family, key.form, key.key); !bound) return bound;
    if (auto done = statement->run(); !done) return done;
  }
  return {};
}

std::expected<std::uint64_t, SqliteError> entry_count(Connection& connection) {
  auto count = connection.query_int64("SELECT COUNT(*) FROM custom_dictionary;");
  if (!count) return std::unexpected(std::move(count.error()));
  // COUNT(*) arrives as a signed number; the lower bound of 0 keeps a negative value from turning
  // into a huge unsigned one, which would make the dictionary look full.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(*count, 0));
}

std::expected<bool, SqliteError> entry_exists(Connection& connection, std::string_view id) {
  auto statement = connection.prepare("SELECT 1 FROM custom_dictionary WHERE id = ? LIMIT 1;");
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = statement->bind(1, id); !bound) return std::unexpected(std::move(bound.error()));
  // `step` yields true when there is a row, which is exactly the answer wanted; the selected value
  // 1 is not read.
  return statement->step();
}

// Reads the row the statement currently stands on, so `step` must have returned true before, and
// the query must select the columns in the order of kSelectColumns.
std::expected<CustomDictionaryRow, SqliteError> decode_row(const Statement& statement) {
  std::string columns[5];
  for (int i = 0; i < 5; ++i) {
    // The type is asked for before the text is fetched, because fetching text can convert the
    // value and SQLite then no longer defines what the type call returns.
    const int type = sqlite3_column_type(statement.raw(), i);
    // The id, reading and Hanji must be real text. The schema does not guarantee that: a TEXT
    // column accepts a blob, and SQLite allows NULL in a primary key that is not an INTEGER one.
    if (i < 3 && type != SQLITE_TEXT) {
      const char* name = sqlite3_column_name(statement.raw(), i);
      return std::unexpected(SqliteError{SQLITE_MISMATCH, fmt::format("invalid column type {} at index {}, name {}",
                                                                      type_name(type), i, name ? name : "")});
    }
    // Times are read leniently: NULL as "", a number as SQLite's text of it.
    if (type != SQLITE_NULL) columns[i] = statement.column_text(i);
  }
  return CustomDictionaryRow{std::move(columns[0]), std::move(columns[1]), std::move(columns[2]),
                             std::move(columns[3]), std::move(columns[4])};
}

// Answers from the view and runs no SQL of its own. A failed read returns an empty list just like
// a key without matches, so callers cannot tell the two apart.
std::vector<CustomDictionaryRow> rows_with_key_prefix(database::UserDataDatabase& database,
                                                      const CustomSearchKey& key, std::int64_t limit) {
  auto rows = database.read([&](Connection& reader) -> std::expected<std::vector<CustomDictionaryRow>, SqliteError> {
    auto view = current_view(reader);
    if (!view) return std::unexpected(std::move(view.error()));
    return (*view)->rows_with_prefix(key, limit);
  });
  return rows ? std::move(*rows) : std::vector<CustomDictionaryRow>{};
}

// Works like `rows_with_key_prefix`, but copies just the reading and Hanji of each match, leaving
// out ids and times. The strings are copied, so the result does not depend on the view staying
// alive. A failed read gives an empty list here too.
std::vector<std::pair<std::string, std::string>> readings_with_key_prefix(database::UserDataDatabase& database,
                                                                          const CustomSearchKey& key,
                                                                          std::int64_t limit) {
  using Readings = std::vector<std::pair<std::string, std::string>>;
  auto readings = database.read([&](Connection& reader) -> std::expected<Readings, SqliteError> {
    auto view = current_view(reader);
    if (!view) return std::unexpected(std::move(view.error()));
    Readings out;
    for (const std::uint32_t entry : (*view)->entries_with_prefix(key, limit)) {
      const CustomDictionaryRow& row = (*view)->row(entry);
      out.emplace_back(row.roman, row.hanzi);
    }
    return out;
  });
  return readings ? std::move(*readings) : Readings{};
}

std::vector<CustomDictionaryRow> rows_for_search_keys(database::UserDataDatabase& database,
                                                      const std::vector<CustomSearchKey>& keys,
                                                      std::int64_t limit_per_key) {
  // Without keys there is nothing to match, so the database is not asked at all.
  if (keys.empty()) return {};
  auto rows = database.read([&](Connection& reader) -> std::expected<std::vector<CustomDictionaryRow>, SqliteError> {
    auto view = current_view(reader);
    if (!view) return std::unexpected(std::move(view.error()));
    return (*view)->rows_for_keys(keys, limit_per_key);
  });
  return rows ? std::move(*rows) : std::vector<CustomDictionaryRow>{};
}

// Calls `current_view` for its effect and drops the outcome, errors included; a later look-up
// calls it again and meets any error itself.
void load_views(database::UserDataDatabase& database) {
  (void)database.read([](Connection& reader) { return current_view(reader); });
}

// Position k of the answer belongs to keys[k], with an empty list where that key has no match.
// Unlike `rows_for_search_keys`, a failed read is visible to the caller, as nullopt.
std::optional<RowsByKey> rows_for_each_search_key(database::UserDataDatabase& database,
                                                  const std::vector<CustomSearchKey>& keys,
                                                  std::int64_t limit_per_key) {
  return database.read([&](Connection& reader) -> std::expected<RowsByKey, SqliteError> {
    auto view = current_view(reader);
    if (!view) return std::unexpected(std::move(view.error()));
    RowsByKey answer;
    // An empty view reports serial 0 whatever number HeldView carries. `view_serial` follows the
    // same rule, so the two values can be compared. The serial is read after `current_view`, so
    // that it belongs to the view being answered from.
    answer.serial = (*view)->empty() ? 0 : reader.kept<HeldView>().serial;
    answer.rows.resize(keys.size());
    const auto each = (*view)->entries_for_each_key(keys, limit_per_key);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      answer.rows[k].reserve(each[k].size());
      for (const std::uint32_t entry : each[k]) {
        const CustomDictionaryRow& row = (*view)->row(entry);
        // `entry` is a position within this view, so it should be used together with the serial of
        // the same answer.
        answer.rows[k].push_back(KeyedCustomRow{entry, row.roman, row.hanzi});
      }
    }
    return answer;
  });
}

// Gives 0 for an empty view and nullopt for a failed read; the two must not be treated alike.
std::optional<std::uint64_t> view_serial(database::UserDataDatabase& database) {
  return database.read([](Connection& reader) -> std::expected<std::uint64_t, SqliteError> {
    auto view = current_view(reader);
    if (!view) return std::unexpected(std::move(view.error()));
    return (*view)->empty() ? 0 : reader.kept<HeldView>().serial;
  });
}

}  // namespace custom_dictionary

// ---- the store ----

CustomDictionaryStore::CustomDictionaryStore(std::shared_ptr<database::UserDataDatabase> database,
                                             SearchKeyDeriver deriver, std::uint64_t max_entries)
    : database_(std::move(database)), deriver_(std::move(deriver)), max_entries_(max_entries) {}

// Folds three cases into nullopt: no deriver, a deriver that gives no answer, and an empty key
// list. Callers can thus rely on a returned list having at least one key, and report the rest as
// unsearchable.
std::optional<std::vector<CustomSearchKey>> CustomDictionaryStore::keys_for(std::string_view roman) const {
  if (!deriver_) return std::nullopt;
  auto keys = deriver_(roman);
  if (!keys || keys->empty()) return std::nullopt;
  return keys;
}

Result<std::uint64_t> CustomDictionaryStore::count() const {
  return database_->perform([](Connection& c) -> Result<std::uint64_t> {
    auto count = custom_dictionary::entry_count(c);
    if (!count) return std::unexpected(std::move(count.error()));
    return *count;
  });
}

Result<std::uint64_t> CustomDictionaryStore::count_matching(std::string_view filter) const {
  const std::string_view trimmed = custom_dictionary::trim_white_space(filter);
  // A filter of white space alone counts as no filter, the same rule that `rows` applies, so a
  // count and its list cover the same entries.
  if (trimmed.empty()) return count();
  auto patterns = custom_dictionary::filter_patterns(trimmed);
  return database_->perform([patterns = std::move(patterns)](Connection& c) -> Result<std::uint64_t> {
    auto statement = c.prepare(fmt::format("SELECT COUNT(*)\nFROM custom_dictionary\n{};", kFilterClause));
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = statement->bind_all(patterns.first, patterns.second); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    auto row = statement->step();
    if (!row) return std::unexpected(std::move(row.error()));
    // A missing row or a negative number both become 0 before the cast to unsigned.
    return static_cast<std::uint64_t>(std::max<std::int64_t>(*row ? statement->column_int64(0) : 0, 0));
  });
}

Result<std::vector<CustomDictionaryRow>> CustomDictionaryStore::rows(std::string_view filter, std::int64_t limit,
                                                                     std::int64_t offset) const {
  const std::string_view trimmed = custom_dictionary::trim_white_space(filter);
  std::optional<std::pair<std::string, std::string>> patterns;
  if (!trimmed.empty()) patterns = custom_dictionary::filter_patterns(trimmed);
  return database_->perform([patterns = std::move(patterns), limit,
                             offset](Connection& c) -> Result<std::vector<CustomDictionaryRow>> {
    // updated_at holds whole seconds, so entries from one import often share a time. Ordering by
    // id as well gives them a fixed order; without it, pages fetched one after another could
    // repeat or miss entries.
    const std::string sql = fmt::format("{}{}ORDER BY updated_at DESC, id\nLIMIT ? OFFSET ?;", kSelectColumns,
                                        patterns ? fmt::format("{}\n", kFilterClause) : std::string());
    auto statement = c.prepare(sql);
    if (!statement) return std::unexpected(std::move(statement.error()));
    // The bound values must match the placeholders in number and order: four with a filter, two
    // without. A negative limit means no limit to SQLite, which `list_custom_entries` uses.
    auto bound = patterns ? statement->bind_all(patterns->first, patterns->second, limit, offset)
                          : statement->bind_all(limit, offset);
    if (!bound) return std::unexpected(std::move(bound.error()));
    // Undecodable rows are dropped after LIMIT has been applied, so with a limit of 50 and one
    // such row the page holds 49.
    auto rows = collect_rows(*statement);
    if (!rows) return std::unexpected(std::move(rows.error()));
    return std::move(*rows);
  });
}

Result<std::optional<CustomDictionaryRow>> CustomDictionaryStore::row(std::string_view id) const {
  return database_->perform([id = std::string(id)](Connection& c) -> Result<std::optional<CustomDictionaryRow>> {
    auto statement = c.prepare(fmt::format("{}WHERE id = ?;", kSelectColumns));
    if (!statement) return std::unexpected(std::move(statement.error()));
    if (auto bound = statement->bind(1, id); !bound) return std::unexpected(std::move(bound.error()));
    auto found = statement->step();
    if (!found) return std::unexpected(std::move(found.error()));
    // An unknown id is a successful answer without a row. A row that cannot be decoded is an error
    // here, whereas the list methods skip it.
    if (!*found) return std::nullopt;
    auto row = custom_dictionary::decode_row(*statement);
    if (!row) return std::unexpected(std::move(row.error()));
    return std::move(*row);
  });
}

// Undecodable rows are left out here too, so the result can be shorter than `count` says.
Result<std::vector<CustomDictionaryRow>> CustomDictionaryStore::all_rows() const {
  return database_->perform([](Connection& c) -> Result<std::vector<CustomDictionaryRow>> {
    auto statement = c.prepare(fmt::format("{}ORDER BY updated_at DESC;", kSelectColumns));
    if (!statement) return std::unexpected(std::move(statement.error()));
    auto rows = collect_rows(*statement);
    if (!rows) return std::unexpected(std::move(rows.error()));
    return std::move(*rows);
  });
}

// Adds the row, or replaces the entry with the same id. Other entries are not compared, so the
// same reading and Hanji may exist under a second id.
Result<void> CustomDictionaryStore::upsert(const CustomDictionaryRow& row) const {
  if (custom_dictionary::too_long(row.roman, row.hanzi)) return std::unexpected(CustomDictionaryError::too_long());
  CustomDictionaryRow stored = custom_dictionary::stored_row(row);
  // The keys come from the normalised reading, the one that is saved, and are derived before the
  // transaction so that the work does not prolong it.
  auto keys = keys_for(stored.roman);
  return save_entry(*database_, std::move(stored), std::move(keys), max_entries_,
                    [](Connection& c, const CustomDictionaryRow& entry) -> Result<Admission> {
                      auto exists = custom_dictionary::entry_exists(c, entry.id);
                      if (!exists) return std::unexpected(std::move(exists.error()));
                      return *exists ? Admission::replace : Admission::add;
                    });
}

// Leaves the file unchanged when an entry with the same Hanji and an equivalent reading exists,
// whatever its id; otherwise it adds the row, provided there is room.
Result<void> CustomDictionaryStore::add_unless_stored(const CustomDictionaryRow& row) const {
  if (custom_dictionary::too_long(row.roman, row.hanzi)) return std::unexpected(CustomDictionaryError::too_long());
  CustomDictionaryRow stored = custom_dictionary::stored_row(row);
  auto keys = keys_for(stored.roman);
  return save_entry(*database_, std::move(stored), std::move(keys), max_entries_,
                    [](Connection& c, const CustomDictionaryRow& entry) -> Result<Admission> {
                      const std::string reading = comparable_reading(entry.roman);
                      // SQL narrows the search to identical Hanji. The readings are then compared
                      // in C++, because the stored column does not hold the form that
                      // `comparable_reading` produces.
                      auto statement = c.prepare("SELECT roman FROM custom_dictionary WHERE hanzi = ?;");
                      if (!statement) return std::unexpected(std::move(statement.error()));
                      if (auto bound = statement->bind(1, entry.hanzi); !bound) {
                        return std::unexpected(std::move(bound.error()));
                      }
                      while (true) {
                        auto more = statement->step();
                        if (!more) return std::unexpected(std::move(more.error()));
                        // Reached after every entry with this Hanji has been compared without a
                        // match, so one Hanji may be stored with several different readings.
                        if (!*more) return Admission::add;
                        if (comparable_reading(statement->column_text(0)) == reading) return Admission::keep_file;
                      }
                    });
}

Result<bool> CustomDictionaryStore::remove(std::string_view id) const {
  return database_->perform([id = std::string(id)](Connection& connection) -> Result<bool> {
    return immediate_transaction(connection, [&](Connection& c) -> Result<bool> {
      // Asked before the delete, since this is what the method returns: whether there was an entry
      // to remove.
      auto exists = custom_dictionary::entry_exists(c, id);
      if (!exists) return std::unexpected(std::move(exists.error()));
      auto statement = c.prepare("DELETE FROM custom_dictionary WHERE id = ?;");
      if (!statement) return std::unexpected(std::move(statement.error()));
      if (auto bound = statement->bind(1, id); !bound) return std::unexpected(std::move(bound.error()));
      if (auto done = statement->run(); !done) return std::unexpected(std::move(done.error()));
      // Runs even when the entry was absent, so stray keys under this id go too. A failure here
      // ends the transaction with an error instead of leaving keys without their row.
      if (auto done = custom_dictionary::delete_search_keys(c, id); !done) {
        return std::unexpected(std::move(done.error()));
      }
      return *exists;
    });
  });
}

Result<void> CustomDictionaryStore::delete_all() const {
  return database_->perform([](Connection& connection) -> Result<void> {
    auto emptied = immediate_transaction(connection, [](Connection& c) -> Result<void> {
      if (auto done = c.execute("DELETE FROM custom_dictionary;\nDELETE FROM custom_search_key;"); !done) {
        return std::unexpected(std::move(done.error()));
      }
      return {};
    });
    // A failed delete stops here. VACUUM comes after the transaction because SQLite refuses to run
    // it inside one.
    if (!emptied) return emptied;
    // Gives the space back; the emptied tables are committed either way.
    (void)connection.execute("VACUUM;");
    return {};
  });
}

// Works in two passes. The first normalises the rows, drops those too long or repeated and derives
// the keys without touching the database; the second writes batches until the room runs out. A
// reading without keys fails the whole import in the first pass, so nothing has been written by
// then.
Result<ImportCounts> CustomDictionaryStore::import_until_full(const std::vector<CustomDictionaryRow>& rows) const {
  if (rows.empty()) return ImportCounts{};
  using KeyList = std::shared_ptr<const std::vector<CustomSearchKey>>;
  struct Item {
    CustomDictionaryRow row;
    KeyList keys;
  };
  std::vector<Item> items;
  // Compares the normalised text, so two rows that differ only before normalisation count as one;
  // the first of them is kept.
  std::set<std::pair<std::string, std::string>> seen;
  // Many Hanji can share a reading, so the keys are derived once per reading and shared by the
  // items through a pointer.
  std::unordered_map<std::string, KeyList> keys_by_roman;
  for (const CustomDictionaryRow& row : rows) {
    if (custom_dictionary::too_long(row.roman, row.hanzi)) continue;  // skipped, and counted so below
    CustomDictionaryRow stored = custom_dictionary::stored_row(row);
    if (!seen.emplace(stored.roman, stored.hanzi).second) continue;
    auto known = keys_by_roman.find(stored.roman);
    if (known == keys_by_roman.end()) {
      auto keys = keys_for(stored.roman);
      if (!keys) return std::unexpected(CustomDictionaryError::unsearchable(stored.roman));
      known = keys_by_roman.emplace(stored.roman, std::make_shared<const std::vector<CustomSearchKey>>(std::move(*keys)))
                  .first;
    }
    items.push_back(Item{std::move(stored), known->second});
  }

  std::uint64_t imported = 0;
  // Each batch is a transaction of its own. If a later one fails, the earlier ones stay committed
  // although the caller receives just the error. Were kBatchRows 500, 1200 items would be written
  // as 500, 500 and 200.
  for (std::size_t begin = 0; begin < items.size(); begin += kBatchRows) {
    const std::size_t end = std::min(items.size(), begin + kBatchRows);
    // Moves the rows out of `items`, which is sound because the ranges do not overlap and no item
    // is read again.
    std::vector<Item> batch(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(begin)),
                            std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(end)));
    auto written = database_->perform([batch = std::move(batch),
                                       max = max_entries_](Connection& connection) -> Result<std::uint64_t> {
      return immediate_transaction(connection, [&](Connection& c) -> Result<std::uint64_t> {
        // Counted afresh for each batch, since the previous batch and other writers change the
        // number.
        auto count = custom_dictionary::entry_count(c);
        if (!count) return std::unexpected(std::move(count.error()));
        // The comparison guards the unsigned subtraction. With a limit of 10, a count of 8 leaves
        // room for 2, and a count of 12 leaves 0 instead of wrapping round to a huge number.
        const std::uint64_t room = *count >= max ? 0 : max - *count;
        std::uint64_t written = 0;
        for (const Item& item : batch) {
          if (written >= room) break;
          // Here an entry counts as stored when the reading and Hanji match exactly;
          // `add_unless_stored` compares readings more loosely.
          auto statement = c.prepare("SELECT 1 FROM custom_dictionary WHERE roman = ? AND hanzi = ? LIMIT 1;");
          if (!statement) return std::unexpected(std::move(statement.error()));
          if (auto bound = statement->bind_all(item.row.roman, item.row.hanzi); !bound) {
            return std::unexpected(std::move(bound.error()));
          }
          auto stored = statement->step();
          if (!stored) return std::unexpected(std::move(stored.error()));
          // Skipped before `written` grows, so entries already in the file use up no room.
          if (*stored) continue;
          // Ends the look-up on custom_dictionary before `write_row` changes the same table.
          statement->reset();
          if (auto done = custom_dictionary::write_row(c, item.row, *item.keys); !done) {
            return std::unexpected(std::move(done.error()));
          }
          ++written;
        }
        return written;
      });
    });
    if (!written) return std::unexpected(std::move(written.error()));
    imported += *written;
  }
  // Whatever was not written counts as skipped: too long, repeated, already stored or out of room.
  // For 10 rows with 1 too long, 2 repeated and 3 already stored, the result is 4 imported and 6
  // skipped.
  return ImportCounts{imported, static_cast<std::uint64_t>(rows.size()) - imported};
}

// ---- typing-path look-up for the dictionary search ----

namespace handle {

// Finds the custom entries for what is being typed. The one error is a handle that is not open
// yet; a query that yields no key and a failed database read both give an empty list.
std::expected<std::vector<engine::CustomDictionaryEntry>, std::string_view> custom_entries_matching(
    const UserDataHandle& handle, std::string_view query, std::string_view input_mode, std::uint32_t limit) {
  const auto opened = handle.instance();
  if (!opened) return std::unexpected(requests::kNotOpenYet);
  handle.finish(*opened);
  const auto key = phonetics::custom_search::derive_custom_query_key(query, input_mode);
  if (!key) return std::vector<engine::CustomDictionaryEntry>{};
  std::vector<engine::CustomDictionaryEntry> entries;
  for (CustomDictionaryRow& row :
       custom_dictionary::rows_with_key_prefix(*opened->stores->custom_dictionary, *key, std::int64_t{limit})) {
    engine::CustomDictionaryEntry entry;
    entry.set_id(std::move(row.id));
    entry.set_roman(std::move(row.roman));
    entry.set_hanji(std::move(row.hanzi));
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace handle

// ---- the custom-entry page methods ----

namespace requests {

namespace {

// Clamps 64-bit counts to the protocol's 32-bit fields. A plain cast would turn 4294967296 into 0.
std::uint32_t saturated_u32(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

// Passes on the text alone; a caller that must tell the kinds apart has to look at `kind` first,
// as `save_custom_entry` does.
PageFailure failed(const CustomDictionaryError& error) { return PageFailure::store_failed(error.text); }

// Takes the row by value so that its strings can be moved into the message. The two times are not
// sent.
engine::CustomDictionaryEntry entry_message(CustomDictionaryRow row) {
  engine::CustomDictionaryEntry entry;
  entry.set_id(std::move(row.id));
  entry.set_roman(std::move(row.roman));
  entry.set_hanji(std::move(row.hanzi));
  return entry;
}

}  // namespace

std::expected<engine::CustomEntries, PageFailure> list_custom_entries(const stores::UserDataStores& stores,
                                                                      const engine::ListCustomEntries& request) {
  const CustomDictionaryStore store = custom_dictionary::store_of(stores);
  auto total = store.count();
  if (!total) return std::unexpected(failed(total.error()));
  std::uint64_t matching = *total;
  // The second count runs just for a real filter; otherwise the total already is the number of
  // matches.
  if (!custom_dictionary::trim_white_space(request.filter()).empty()) {
    auto counted = store.count_matching(request.filter());
    if (!counted) return std::unexpected(failed(counted.error()));
    matching = *counted;
  }
  const std::uint64_t page = request.limit();
  // Pulls an offset beyond the end back to the start of the last page, for instance after
  // deletions. With 45 matches and pages of 20, `last` is 44 and the last page starts at 40, so a
  // requested 60 becomes 40 while 20 stays. No matches give 0 without underflow. A page size of 0
  // means all entries from offset 0 and avoids the division.
  const std::uint64_t last = matching == 0 ? 0 : matching - 1;
  const std::uint64_t last_page_start = page == 0 ? 0 : last - last % page;
  const std::uint64_t offset = std::min<std::uint64_t>(request.offset(), last_page_start);
  auto rows = store.rows(request.filter(), page == 0 ? -1 : static_cast<std::int64_t>(page),
                         static_cast<std::int64_t>(offset));
  if (!rows) return std::unexpected(failed(rows.error()));

  engine::CustomEntries reply;
  for (CustomDictionaryRow& row : *rows) *reply.add_entries() = entry_message(std::move(row));
  reply.set_total(saturated_u32(*total));
  reply.set_matching_total(saturated_u32(matching));
  // Reports the offset really used, which can be lower than the one requested, so the page can
  // correct its position.
  reply.set_offset(saturated_u32(offset));
  return reply;
}

std::expected<engine::CustomEntrySaved, PageFailure> save_custom_entry(const handle::UserDataHandle& handle,
                                                                       const stores::UserDataStores& stores,
                                                                       const engine::SaveCustomEntry& request) {
  engine::CustomEntrySaved reply;
  const std::string_view roman = custom_dictionary::trim_white_space(request.roman());
  // Refused through the reply, not as a failure. An empty Hanji is not refused at this point.
  if (roman.empty()) {
    reply.set_refusal(engine::CUSTOM_DICTIONARY_REFUSAL_EMPTY_ROMAN);
    reply.set_detail(std::string(kEmptyRoman));
    return reply;
  }
  const std::string_view hanji = custom_dictionary::trim_white_space(request.hanji());
  // An empty id is treated like a missing one and creates a new entry. A given id replaces the
  // entry stored under it or, if there is none, adds one with that id.
  const CustomDictionaryRow row = request.has_id() && !request.id().empty()
                                      ? CustomDictionaryRow::with_id(request.id(), roman, hanji, handle.now())
                                      : CustomDictionaryRow::create(roman, hanji, handle.now());
  const CustomDictionaryStore store = custom_dictionary::store_of(stores);
  if (auto saved = store.upsert(row); !saved) {
    // Problems with the entry itself become a refusal code plus detail text in a successful reply;
    // a database error alone makes the request fail.
    switch (saved.error().kind) {
      case CustomDictionaryError::Kind::Full:
        reply.set_refusal(engine::CUSTOM_DICTIONARY_REFUSAL_FULL);
        break;
      case CustomDictionaryError::Kind::Unsearchable:
      case CustomDictionaryError::Kind::TooLong:  // the protocol has no code of its own; the detail says why
        reply.set_refusal(engine::CUSTOM_DICTIONARY_REFUSAL_UNSEARCHABLE);
        break;
      case CustomDictionaryError::Kind::Database:
        return std::unexpected(failed(saved.error()));
    }
    reply.set_detail(saved.error().text);
    return reply;
  }
  // Read back because the stored row can differ from the one sent: its text is normalised, its
  // times pass through kWriteRow, and a replaced entry keeps its old creation time.
  auto stored = store.row(row.id);
  if (!stored) return std::unexpected(failed(stored.error()));
  // If the entry has vanished since the save, the reply carries neither an entry nor a refusal.
  if (*stored) *reply.mutable_entry() = entry_message(std::move(**stored));
  return reply;
}

std::expected<engine::CustomEntryDeleted, PageFailure> delete_custom_entry(const stores::UserDataStores& stores,
                                                                           const engine::DeleteCustomEntry& request) {
  // An id that is not stored is no failure; the reply then says that nothing was removed.
  auto removed = custom_dictionary::store_of(stores).remove(request.id());
  if (!removed) return std::unexpected(failed(removed.error()));
  engine::CustomEntryDeleted reply;
  reply.set_removed(*removed);
  return reply;
}

}  // namespace requests

}  // namespace palvo::userdata
