// One user-data SQLite file with its worker thread and its read-only connection. A store reaches its file in
// three ways: `perform` (run a job on the worker and wait), `write` (queue a job, drop it when the queue is full)
// and `read` (query the reader on the caller's thread, only when it is free at this instant).
#pragma once

#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include "engine/common/log.h"
#include "engine/userdata/sqlite.h"
#include "engine/userdata/worker.h"

namespace palvo::userdata::database {

using userdata::immediate_transaction;

// The journal of the four files; numbered as the protocol's `UserDataJournal`.
enum class JournalMode : std::uint8_t { Wal = 0, Delete = 1 };

// `application_id` of an adopted file: the ASCII bytes of "PALV", most significant first.
inline constexpr std::int32_t kAdoptionMark = 0x50414C56;

enum class UserDataDatabaseErrorKind { NotOpen, InsideWorker, WorkerGone, TooNew, Sqlite, Io };

struct UserDataDatabaseError {
  UserDataDatabaseErrorKind kind = UserDataDatabaseErrorKind::Sqlite;
  std::string text;              // the display text
  int sqlite_code = 0;           // Sqlite
  std::int64_t version = 0;      // TooNew: the file's user_version

  UserDataDatabaseError() = default;
  UserDataDatabaseError(SqliteError failure)  // NOLINT: SQLite failures convert where a job returns them
      : kind(UserDataDatabaseErrorKind::Sqlite), text(std::move(failure.message)), sqlite_code(failure.code) {}

  static UserDataDatabaseError not_open(std::string_view file_name);
  static UserDataDatabaseError inside_worker(std::string_view store_name);
  static UserDataDatabaseError worker_gone(std::string_view store_name);
  static UserDataDatabaseError too_new(std::string_view path, std::int64_t version);
  static UserDataDatabaseError io(std::error_code code);
};

// What opening needs to know about a store; each store supplies its own.
struct StoreSchema {
  // Creates or migrates the store's tables on the writable connection.
  std::function<std::expected<void, UserDataDatabaseError>(Connection&)> apply_schema;
  // The highest `user_version` this build understands; a newer file is left untouched.
  std::int64_t known_version = 0;
  // Whether the open job writes the adoption mark (the custom dictionary marks in its own adoption step).
  bool mark_on_open = true;
};

// An error type a `perform` job may return: made from a database error, with a display text to log.
template <class E>
concept StoreError = std::constructible_from<E, UserDataDatabaseError> && requires(const E& e) {
  { e.text } -> std::convertible_to<std::string_view>;
};

// The read-only connection, installed once by the open job; look-ups only ever try its lock.
struct ReaderSlot {
  std::mutex mutex;
  std::optional<Connection> connection;
};

class UserDataDatabase {
 public:
  // Touches no file; the worker starts on first use.
  UserDataDatabase(std::string name, std::filesystem::path path, JournalMode journal, StoreSchema schema,
                   ThreadStarter start_thread = start_std_thread);
  UserDataDatabase(const UserDataDatabase&) = delete;
  UserDataDatabase& operator=(const UserDataDatabase&) = delete;
  ~UserDataDatabase();

  // Queues the open job once; later calls do nothing.
  void open();

  // Runs `job(connection)` on the worker and waits for its result without a time limit. `job` returns
  // std::expected<T, E>; a store that did not open answers NotOpen.
  template <class F>
  auto perform(F&& job) -> std::invoke_result_t<F&, Connection&>;

  // Queues `job` and returns at once. Dropped (with a log line) when the queue is full or the worker gone;
  // skipped silently when the store never opened.
  void write(std::move_only_function<std::expected<void, SqliteError>(Connection&)> job);

  // Runs `query(reader)` on this thread when the store is ready and its reader is free at this instant;
  // nothing otherwise. `query` returns std::expected<T, SqliteError>.
  template <class F>
  auto read(F&& query) -> std::optional<typename std::invoke_result_t<F&, Connection&>::value_type>;

  // Returns once every message queued before the call has been handled; at once inside a worker job.
  void wait_for_queued_writes();
  // The writer's busy timeout: 10 s when `long_wait`, else 250 ms.
  void wait_long_for_locks(bool long_wait);

  const std::string& name() const { return name_; }
  const std::filesystem::path& path() const { return path_; }
  JournalMode journal() const { return journal_; }
  bool ready() const { return ready_->load(std::memory_order_acquire); }
  // The last path component, or the whole path when it has none.
  std::string file_name() const;
  // Why the store is closed, once its open job failed (or its worker is gone); nothing while open or opening.
  std::optional<std::string> open_failure() const;

  // For a store whose open failed (a damaged or too new file, or something else in its place): moves what is at
  // the path, with its journal files, aside to "<name>.damaged-<UTC time>" (never deleting it) and opens a fresh
  // file there. Answers where the old file went, or nothing when the store is not closed by a failed open; an
  // error when nothing could be moved or the fresh file does not open either.
  std::expected<std::optional<std::filesystem::path>, UserDataDatabaseError> replace_damaged_file(
      std::chrono::system_clock::time_point now);

 private:
  struct OpenOutcome {
    std::mutex mutex;
    std::optional<std::string> failure;
  };

  Worker& worker();
  OpenMessage open_message();
  void log_perform_failure(std::string_view text) const;

  std::string name_;
  std::filesystem::path path_;
  JournalMode journal_;
  StoreSchema schema_;
  ThreadStarter start_thread_;
  std::shared_ptr<ReaderSlot> reader_ = std::make_shared<ReaderSlot>();
  std::shared_ptr<std::atomic<bool>> ready_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<OpenOutcome> outcome_ = std::make_shared<OpenOutcome>();
  std::atomic<bool> open_requested_{false};
  std::once_flag worker_once_;
  std::unique_ptr<Worker> worker_;
};

// ---- schema helpers for the stores' `apply_schema` steps (all on the writable connection) ----

std::expected<std::int64_t, SqliteError> user_version(Connection& connection);
// `version` is written into the pragma as a number (a pragma cannot take a bound parameter).
std::expected<void, SqliteError> set_user_version(Connection& connection, std::int64_t version);
std::expected<bool, SqliteError> is_taken_over(Connection& connection);
std::expected<void, SqliteError> mark_taken_over(Connection& connection);
std::expected<bool, SqliteError> has_tables(Connection& connection);
std::expected<bool, SqliteError> table_exists(Connection& connection, std::string_view table);
std::expected<bool, SqliteError> has_column(Connection& connection, std::string_view table, std::string_view column);

// Empties the write-ahead log into the file and truncates it to nothing, so text deleted from the tables is
// not left behind in the log. Answers false when a reader kept the log from being emptied whole. A no-op under
// the rollback journal.
std::expected<bool, SqliteError> truncate_write_ahead_log(Connection& connection);

// The one-time copy of an unadopted file at `path` + ".pre-engine", published under that name in one step.
std::expected<void, UserDataDatabaseError> snapshot_before_takeover(Connection& connection,
                                                                    const std::filesystem::path& path);
// Removes that copy: after a reset it would still hold the text the person asked to clear. Nothing there is
// success.
std::expected<void, UserDataDatabaseError> remove_takeover_snapshot(const std::filesystem::path& path);

// The open job's steps up to the reader (the job then installs the reader and marks the store ready).
struct OpenJobInput {
  std::string name;
  std::filesystem::path path;
  JournalMode journal;
  StoreSchema schema;
};
struct OpenedConnections {
  Connection writer;
  Connection reader;
};
std::expected<OpenedConnections, UserDataDatabaseError> open_store_file(const OpenJobInput& input);

namespace internal {
// Moves the finished copy `temp` to `target` without ever replacing what is there; answers success when
// `target` already exists. Tries a hard link first unless `try_link` is false.
std::expected<void, std::error_code> publish_without_replacing(const std::filesystem::path& temp,
                                                               const std::filesystem::path& target,
                                                               bool try_link = true);
// Removes "<file>.pre-engine.<pid>.partial" files left by processes that no longer run.
void remove_stale_partials(const std::filesystem::path& path);
// Creates the missing folders of `directory`, each readable by its owner only.
std::expected<void, std::error_code> create_private_directories(const std::filesystem::path& directory);
// Makes sure the file at `path` is readable by its owner only: creates it empty with mode 0600 when nothing is
// there, and takes the group's and others' bits off an existing regular file (and its "-wal", "-shm" and
// "-journal" files) that this user owns. Best effort: what cannot be changed is left to the open to report.
void keep_file_private(const std::filesystem::path& path);
// "<path>.damaged-<UTC time>": the time as "YYYYMMDDTHHMMSSZ".
std::filesystem::path damaged_path(const std::filesystem::path& path, std::chrono::system_clock::time_point now);
}  // namespace internal

// ---- templates ----

template <class F>
auto UserDataDatabase::perform(F&& job) -> std::invoke_result_t<F&, Connection&> {
  using Result = std::invoke_result_t<F&, Connection&>;
  static_assert(is_expected<Result>::value, "a perform job returns std::expected");
  using E = typename Result::error_type;
  static_assert(StoreError<E>, "a perform job's error is made from UserDataDatabaseError and has a text");

  if (inside_worker_job()) return std::unexpected(E(UserDataDatabaseError::inside_worker(name_)));
  const std::string file = file_name();
  auto [reply, answer] = OneShot<Result>::make();
  JobMessage message{[job = std::forward<F>(job), reply = std::move(reply), file](Connection* connection) mutable {
    if (connection == nullptr) {
      reply.send(Result(std::unexpect, E(UserDataDatabaseError::not_open(file))));
    } else {
      reply.send(job(*connection));
    }
  }};
  if (!worker().send(std::move(message))) return std::unexpected(E(UserDataDatabaseError::worker_gone(name_)));
  std::optional<Result> result = answer.wait();
  if (!result) return std::unexpected(E(UserDataDatabaseError::worker_gone(name_)));
  if (!*result) log_perform_failure(result->error().text);
  return std::move(*result);
}

template <class F>
auto UserDataDatabase::read(F&& query) -> std::optional<typename std::invoke_result_t<F&, Connection&>::value_type> {
  using Result = std::invoke_result_t<F&, Connection&>;
  static_assert(is_expected<Result>::value, "a read query returns std::expected");
  if (!ready()) return std::nullopt;
  std::unique_lock lock(reader_->mutex, std::try_to_lock);
  if (!lock.owns_lock() || !reader_->connection) return std::nullopt;
  Result result = query(*reader_->connection);
  if (!result) {
    log::error("userdata::database", "storage.read_failed name={} error={}", name_, result.error().message);
    return std::nullopt;
  }
  return std::move(*result);
}

}  // namespace palvo::userdata::database
