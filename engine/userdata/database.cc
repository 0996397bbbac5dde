// GCC 12 reports a false "may be used uninitialized" inside std::move_only_function when a job is moved through
// the worker's message variant; the warning must be off before the standard headers are read. Clang has no such
// warning (and would warn about the unknown name).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "engine/userdata/database.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <ctime>
#include <vector>

#include <fmt/core.h>

namespace palvo::userdata::database {

namespace {

constexpr std::string_view kCategory = "userdata::database";
constexpr auto kOpeningBusyTimeout = std::chrono::seconds(10);
constexpr auto kWriterBusyTimeout = std::chrono::milliseconds(250);
constexpr auto kDeleteJournalReaderBusyTimeout = std::chrono::milliseconds(20);
constexpr int kWriterFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int kReaderFlags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
constexpr std::string_view kSnapshotSuffix = ".pre-engine";
constexpr std::string_view kPartialSuffix = ".partial";

std::expected<void, UserDataDatabaseError> pragma_set(Connection& connection, std::string_view sql) {
  // Some pragmas answer a row (journal_mode does); step through it.
  auto statement = connection.prepare(sql);
  if (!statement) return std::unexpected(UserDataDatabaseError(std::move(statement.error())));
  if (auto ran = statement->run(); !ran) return std::unexpected(UserDataDatabaseError(std::move(ran.error())));
  return {};
}

std::expected<bool, SqliteError> query_bool(Connection& connection, std::string_view sql) {
  auto value = connection.query_int64(sql);
  if (!value) return std::unexpected(std::move(value.error()));
  return *value != 0;
}

bool process_is_gone(pid_t pid) { return kill(pid, 0) == -1 && errno == ESRCH; }

// The companions SQLite keeps next to a database file; they hold its content too.
constexpr std::string_view kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  std::filesystem::path out = path;
  out += std::string(suffix);
  return out;
}

// Takes the group's and others' bits off a regular file this user owns; anything else is left alone.
void tighten_if_owned(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) {
    (void)::fchmod(fd, info.st_mode & 0700);
  }
  ::close(fd);
}

// Renames without ever replacing: false with EEXIST when `to` is taken.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool exists_no_follow(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Moves the file (or whatever is there) and its companions to `target` (or `target.2`, `.3`, … when that is
// taken), all or nothing. Answers where the file went.
std::expected<std::filesystem::path, UserDataDatabaseError> move_aside(const std::filesystem::path& path,
                                                                       const std::filesystem::path& target) {
  const auto io_error = [](int code) {
    return std::unexpected(UserDataDatabaseError::io(std::error_code(code, std::generic_category())));
  };
  if (!exists_no_follow(path)) return io_error(ENOENT);
  std::filesystem::path moved_to;
  for (int n = 1; n <= 100 && moved_to.empty(); ++n) {
    const std::filesystem::path candidate = n == 1 ? target : with_suffix(target, fmt::format(".{}", n));
    if (rename_without_replacing(path, candidate)) {
      moved_to = candidate;
    } else if (errno != EEXIST) {
      return io_error(errno);
    }
  }
  if (moved_to.empty()) return io_error(EEXIST);
  // A journal left beside a fresh file would be replayed into it: the companions go with the file, or the file
  // comes back.
  std::vector<std::string_view> moved;
  for (std::string_view suffix : kCompanionSuffixes) {
    const auto from = with_suffix(path, suffix);
    if (!exists_no_follow(from)) continue;
    if (rename_without_replacing(from, with_suffix(moved_to, suffix))) {
      moved.push_back(suffix);
      continue;
    }
    const int failed = errno;
    for (std::string_view back : moved) {
      (void)::rename(with_suffix(moved_to, back).c_str(), with_suffix(path, back).c_str());
    }
    (void)::rename(moved_to.c_str(), path.c_str());
    return io_error(failed);
  }
  return moved_to;
}

}  // namespace

// ---- errors ----

UserDataDatabaseError UserDataDatabaseError::not_open(std::string_view file_name) {
  UserDataDatabaseError error;
  error.kind = UserDataDatabaseErrorKind::NotOpen;
  error.text = fmt::format("{} is not open", file_name);
  return error;
}

UserDataDatabaseError UserDataDatabaseError::inside_worker(std::string_view store_name) {
  UserDataDatabaseError error;
  error.kind = UserDataDatabaseErrorKind::InsideWorker;
  error.text = fmt::format("{}: perform called from inside the store's own worker", store_name);
  return error;
}

UserDataDatabaseError UserDataDatabaseError::worker_gone(std::string_view store_name) {
  UserDataDatabaseError error;
  error.kind = UserDataDatabaseErrorKind::WorkerGone;
  error.text = fmt::format("{}: the store's worker is no longer running", store_name);
  return error;
}

UserDataDatabaseError UserDataDatabaseError::too_new(std::string_view path, std::int64_t version) {
  UserDataDatabaseError error;
  error.kind = UserDataDatabaseErrorKind::TooNew;
  error.text = fmt::format("{}: user_version {} is newer than this build knows", path, version);
  error.version = version;
  return error;
}

UserDataDatabaseError UserDataDatabaseError::io(std::error_code code) {
  UserDataDatabaseError error;
  error.kind = UserDataDatabaseErrorKind::Io;
  error.text = code.message();
  return error;
}

// ---- schema helpers ----

std::expected<std::int64_t, SqliteError> user_version(Connection& connection) {
  return connection.query_int64("PRAGMA user_version;");
}

std::expected<void, SqliteError> set_user_version(Connection& connection, std::int64_t version) {
  // user_version is 32 bits in the file header.
  const auto clamped = std::clamp<std::int64_t>(version, INT32_MIN, INT32_MAX);
  return connection.execute(fmt::format("PRAGMA user_version = {};", clamped));
}

std::expected<bool, SqliteError> is_taken_over(Connection& connection) {
  auto id = connection.query_int64("PRAGMA application_id;");
  if (!id) return std::unexpected(std::move(id.error()));
  return static_cast<std::int32_t>(*id) == kAdoptionMark;
}

std::expected<void, SqliteError> mark_taken_over(Connection& connection) {
  return connection.execute(fmt::format("PRAGMA application_id = {};", kAdoptionMark));
}

std::expected<bool, SqliteError> has_tables(Connection& connection) {
  return query_bool(connection, "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table');");
}

std::expected<bool, SqliteError> table_exists(Connection& connection, std::string_view table) {
  auto statement =
      connection.prepare("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1);");
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto b = statement->bind_all(table); !b) return std::unexpected(std::move(b.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  return *row && statement->column_int64(0) != 0;
}

std::expected<bool, SqliteError> has_column(Connection& connection, std::string_view table, std::string_view column) {
  auto statement = connection.prepare("SELECT EXISTS (SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2);");
  if (!statement) return std::unexpected(std::move(statement.error()));
  if (auto b = statement->bind_all(table, column); !b) return std::unexpected(std::move(b.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  return *row && statement->column_int64(0) != 0;
}

// ---- snapshot ----

namespace internal {

std::expected<void, std::error_code> publish_without_replacing(const std::filesystem::path& temp,
                                                               const std::filesystem::path& target,
                                                               bool try_link) {
  if (try_link) {
    if (::link(temp.c_str(), target.c_str()) == 0) return {};
    const int failure = errno;
    if (failure == EEXIST) return {};
    // Where no hard link can be made, a rename that refuses to replace gives the same one-step publication.
    if (failure != EPERM && failure != ENOTSUP && failure != EOPNOTSUPP && failure != EXDEV) {
      return std::unexpected(std::error_code(failure, std::generic_category()));
    }
  }
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return {};
  const int failure = errno;
  if (failure == EEXIST) return {};
  if (failure != EINVAL && failure != ENOSYS && failure != ENOTSUP) {
    return std::unexpected(std::error_code(failure, std::generic_category()));
  }
  // The file system knows no such rename: test, then rename. Only another of our own processes adopting the
  // same file at the same instant could slip in between.
  struct stat info {};
  if (::stat(target.c_str(), &info) == 0) return {};
  if (::rename(temp.c_str(), target.c_str()) == 0) return {};
  return std::unexpected(std::error_code(errno, std::generic_category()));
}

void remove_stale_partials(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + std::string(kSnapshotSuffix) + ".";
  std::error_code ignored;
  const std::filesystem::path directory = path.has_parent_path() ? path.parent_path() : ".";
  std::filesystem::directory_iterator it(directory, ignored);
  if (ignored) return;
  for (; it != std::filesystem::directory_iterator(); it.increment(ignored)) {
    if (ignored) return;
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() + kPartialSuffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(kPartialSuffix)) {
      continue;
    }
    const std::string_view digits =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - kPartialSuffix.size());
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || end != digits.data() + digits.size() || pid <= 0) continue;
    // Our own partial is handled by the snapshot itself; a live process may still be writing its own.
    if (pid == ::getpid() || !process_is_gone(pid)) continue;
    std::error_code remove_failed;
    std::filesystem::remove(it->path(), remove_failed);
  }
}

std::expected<void, std::error_code> create_private_directories(const std::filesystem::path& directory) {
  std::filesystem::path partial;
  for (const auto& component : directory) {
    partial /= component;
    if (component.empty()) continue;
    struct stat info {};
    if (::stat(partial.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return std::unexpected(std::error_code(ENOTDIR, std::generic_category()));
      continue;
    }
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(std::error_code(errno, std::generic_category()));
    }
  }
  return {};
}

void keep_file_private(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else {
    tighten_if_owned(path);
  }
  for (std::string_view suffix : kCompanionSuffixes) tighten_if_owned(with_suffix(path, suffix));
}

std::filesystem::path damaged_path(const std::filesystem::path& path, std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc {};
  ::gmtime_r(&seconds, &utc);
  return with_suffix(path, fmt::format(".damaged-{:04}{:02}{:02}T{:02}{:02}{:02}Z", utc.tm_year + 1900,
                                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec));
}

}  // namespace internal

std::expected<bool, SqliteError> truncate_write_ahead_log(Connection& connection) {
  auto statement = connection.prepare("PRAGMA wal_checkpoint(TRUNCATE);");
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto row = statement->step();
  if (!row) return std::unexpected(std::move(row.error()));
  // The first column is 1 when a reader or writer kept the checkpoint from finishing.
  return !*row || statement->column_int64(0) == 0;
}

std::expected<void, UserDataDatabaseError> remove_takeover_snapshot(const std::filesystem::path& path) {
  std::filesystem::path snapshot = path;
  snapshot += std::string(kSnapshotSuffix);
  std::error_code error;
  std::filesystem::remove(snapshot, error);
  if (error) return std::unexpected(UserDataDatabaseError::io(error));
  return {};
}

std::expected<void, UserDataDatabaseError> snapshot_before_takeover(Connection& connection,
                                                                    const std::filesystem::path& path) {
  std::filesystem::path snapshot = path;
  snapshot += std::string(kSnapshotSuffix);
  struct stat info {};
  if (::stat(snapshot.c_str(), &info) == 0) return {};  // taken once, never replaced

  std::filesystem::path temp = snapshot;
  temp += fmt::format(".{}{}", ::getpid(), kPartialSuffix);
  std::error_code ignored;
  std::filesystem::remove(temp, ignored);
  // The copy holds what the person typed: made private before SQLite fills it (an empty file is a valid target).
  internal::keep_file_private(temp);

  auto statement = connection.prepare("VACUUM INTO ?1;");
  if (!statement) return std::unexpected(UserDataDatabaseError(std::move(statement.error())));
  if (auto b = statement->bind_all(temp.string()); !b) {
    return std::unexpected(UserDataDatabaseError(std::move(b.error())));
  }
  if (auto ran = statement->run(); !ran) return std::unexpected(UserDataDatabaseError(std::move(ran.error())));

  auto published = internal::publish_without_replacing(temp, snapshot);
  std::filesystem::remove(temp, ignored);
  if (!published) return std::unexpected(UserDataDatabaseError::io(published.error()));
  return {};
}

// ---- the open job ----

std::expected<OpenedConnections, UserDataDatabaseError> open_store_file(const OpenJobInput& input) {
  const std::filesystem::path& path = input.path;
  using Error = UserDataDatabaseError;
  auto sqlite_failed = [](SqliteError e) { return std::unexpected(Error(std::move(e))); };

  if (path.has_parent_path()) {
    if (auto made = internal::create_private_directories(path.parent_path()); !made) {
      return std::unexpected(Error::io(made.error()));
    }
  }
  internal::remove_stale_partials(path);
  // The files hold what the person typed: readable by them alone (SQLite gives its journals the file's mode).
  internal::keep_file_private(path);

  auto writer = Connection::open(path.string(), kWriterFlags);
  if (!writer) return sqlite_failed(std::move(writer.error()));
  if (auto set = writer->set_busy_timeout(kOpeningBusyTimeout); !set) return sqlite_failed(std::move(set.error()));

  // Nothing is written before this test, so a file of a newer build stays as it was.
  auto version = user_version(*writer);
  if (!version) return sqlite_failed(std::move(version.error()));
  if (*version > input.schema.known_version) return std::unexpected(Error::too_new(path.string(), *version));

  auto taken_over = is_taken_over(*writer);
  if (!taken_over) return sqlite_failed(std::move(taken_over.error()));
  if (!*taken_over) {
    auto tables = has_tables(*writer);
    if (!tables) return sqlite_failed(std::move(tables.error()));
    if (*tables) {
      if (auto copied = snapshot_before_takeover(*writer, path); !copied) return std::unexpected(copied.error());
    }
  }

  const bool delete_journal = input.journal == JournalMode::Delete;
  if (auto set = pragma_set(*writer, delete_journal ? "PRAGMA journal_mode = DELETE;" : "PRAGMA journal_mode = WAL;");
      !set) {
    return std::unexpected(set.error());
  }
  // NORMAL with a rollback journal can lose or corrupt committed data on power loss.
  if (delete_journal) {
    if (auto set = pragma_set(*writer, "PRAGMA synchronous = FULL;"); !set) return std::unexpected(set.error());
  }

  // Deleted rows are overwritten, not left readable in free pages.
  if (auto set = pragma_set(*writer, "PRAGMA secure_delete = ON;"); !set) return std::unexpected(set.error());
  // The writer serves the worker's small writes and the odd bulk job, never a look-up: a 512 KiB page cache instead
  // of SQLite's 2 MB keeps a backup import's pages from staying resident in the worker's heap for the rest of the
  // session (four writers: 5.5 MiB after importing months of use; the import itself takes about a fifth longer).
  // Only a cache: a failure to set it is no reason to leave the store closed.
  (void)pragma_set(*writer, "PRAGMA cache_size = -512;");

  if (input.schema.apply_schema) {
    if (auto applied = input.schema.apply_schema(*writer); !applied) return std::unexpected(applied.error());
  }
  if (!*taken_over && input.schema.mark_on_open) {
    if (auto marked = mark_taken_over(*writer); !marked) return sqlite_failed(std::move(marked.error()));
  }
  if (auto set = writer->set_busy_timeout(kWriterBusyTimeout); !set) return sqlite_failed(std::move(set.error()));

  auto reader = Connection::open(path.string(), kReaderFlags);
  if (!reader) return sqlite_failed(std::move(reader.error()));
  const auto reader_timeout = delete_journal ? kDeleteJournalReaderBusyTimeout : std::chrono::milliseconds(0);
  if (auto set = reader->set_busy_timeout(reader_timeout); !set) return sqlite_failed(std::move(set.error()));
  return OpenedConnections{std::move(*writer), std::move(*reader)};
}

// ---- UserDataDatabase ----

UserDataDatabase::UserDataDatabase(std::string name, std::filesystem::path path, JournalMode journal,
                                   StoreSchema schema, ThreadStarter start_thread)
    : name_(std::move(name)),
      path_(std::move(path)),
      journal_(journal),
      schema_(std::move(schema)),
      start_thread_(std::move(start_thread)) {}

UserDataDatabase::~UserDataDatabase() = default;

Worker& UserDataDatabase::worker() {
  std::call_once(worker_once_, [&] { worker_ = Worker::start(name_, start_thread_); });
  return *worker_;
}

std::string UserDataDatabase::file_name() const {
  if (path_.has_filename()) return path_.filename().string();
  return path_.string();
}

std::optional<std::string> UserDataDatabase::open_failure() const {
  std::lock_guard lock(outcome_->mutex);
  return outcome_->failure;
}

OpenMessage UserDataDatabase::open_message() {
  OpenJobInput input{name_, path_, journal_, schema_};
  return OpenMessage{[input = std::move(input), reader = reader_, ready = ready_, outcome = outcome_]() mutable
                         -> std::optional<Connection> {
    auto opened = open_store_file(input);
    if (!opened) {
      log::error(kCategory, "storage.open_failed name={} error={}", input.name, opened.error().text);
      std::lock_guard lock(outcome->mutex);
      outcome->failure = opened.error().text;
      return std::nullopt;
    }
    {
      std::lock_guard lock(reader->mutex);
      reader->connection = std::move(opened->reader);
    }
    {
      std::lock_guard lock(outcome->mutex);
      outcome->failure.reset();
    }
    ready->store(true, std::memory_order_release);
    log::info(kCategory, "storage.open name={}", input.name);
    return std::move(opened->writer);
  }};
}

void UserDataDatabase::open() {
  if (open_requested_.exchange(true)) return;
  if (!worker().send(open_message())) {
    std::lock_guard lock(outcome_->mutex);
    outcome_->failure = UserDataDatabaseError::worker_gone(name_).text;
  }
}

std::expected<std::optional<std::filesystem::path>, UserDataDatabaseError> UserDataDatabase::replace_damaged_file(
    std::chrono::system_clock::time_point now) {
  using Moved = std::expected<std::optional<std::filesystem::path>, UserDataDatabaseError>;
  if (inside_worker_job()) return std::unexpected(UserDataDatabaseError::inside_worker(name_));
  if (ready() || !open_failure()) return std::nullopt;

  // The move runs on the worker, which holds no connection to the file while its open has failed.
  auto [reply, answer] = OneShot<Moved>::make();
  JobMessage move{[path = path_, target = internal::damaged_path(path_, now),
                   reply = std::move(reply)](Connection* connection) mutable {
    if (connection != nullptr) {
      reply.send(Moved(std::nullopt));  // the store is open after all: nothing to move
      return;
    }
    auto moved = move_aside(path, target);
    reply.send(moved ? Moved(std::move(*moved)) : Moved(std::unexpect, std::move(moved.error())));
  }};
  if (!worker().send(std::move(move))) return std::unexpected(UserDataDatabaseError::worker_gone(name_));
  std::optional<Moved> moved = answer.wait();
  if (!moved) return std::unexpected(UserDataDatabaseError::worker_gone(name_));
  if (!*moved || !**moved) return std::move(*moved);
  log::warn(kCategory, "storage.moved_aside name={} to={}", name_, (**moved)->filename().string());

  open_requested_.store(true);
  if (!worker().send(open_message())) return std::unexpected(UserDataDatabaseError::worker_gone(name_));
  wait_for_queued_writes();
  if (!ready()) {
    UserDataDatabaseError error;
    error.kind = UserDataDatabaseErrorKind::Io;
    error.text = open_failure().value_or("the fresh file did not open");
    return std::unexpected(std::move(error));
  }
  return std::move(*moved);
}

void UserDataDatabase::write(std::move_only_function<std::expected<void, SqliteError>(Connection&)> job) {
  JobMessage message{[job = std::move(job), name = name_](Connection* connection) mutable {
    if (connection == nullptr) return;  // the store never opened
    if (auto done = job(*connection); !done) {
      log::error(kCategory, "storage.write_failed name={} error={}", name, done.error().message);
    }
  }};
  auto sent = worker().try_send(std::move(message));
  if (sent) return;
  if (sent.error().reason == SendFailure::Full) {
    log::warn(kCategory, "storage.write_dropped name={} reason=queue_full", name_);
  } else {
    log::error(kCategory, "storage.write_dropped name={} reason=worker_gone", name_);
  }
}

void UserDataDatabase::wait_for_queued_writes() {
  if (inside_worker_job()) return;
  auto [acknowledge, acknowledged] = OneShot<std::monostate>::make();
  if (!worker().send(FlushMessage{std::move(acknowledge)})) return;
  (void)acknowledged.wait();
}

void UserDataDatabase::wait_long_for_locks(bool long_wait) {
  if (!ready()) return;
  const auto timeout = long_wait ? std::chrono::milliseconds(kOpeningBusyTimeout) : kWriterBusyTimeout;
  (void)perform([timeout](Connection& connection) -> std::expected<void, UserDataDatabaseError> {
    if (auto set = connection.set_busy_timeout(timeout); !set) return std::unexpected(std::move(set.error()));
    return {};
  });
}

void UserDataDatabase::log_perform_failure(std::string_view text) const {
  log::error(kCategory, "storage.perform_failed name={} error={}", name_, text);
}

}  // namespace palvo::userdata::database
