/*
 * Trims learning tables in SQLite and supplies the checked reads and binds used around them. A
 * caller reports its writes to should_enforce, and a true answer means it should run enforce,
 * which counts the rows and deletes one batch when the table is over its cap. enforce_within_cap
 * shares the same count and delete steps but cuts down to the cap exactly. The write counter is
 * the only mutable state here and sits behind a mutex; the rest works on the connection or
 * statement passed in.
 */
#include "engine/userdata/learning_capacity.h"

#include <fmt/core.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace palvo::userdata::capacity {

namespace {

// SQL parameters cannot stand for a table name, so it is pasted into the text; this is why
// CapacityCheck::table must be a fixed name.
std::expected<std::int64_t, SqliteError> row_count(Connection& connection, std::string_view table) {
  return connection.query_int64(fmt::format("SELECT COUNT(*) FROM {};", table));
}

// The table needs the columns id, count and last_used. With n = 2 and rows (count 1, old), (count
// 1, new), (count 2, oldest), both count-1 rows go, since age only breaks ties. n must not be
// negative: SQLite reads a negative LIMIT as no limit and would empty the table.
std::expected<void, SqliteError> delete_weakest(Connection& connection, std::string_view table, std::int64_t n) {
  auto statement = connection.prepare(fmt::format(
      "DELETE FROM {0} WHERE id IN (\n    SELECT id FROM {0}\n    ORDER BY count ASC, last_used ASC\n    LIMIT ?\n);",
      table));
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto bound = statement->bind_all(n); !bound) return std::unexpected(std::move(bound.error()));
  return statement->run();
}

}  // namespace

// With cap 20000 and trim 2000, 20001 rows become 18001, which leaves room before the next delete.
// 30000 rows become 28000, still over the cap until later checks.
std::expected<void, SqliteError> enforce(Connection& connection, const CapacityCheck& check) {
  auto count = row_count(connection, check.table);
  if (!count) return std::unexpected(std::move(count.error()));
  if (*count <= check.cap) return {};
  // Over the cap, count - cap + trim is always at least trim: one check removes one batch.
  return delete_weakest(connection, check.table, std::min(check.trim, *count - check.cap + check.trim));
}

std::expected<void, SqliteError> enforce_within_cap(Connection& connection, const CapacityCheck& check) {
  auto count = row_count(connection, check.table);
  if (!count) return std::unexpected(std::move(count.error()));
  if (*count <= check.cap) return {};
  // Exactly the rows over the cap: an import keeps as much of what it brought as the table may hold.
  return delete_weakest(connection, check.table, *count - std::max<std::int64_t>(check.cap, 0));
}

bool LearningCapacity::should_enforce(std::uint64_t n) {
  std::lock_guard lock(mutex_);
  // Saturates instead of wrapping: a wrapped sum could fall below check_every_ and miss a due
  // check.
  writes_ =
      n > std::numeric_limits<std::uint64_t>::max() - writes_ ? std::numeric_limits<std::uint64_t>::max() : writes_ + n;
  if (writes_ < check_every_) return false;
  // Any surplus is dropped: with check_every_ 100, n = 250 gives one due check, not two. The reset
  // comes before the caller has trimmed anything, so a check it skips is not offered again until
  // the next 100 writes.
  writes_ = 0;
  return true;
}

std::uint64_t LearningCapacity::pending_writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

// Each call builds a new counter starting at 0, so writers to one table must share the returned
// pointer to be counted together.
std::shared_ptr<LearningCapacity> frequency_capacity() {
  return std::make_shared<LearningCapacity>(kFrequencyTable, 20000, 2000, 100);
}

std::shared_ptr<LearningCapacity> association_capacity() {
  return std::make_shared<LearningCapacity>(kAssociationTable, 50000, 5000, 100);
}

// COALESCE comes innermost because SQLite's scalar MIN and MAX return NULL if any argument is
// NULL. With low 0, -3 gives 0 and 1500000 gives 1000000.
std::string sql_clamped_count(std::string_view column, std::int64_t low) {
  return fmt::format("MIN(MAX(COALESCE({0}, {1}), {1}), {2})", column, low, MAX_LEARN_COUNT);
}

// An unreadable time makes strftime return NULL, which passes through CAST, MIN and the
// multiplication until COALESCE turns it into 0.
std::string sql_time_ms(std::string_view column) {
  return fmt::format(
      "COALESCE(MIN(CAST(strftime('%s', {}) AS INTEGER), CAST(strftime('%s', 'now') AS INTEGER)) * 1000, 0)", column);
}

std::expected<std::string, SqliteError> text_column(const Statement& statement, int column) {
  // The type is asked before the value is read, because SQLite leaves it undefined after a
  // converting read. NULL is refused here too.
  const int type = sqlite3_column_type(statement.raw(), column);
  if (type != SQLITE_TEXT) {
    return std::unexpected(SqliteError{SQLITE_MISMATCH, fmt::format("column {} is not text", column)});
  }
  return statement.column_text(column);
}

std::expected<std::int64_t, SqliteError> integer_column(const Statement& statement, int column, std::int64_t if_null) {
  const int type = sqlite3_column_type(statement.raw(), column);
  if (type == SQLITE_NULL) return if_null;
  if (type != SQLITE_INTEGER) {
    return std::unexpected(SqliteError{SQLITE_MISMATCH, fmt::format("column {} is not an integer", column)});
  }
  return statement.column_int64(column);
}

StoredValue stored_value(const Statement& statement, int column) {
  sqlite3_stmt* raw = statement.raw();
  switch (sqlite3_column_type(raw, column)) {
    case SQLITE_INTEGER:
      return statement.column_int64(column);
    case SQLITE_FLOAT:
      return statement.column_double(column);
    case SQLITE_TEXT:
      return statement.column_text(column);
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(raw, column));
      const int size = sqlite3_column_bytes(raw, column);
      // SQLite returns a null pointer for a zero-length blob; an empty vector keeps it distinct
      // from NULL, which is monostate.
      if (bytes == nullptr || size <= 0) return std::vector<std::uint8_t>{};
      return std::vector<std::uint8_t>(bytes, bytes + size);
    }
    default:
      return std::monostate{};
  }
}

std::expected<void, SqliteError> bind_stored_value(Statement& statement, int index, const StoredValue& value) {
  // One overload per StoredValue alternative; std::visit stops compiling if an alternative has no
  // match.
  struct Binder {
    Statement& statement;
    int index;
    std::expected<void, SqliteError> operator()(std::monostate) { return statement.bind(index, nullptr); }
    std::expected<void, SqliteError> operator()(std::int64_t v) { return statement.bind(index, v); }
    std::expected<void, SqliteError> operator()(double v) { return statement.bind(index, v); }
    std::expected<void, SqliteError> operator()(const std::string& v) { return statement.bind(index, v); }
    std::expected<void, SqliteError> operator()(const std::vector<std::uint8_t>& v) {
      return statement.bind_blob(index, v);
    }
  };
  return std::visit(Binder{statement, index}, value);
}

}  // namespace palvo::userdata::capacity
