/*
 * Wraps SQLite's C calls in types that release what they hold and return errors as values.
 * `Connection::prepare` lends out a statement, from the idle cache if one with the same SQL is
 * there, and the `Statement` goes back when destroyed. Both share an `Owner`, so a statement may
 * outlive its connection, and then it is finalized instead of cached. Bind first, then step, and
 * reset before binding again. `Transaction` rolls back unless `commit` was called.
 */
#include "engine/userdata/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace palvo::userdata {

namespace {
// Statements built from varying SQL (an IN list of many lengths) must not pile up in the cache.
constexpr std::size_t kMaxCachedStatements = 64;
}  // namespace

// The connection's handle and its idle statements, shared with every borrowed statement so that a statement
// returning to the cache always finds it.
struct Statement::Owner {
  // Null once the connection was destroyed; `give_back` then finalizes, and the destructor does
  // not close twice.
  sqlite3* db = nullptr;
  // Keyed by the exact SQL text. A multimap, since the same SQL can be borrowed twice at once and
  // both copies come back.
  std::unordered_multimap<std::string, sqlite3_stmt*> idle;

  ~Owner() {
    for (auto& [sql, stmt] : idle) sqlite3_finalize(stmt);
    idle.clear();
    // v2 defers the close while a borrowed statement is still alive; that statement finalizes itself.
    if (db != nullptr) sqlite3_close_v2(db);
  }

  void give_back(std::string sql, sqlite3_stmt* stmt) {
    // Resetting ends any read still in progress, and clearing the bindings keeps the last values
    // from reaching the next borrower.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (db == nullptr || idle.size() >= kMaxCachedStatements) {
      sqlite3_finalize(stmt);
      return;
    }
    idle.emplace(std::move(sql), stmt);
  }
};

SqliteError sqlite_error_from_code(int code) { return SqliteError{code, sqlite3_errstr(code)}; }

// ---- Statement ----

Statement::Statement(sqlite3_stmt* stmt, std::string sql, std::shared_ptr<Owner> owner)
    : stmt_(stmt), sql_(std::move(sql)), owner_(std::move(owner)) {}

Statement::Statement(Statement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), sql_(std::move(other.sql_)), owner_(std::move(other.owner_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // Gives back the statement held so far; otherwise it would be lost to the cache and never
    // finalized.
    release();
    stmt_ = std::exchange(other.stmt_, nullptr);
    sql_ = std::move(other.sql_);
    owner_ = std::move(other.owner_);
  }
  return *this;
}

Statement::~Statement() { release(); }

// The SQL text moves into the cache as the key. Dropping the owner comes last: if the connection
// is gone, this may destroy it.
void Statement::release() {
  if (stmt_ == nullptr) return;
  if (owner_) {
    owner_->give_back(std::move(sql_), stmt_);
  } else {
    sqlite3_finalize(stmt_);
  }
  stmt_ = nullptr;
  owner_.reset();
}

SqliteError Statement::error() const {
  sqlite3* db = sqlite3_db_handle(stmt_);
  return SqliteError{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

namespace {
std::expected<void, SqliteError> bound(int rc, sqlite3_stmt* stmt) {
  if (rc == SQLITE_OK) return {};
  sqlite3* db = sqlite3_db_handle(stmt);
  return std::unexpected(SqliteError{rc, rc == SQLITE_RANGE ? sqlite3_errstr(rc) : sqlite3_errmsg(db)});
}
}  // namespace

// Parameters count from 1. A statement that has been stepped must be reset first, or SQLite
// refuses with SQLITE_MISUSE.
std::expected<void, SqliteError> Statement::bind(int index, std::int64_t value) {
  return bound(sqlite3_bind_int64(stmt_, index, value), stmt_);
}

std::expected<void, SqliteError> Statement::bind(int index, double value) {
  return bound(sqlite3_bind_double(stmt_, index, value), stmt_);
}

std::expected<void, SqliteError> Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view need not outlive this call.
  return bound(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8), stmt_);
}

std::expected<void, SqliteError> Statement::bind(int index, std::nullptr_t) {
  return bound(sqlite3_bind_null(stmt_, index), stmt_);
}

std::expected<void, SqliteError> Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
  return bound(sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT), stmt_);
}

std::expected<bool, SqliteError> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  SqliteError failure = error();
  // A failed statement must be reset before it runs again.
  sqlite3_reset(stmt_);
  return std::unexpected(std::move(failure));
}

std::expected<void, SqliteError> Statement::run() {
  for (;;) {
    auto more = step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return {};
  }
}

void Statement::reset() { sqlite3_reset(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

// Ask before reading the column as another type, since the type is undefined after a conversion.
// The number and text readers turn NULL into 0 or an empty string.
bool Statement::column_is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::int64_t Statement::column_int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::column_double(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::column_text(int column) const { return std::string(column_text_view(column)); }

std::string_view Statement::column_text_view(int column) const {
  const auto* text = sqlite3_column_text(stmt_, column);
  if (text == nullptr) return {};
  // Asked after the text call, since that call may convert the value and change its length. The
  // view lasts until the next step, reset or conversion of this column.
  const int size = sqlite3_column_bytes(stmt_, column);
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

// ---- Connection ----

Connection::Connection(std::shared_ptr<Statement::Owner> owner) : owner_(std::move(owner)) {}

Connection::Connection(Connection&& other) noexcept = default;
Connection& Connection::operator=(Connection&& other) noexcept = default;

Connection::~Connection() {
  if (!owner_) return;
  // Statements still borrowed keep the owner alive; closing now only stops them from being cached again.
  for (auto& [sql, stmt] : owner_->idle) sqlite3_finalize(stmt);
  owner_->idle.clear();
  if (owner_->db != nullptr) sqlite3_close_v2(owner_->db);
  owner_->db = nullptr;
}

std::expected<Connection, SqliteError> Connection::open(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    SqliteError failure{rc, db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
    // SQLite usually hands back a handle even when opening fails, and it must be closed; null is
    // accepted.
    sqlite3_close_v2(db);
    return std::unexpected(std::move(failure));
  }
  // Later errors carry the full code, such as 517 (SQLITE_BUSY_SNAPSHOT) instead of 5
  // (SQLITE_BUSY); compare the low 8 bits for the general kind.
  sqlite3_extended_result_codes(db, 1);
  auto owner = std::make_shared<Statement::Owner>();
  owner->db = db;
  return Connection(std::move(owner));
}

SqliteError Connection::error() const {
  return SqliteError{sqlite3_extended_errcode(owner_->db), sqlite3_errmsg(owner_->db)};
}

std::expected<void, SqliteError> Connection::execute(std::string_view sql) {
  // sqlite3_exec needs a terminated string.
  const std::string text(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(owner_->db, text.c_str(), nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return {};
  SqliteError failure{rc, message != nullptr ? message : sqlite3_errstr(rc)};
  sqlite3_free(message);
  return std::unexpected(std::move(failure));
}

std::expected<Statement, SqliteError> Connection::prepare(std::string_view sql) {
  std::string key(sql);
  if (auto it = owner_->idle.find(key); it != owner_->idle.end()) {
    sqlite3_stmt* stmt = it->second;
    // Taken out of the cache while borrowed, so two holders never step the same statement.
    owner_->idle.erase(it);
    return Statement(stmt, std::move(key), owner_);
  }
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(sqlite_error_from_code(SQLITE_TOOBIG));
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(owner_->db, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                                    &stmt, &tail);
  if (rc != SQLITE_OK) return std::unexpected(error());
  // SQL that is blank or only a comment compiles to no statement without an error.
  if (stmt == nullptr) return std::unexpected(SqliteError{SQLITE_MISUSE, "empty SQL statement"});
  return Statement(stmt, std::move(key), owner_);
}

std::expected<std::int64_t, SqliteError> Connection::query_int64(std::string_view sql) {
  auto statement = prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  if (!*row) return std::unexpected(SqliteError{SQLITE_DONE, "query returned no rows"});
  // Read before `run` moves past the row. Running to the end reports an error that appears after
  // the first row.
  const std::int64_t value = statement->column_int64(0);
  if (auto rest = statement->run(); !rest) return std::unexpected(std::move(rest.error()));
  return value;
}

std::expected<void, SqliteError> Connection::set_busy_timeout(std::chrono::milliseconds timeout) {
  const auto ms = std::min<std::int64_t>(timeout.count(), INT_MAX);
  // -5 ms becomes 0, which turns waiting off; 3,000,000,000 ms becomes 2,147,483,647.
  const int rc = sqlite3_busy_timeout(owner_->db, static_cast<int>(std::max<std::int64_t>(ms, 0)));
  if (rc != SQLITE_OK) return std::unexpected(error());
  return {};
}

std::int64_t Connection::changes() const { return sqlite3_changes64(owner_->db); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(owner_->db); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(owner_->db) == 0; }

sqlite3* Connection::raw() const { return owner_->db; }

std::size_t Connection::cached_statement_count() const { return owner_->idle.size(); }

// ---- Transaction ----

std::expected<Transaction, SqliteError> Transaction::begin_immediate(Connection& connection) {
  // IMMEDIATE takes the write lock now, so a competing writer shows up here and not at a later
  // write.
  if (auto begun = connection.execute("BEGIN IMMEDIATE;"); !begun) return std::unexpected(std::move(begun.error()));
  return Transaction(connection);
}

std::expected<void, SqliteError> Transaction::commit() {
  // Cleared first, so the destructor does not roll back after this and a second commit is an
  // error.
  Connection* connection = std::exchange(connection_, nullptr);
  if (connection == nullptr) return std::unexpected(SqliteError{SQLITE_MISUSE, "transaction already ended"});
  auto committed = connection->execute("COMMIT;");
  // A failed COMMIT can leave the transaction open, which would block the next BEGIN; the caller
  // still gets the commit's error.
  if (!committed) (void)connection->execute("ROLLBACK;");
  return committed;
}

// The connection must outlive the transaction and must not be moved meanwhile.
Transaction::~Transaction() {
  if (connection_ != nullptr) (void)connection_->execute("ROLLBACK;");
}

}  // namespace palvo::userdata
