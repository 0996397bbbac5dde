// Keeps a learning table from growing without bound: learning writes are counted, and the write job that comes
// due deletes a batch of the least-used rows once the table is over its cap. Also the bounds every learning
// store holds its counts and times to, and the statement and import-merge steps the learning stores share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/userdata/change_log.h"
#include "engine/userdata/database.h"
#include "engine/userdata/sqlite.h"

namespace palvo::userdata::capacity {

// What a due write job carries: the table and its limits, without the counter.
struct CapacityCheck {
  std::string_view table;  // a fixed name of ours, never input
  std::int64_t cap = 0;
  std::int64_t trim = 0;
};

// Counts the table; over the cap, deletes `trim` rows, the lowest count first, then the least recently used.
std::expected<void, SqliteError> enforce(Connection& connection, const CapacityCheck& check);
// After an import: deletes the weakest rows over the cap, so the table ends holding exactly its cap.
std::expected<void, SqliteError> enforce_within_cap(Connection& connection, const CapacityCheck& check);

class LearningCapacity {
 public:
  LearningCapacity(std::string_view table, std::int64_t cap, std::int64_t trim, std::uint64_t check_every)
      : check_{table, cap, trim}, check_every_(check_every) {}
  LearningCapacity(const LearningCapacity&) = delete;
  LearningCapacity& operator=(const LearningCapacity&) = delete;

  // Adds `n` counted writes; true when the check is due (the counter then starts again at 0).
  bool should_enforce(std::uint64_t n);
  std::expected<void, SqliteError> enforce(Connection& connection) const {
    return capacity::enforce(connection, check_);
  }
  const CapacityCheck& check() const { return check_; }
  std::uint64_t check_every() const { return check_every_; }
  // Writes counted since the last check; for tests.
  std::uint64_t pending_writes() const;

 private:
  CapacityCheck check_;
  std::uint64_t check_every_;
  mutable std::mutex mutex_;
  std::uint64_t writes_ = 0;
};

inline constexpr std::string_view kFrequencyTable = "user_frequency";
inline constexpr std::string_view kAssociationTable = "user_association";

// The two instances the stores hold for the life of the opened user data.
std::shared_ptr<LearningCapacity> frequency_capacity();    // 20000 rows, trim 2000, every 100 picks
std::shared_ptr<LearningCapacity> association_capacity();  // 50000 rows, trim 5000, every 100 pairs

// ---- bounds shared by the learning stores ----

// The highest count any learning store keeps or the learning-records page sets.
inline constexpr std::int64_t MAX_LEARN_COUNT = 1000000;

// Counts from files and imports are held to 0 … MAX_LEARN_COUNT before any arithmetic, so nothing overflows.
inline std::int64_t clamp_count(std::int64_t count, std::int64_t low = 0) {
  return std::clamp<std::int64_t>(count, low, MAX_LEARN_COUNT);
}
// The same bound in SQL over a stored column (NULL counts as `low`).
std::string sql_clamped_count(std::string_view column, std::int64_t low = 0);
// A stored time as milliseconds since the epoch at one-second resolution: 0 when missing or unreadable, and
// never later than now, so an age computed from it is never negative.
std::string sql_time_ms(std::string_view column);

// Column reads that refuse a value of the wrong type instead of silently converting it.
std::expected<std::string, SqliteError> text_column(const Statement& statement, int column);
// A NULL reads as `if_null`; an integer as itself; anything else fails.
std::expected<std::int64_t, SqliteError> integer_column(const Statement& statement, int column,
                                                        std::int64_t if_null = 0);

// A stored value passed on unchanged by the migrations (a time may be text, a number or NULL in old files).
using StoredValue = std::variant<std::monostate, std::int64_t, double, std::string, std::vector<std::uint8_t>>;
StoredValue stored_value(const Statement& statement, int column);
std::expected<void, SqliteError> bind_stored_value(Statement& statement, int index, const StoredValue& value);

template <class T>
std::expected<void, SqliteError> bind_argument(Statement& statement, int index, const T& value) {
  return statement.bind(index, value);
}
inline std::expected<void, SqliteError> bind_argument(Statement& statement, int index, const StoredValue& value) {
  return bind_stored_value(statement, index, value);
}

// Prepares (from the connection's cache), binds the arguments to ?1, ?2, … (a StoredValue as it was stored) and
// runs one statement.
template <class... Args>
std::expected<void, SqliteError> run_statement(Connection& connection, std::string_view sql, const Args&... args) {
  auto statement = connection.prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  std::expected<void, SqliteError> bound;
  int index = 0;
  ((bound = bound ? bind_argument(*statement, ++index, args) : bound), ...);
  if (!bound) return bound;
  return statement->run();
}

// Runs a query and reads every row it answers with `decode(statement)`, which answers std::expected<Row, SqliteError>.
template <class Decode>
auto select_rows(Connection& connection, std::string_view sql, Decode&& decode)
    -> std::expected<std::vector<typename std::invoke_result_t<Decode&, const Statement&>::value_type>, SqliteError> {
  std::vector<typename std::invoke_result_t<Decode&, const Statement&>::value_type> rows;
  auto select = connection.prepare(sql);
  if (!select) return std::unexpected(std::move(select.error()));
  for (;;) {
    auto step = select->step();
    if (!step) return std::unexpected(std::move(step.error()));
    if (!*step) return rows;
    auto row = decode(std::as_const(*select));
    if (!row) return std::unexpected(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
}

// An import's merge, on the store's worker in one transaction: `merge_row(connection, row)` stores each row it
// keeps (answering true), then the weakest rows over the cap go. Answers how many rows were kept.
template <class Row, class MergeRow>
std::expected<std::uint64_t, database::UserDataDatabaseError> import_within_cap(database::UserDataDatabase& database,
                                                                               const CapacityCheck& check,
                                                                               std::vector<Row> rows,
                                                                               MergeRow merge_row,
                                                                               std::span<const change_log::TriggerSql>
                                                                                   log_triggers = {}) {
  return database.perform(
      [rows = std::move(rows), check, merge_row = std::move(merge_row), log_triggers](
          Connection& connection) -> std::expected<std::uint64_t, database::UserDataDatabaseError> {
        return immediate_transaction(
            connection, [&](Connection& c) -> std::expected<std::uint64_t, database::UserDataDatabaseError> {
              const bool unlogged = !log_triggers.empty() && rows.size() >= change_log::kRowsWrittenUnlogged;
              if (unlogged) {
                if (auto suspended = change_log::suspend(c, log_triggers); !suspended) {
                  return std::unexpected(std::move(suspended.error()));
                }
              }
              std::uint64_t merged = 0;
              for (const Row& row : rows) {
                auto kept = merge_row(c, row);
                if (!kept) return std::unexpected(std::move(kept.error()));
                if (*kept) ++merged;
              }
              if (auto trimmed = enforce_within_cap(c, check); !trimmed) {
                return std::unexpected(std::move(trimmed.error()));
              }
              if (unlogged) {
                if (auto resumed = change_log::resume(c, log_triggers); !resumed) {
                  return std::unexpected(std::move(resumed.error()));
                }
              }
              return merged;
            });
      });
}

}  // namespace palvo::userdata::capacity
