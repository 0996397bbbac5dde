// A small RAII layer over the SQLite C API: one connection, its prepared statements (kept in a per-connection
// cache), and write transactions. Every value reaches SQL as a bound parameter.
#pragma once

#include <any>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace palvo::userdata {

// An error of the SQLite library; `message` is the library's own text.
struct SqliteError {
  int code = 1;  // SQLITE_ERROR
  std::string message;
};

class Connection;

// A prepared statement borrowed from its connection's cache. On destruction it is reset, its bindings are
// cleared and it goes back to the cache. It must not outlive its connection.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as in SQL.
  std::expected<void, SqliteError> bind(int index, std::int64_t value);
  std::expected<void, SqliteError> bind(int index, int value) { return bind(index, std::int64_t{value}); }
  std::expected<void, SqliteError> bind(int index, double value);
  std::expected<void, SqliteError> bind(int index, std::string_view text);
  std::expected<void, SqliteError> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  std::expected<void, SqliteError> bind(int index, const std::string& text) {
    return bind(index, std::string_view(text));
  }
  std::expected<void, SqliteError> bind(int index, std::nullptr_t);
  std::expected<void, SqliteError> bind_blob(int index, std::span<const std::uint8_t> bytes);
  template <class T>
  std::expected<void, SqliteError> bind(int index, const std::optional<T>& value) {
    if (!value) return bind(index, nullptr);
    return bind(index, *value);
  }
  // Binds the arguments to parameters 1, 2, … in order.
  template <class... Args>
  std::expected<void, SqliteError> bind_all(const Args&... args) {
    std::expected<void, SqliteError> outcome;
    int index = 0;
    ((outcome = outcome ? bind(++index, args) : outcome), ...);
    return outcome;
  }

  // True when a row is ready to be read, false when the statement has finished.
  std::expected<bool, SqliteError> step();
  // Steps to the end, ignoring rows.
  std::expected<void, SqliteError> run();
  // Resets the statement so it runs again; bindings stay.
  void reset();

  int column_count() const;
  bool column_is_null(int column) const;
  std::int64_t column_int64(int column) const;
  double column_double(int column) const;
  std::string column_text(int column) const;
  // The same text without a copy, valid until the statement steps or resets.
  std::string_view column_text_view(int column) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  friend class Connection;
  struct Owner;
  Statement(sqlite3_stmt* stmt, std::string sql, std::shared_ptr<Owner> owner);
  SqliteError error() const;
  void release();

  sqlite3_stmt* stmt_ = nullptr;
  std::string sql_;
  std::shared_ptr<Owner> owner_;
};

// One SQLite connection. Movable, not copyable; closing finalizes its cached statements.
class Connection {
 public:
  static std::expected<Connection, SqliteError> open(const std::string& path, int flags);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs one or more statements that take no parameters.
  std::expected<void, SqliteError> execute(std::string_view sql);
  // A prepared statement for `sql`, from the cache when one is idle.
  std::expected<Statement, SqliteError> prepare(std::string_view sql);
  // The single integer the statement answers (first column of its first row); NULL reads as 0.
  std::expected<std::int64_t, SqliteError> query_int64(std::string_view sql);

  std::expected<void, SqliteError> set_busy_timeout(std::chrono::milliseconds timeout);
  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;
  bool in_transaction() const;
  sqlite3* raw() const;

  // Statements waiting in the cache; for tests.
  std::size_t cached_statement_count() const;

  // An object of type T kept with the connection until it closes, made on first use: what a look-up reuses
  // from one call to the next, as the statement cache is. One object per connection (asking for another type
  // replaces it); touched only by whoever holds the connection.
  template <class T>
  T& kept() {
    if (T* found = std::any_cast<T>(&kept_)) return *found;
    return kept_.emplace<T>();
  }

 private:
  explicit Connection(std::shared_ptr<Statement::Owner> owner);
  SqliteError error() const;
  std::shared_ptr<Statement::Owner> owner_;
  std::any kept_;
};

// The library's error text for a code when no connection is at hand.
SqliteError sqlite_error_from_code(int code);

// A write transaction begun with "BEGIN IMMEDIATE;"; rolled back on destruction unless committed.
class Transaction {
 public:
  static std::expected<Transaction, SqliteError> begin_immediate(Connection& connection);
  Transaction(Transaction&& other) noexcept
      : connection_(std::exchange(other.connection_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  // "COMMIT;"; when that fails the transaction is rolled back and the commit's error returned.
  std::expected<void, SqliteError> commit();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_;
};

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

// Runs `body(connection)` between "BEGIN IMMEDIATE;" and "COMMIT;". A failing begin skips the body; a failing
// body or commit rolls back (a failing rollback is ignored). `body` returns std::expected<T, E>, where E can be
// made from a SqliteError.
template <class F>
auto immediate_transaction(Connection& connection, F&& body) -> std::invoke_result_t<F&, Connection&> {
  using Result = std::invoke_result_t<F&, Connection&>;
  static_assert(is_expected<Result>::value, "the transaction body returns std::expected");
  using E = typename Result::error_type;
  static_assert(std::constructible_from<E, SqliteError>, "the body's error type is made from a SqliteError");
  auto transaction = Transaction::begin_immediate(connection);
  if (!transaction) return std::unexpected(E(std::move(transaction.error())));
  Result outcome = body(connection);
  if (!outcome) return outcome;  // the destructor rolls back
  if (auto committed = transaction->commit(); !committed) return std::unexpected(E(std::move(committed.error())));
  return outcome;
}

}  // namespace palvo::userdata
