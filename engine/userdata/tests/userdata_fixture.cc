/*
 * Gives the user-data tests temporary directories, captured log lines and direct access to
 * database files. The file helpers open a short-lived connection of their own, so a test can
 * prepare, change or inspect a store's file apart from the store objects that may have it open.
 * Some helpers throw on failure and others record a test failure; an ASSERT in one of them ends
 * the helper and not the test that called it. LogCapture works on the process-wide log sink, so
 * two captures must not overlap.
 */
#include "engine/userdata/tests/userdata_fixture.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "engine/userdata/change_log.h"

namespace palvo::userdata::testing {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path()) {}

// mkdtemp overwrites the six X characters in place with a unique suffix and creates the directory,
// so it needs a writable buffer, and the final path is known only after the call. The base
// directory must exist.
TempDir::TempDir(const std::filesystem::path& base) {
  std::string pattern = (base / "palvo-userdata-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form is used because an exception leaving a destructor would end the process. A
  // directory that cannot be removed is left behind.
  std::filesystem::remove_all(path_, ignored);
}

namespace {
// Holds the shared state and not the LogCapture itself, because the log system owns the sink and
// the two have separate lifetimes.
class CaptureSink : public log::Sink {
 public:
  explicit CaptureSink(std::shared_ptr<LogCapture::Shared> shared) : shared_(std::move(shared)) {}
  void log(log::Level level, const std::string& category, const std::string& message) override {
    // Log lines can come from a store's background thread while a test is reading them.
    std::lock_guard lock(shared_->mutex);
    // Tests match on this layout, for example "Warn userdata::handle: " followed by the message,
    // so changing it breaks their expectations.
    shared_->lines.push_back(fmt::format("{} {}: {}", log::level_name(level), category, message));
  }

 private:
  std::shared_ptr<LogCapture::Shared> shared_;
};
}  // namespace

// The shared state must exist before the sink is built from it. The level is raised to Trace so
// that no line is filtered out before it reaches the sink.
LogCapture::LogCapture() : shared_(std::make_shared<Shared>()) {
  log::install_sink(std::make_unique<CaptureSink>(shared_));
  log::set_max_level(log::Level::Trace);
}

// Logging is switched off entirely; an earlier sink or level is not put back.
LogCapture::~LogCapture() {
  log::install_sink(nullptr);
  log::set_max_level_off();
}

// Returns a copy made under the lock, so callers can search it without holding up threads that are
// logging.
std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lines;
}

bool LogCapture::contains(std::string_view fragment) const { return count(fragment) > 0; }

// Counts lines and not occurrences: a line holding the fragment twice adds one.
std::size_t LogCapture::count(std::string_view fragment) const {
  std::size_t n = 0;
  for (const auto& line : lines()) n += line.find(fragment) != std::string::npos ? 1 : 0;
  return n;
}

// A file that cannot be opened reads as an empty string, so a test that must tell missing from
// empty has to check for existence itself.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds a database by hand, with ids from 1 and the texts "row 1", "row 2" and so on. Tests pass
// a high user_version to get a file that a store refuses to open. Throws on the first failure.
void make_sqlite_file(const std::filesystem::path& path, int rows, std::int64_t user_version,
                      std::int32_t application_id) {
  auto connection = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!connection) throw std::runtime_error(connection.error().message);
  auto ok = connection->execute("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);");
  // The loop ends as soon as a step fails, and the `if (ok)` chain carries that first error down
  // to the throw at the end.
  for (int i = 1; ok && i <= rows; ++i) {
    auto insert = connection->prepare("INSERT INTO t(id, v) VALUES (?1, ?2);");
    if (!insert) throw std::runtime_error(insert.error().message);
    ok = insert->bind_all(i, fmt::format("row {}", i));
    if (ok) ok = insert->run();
  }
  if (ok) ok = connection->execute(fmt::format("PRAGMA user_version = {};", user_version));
  if (ok) ok = connection->execute(fmt::format("PRAGMA application_id = {};", application_id));
  if (!ok) throw std::runtime_error(ok.error().message);
}

database::StoreSchema table_schema(std::int64_t known_version, bool mark_on_open) {
  return database::StoreSchema{
      [known_version](Connection& c) -> std::expected<void, database::UserDataDatabaseError> {
        // IF NOT EXISTS lets the schema run over a file that already has the table, such as one
        // from make_sqlite_file, without losing its rows.
        if (auto made = c.execute("CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, v TEXT);"); !made) {
          return std::unexpected(std::move(made.error()));
        }
        // Set last, so a file does not carry the version unless its table was made.
        if (auto set = database::set_user_version(c, known_version); !set) {
          return std::unexpected(std::move(set.error()));
        }
        return {};
      },
      known_version, mark_on_open};
}

// Opened read-only, so checking a file cannot create or change it. A missing file or table throws,
// which keeps it from passing for a count of zero.
std::int64_t query_file(const std::filesystem::path& path, std::string_view sql) {
  auto connection = Connection::open(path.string(), SQLITE_OPEN_READONLY);
  if (!connection) throw std::runtime_error(connection.error().message);
  auto value = connection->query_int64(sql);
  if (!value) throw std::runtime_error(value.error().message);
  return *value;
}

// Unlike query_file, this creates the file when it is missing.
void exec_file(const std::filesystem::path& path, std::string_view sql) {
  auto c = Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(c) << c.error().message;
  auto done = c->execute(sql);
  ASSERT_TRUE(done) << done.error().message << "\n" << sql;
}

// Makes generated test data repeatable: random() in the SQL gives way to an expression of the
// row's id and the seed. With seed 7, row 1 gets (2654435761 + 7) % 4294967291 = 2654435768.
// Positive ids give no negative values, which random() can. The match is case-sensitive.
std::string seeded_sql(std::string_view sql, std::uint32_t seed) {
  const std::string replacement = fmt::format("((rowid * 2654435761 + {}) % 4294967291)", seed);
  std::string out;
  constexpr std::string_view kRandom = "random()";
  for (std::size_t at = 0;;) {
    const std::size_t found = sql.find(kRandom, at);
    // After the last match `found` is npos, and the huge length is cut to the end of the text, so
    // the tail is appended before returning.
    out.append(sql.substr(at, found - at));
    if (found == std::string_view::npos) return out;
    out.append(replacement);
    at = found + kRandom.size();
  }
}

void save_copy(const std::filesystem::path& path, const std::filesystem::path& copy) {
  // VACUUM INTO refuses a target that already has content. Removing a file that does not exist is
  // no error.
  std::filesystem::remove(copy);
  auto c = Connection::open(path.string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(c) << c.error().message;
  auto s = c->prepare("VACUUM INTO ?1;");
  ASSERT_TRUE(s) << s.error().message;
  ASSERT_TRUE(s->bind(1, copy.string()));
  auto done = s->run();
  ASSERT_TRUE(done) << done.error().message;
}

// Copies the pages into the existing database instead of swapping the file, so connections that
// are open on it stay valid and see the restored content.
void restore_copy(const std::filesystem::path& copy, const std::filesystem::path& path) {
  auto from = Connection::open(copy.string(), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(from) << from.error().message;
  auto to = Connection::open(path.string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(to) << to.error().message;
  ASSERT_TRUE(to->set_busy_timeout(std::chrono::seconds(5)));
  sqlite3_backup* backup = sqlite3_backup_init(to->raw(), "main", from->raw(), "main");
  ASSERT_NE(backup, nullptr) << sqlite3_errmsg(to->raw());
  int stepped = SQLITE_OK;
  do {
    // -1 asks for the remaining pages in one step, so a copy without conflicts ends here with
    // SQLITE_DONE. A busy or locked database is retried after 5 ms, without a limit; any other
    // error ends the loop.
    stepped = sqlite3_backup_step(backup, -1);
    if (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED) sqlite3_sleep(5);
  } while (stepped == SQLITE_OK || stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED);
  // Called before the result is asserted, so the backup object is released on failure too.
  sqlite3_backup_finish(backup);
  ASSERT_EQ(stepped, SQLITE_DONE) << sqlite3_errstr(stepped);
}

void trim_log(const std::filesystem::path& path, std::int64_t keep) {
  auto c = Connection::open(path.string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(c) << c.error().message;
  // The store under test may hold the write lock, so wait for it for up to five seconds.
  ASSERT_TRUE(c->set_busy_timeout(std::chrono::seconds(5)));
  auto done = change_log::trim(*c, keep);
  ASSERT_TRUE(done) << done.error().message;
}

// Joins the columns of a row with "|" and writes NULL as a word, so a missing value differs from
// an empty one: x, an empty text, 1 and 0 give "x||1|0".
std::vector<std::string> rows_of(const std::filesystem::path& path, std::string_view sql) {
  auto c = Connection::open(path.string(), SQLITE_OPEN_READONLY);
  EXPECT_TRUE(c);
  auto s = c->prepare(sql);
  EXPECT_TRUE(s) << (s ? "" : s.error().message);
  std::vector<std::string> rows;
  while (s && *s->step()) {
    std::string row;
    for (int i = 0; i < s->column_count(); ++i)
      row += (i ? "|" : "") + (s->column_is_null(i) ? "NULL" : s->column_text(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Returns only the first column of each row, without separators.
std::vector<std::string> texts_of(const std::filesystem::path& path, std::string_view sql) {
  auto c = Connection::open(path.string(), SQLITE_OPEN_READONLY);
  EXPECT_TRUE(c);
  if (!c) return {};
  auto statement = c->prepare(sql);
  EXPECT_TRUE(statement) << statement.error().message;
  std::vector<std::string> out;
  while (statement && *statement->step()) out.push_back(statement->column_text(0));
  return out;
}

// Gives lines such as "tps/notone/k1" in rowid order. The id is pasted into the SQL between single
// quotes, so it must not contain one.
std::vector<std::string> stored_keys(const std::filesystem::path& path, std::string_view entry_id) {
  return texts_of(path, fmt::format("SELECT family || '/' || form || '/' || key FROM custom_search_key "
                                    "WHERE entry_id = '{}' ORDER BY rowid;",
                                    entry_id));
}

std::shared_ptr<database::UserDataDatabase> open_database(std::string store_name, const std::filesystem::path& path,
                                                          database::StoreSchema schema) {
  auto db = std::make_shared<database::UserDataDatabase>(std::move(store_name), path, database::JournalMode::Delete,
                                                         std::move(schema));
  db->open();
  // Waits for work that the open may have queued, so the caller sees a settled file. The database
  // is returned even when it did not open; the caller has to check ready().
  db->wait_for_queued_writes();
  return db;
}

std::shared_ptr<database::UserDataDatabase> open_ready_database(std::string store_name,
                                                                const std::filesystem::path& path,
                                                                database::StoreSchema schema) {
  auto db = open_database(std::move(store_name), path, std::move(schema));
  // An EXPECT, because ASSERT cannot be used in a function that returns a value. The failure text
  // is added to the message.
  EXPECT_TRUE(db->ready()) << db->open_failure().value_or("");
  return db;
}

// Asks for the DELETE journal so that tests find committed rows in the main file. A test that
// needs another journal or a background opening changes the returned request.
engine::UserDataRequest open_request(const TempDir& dir) {
  engine::UserDataRequest request;
  request.mutable_open()->set_directory(dir.path().string());
  request.mutable_open()->set_journal(engine::USER_DATA_JOURNAL_DELETE);
  return request;
}

}  // namespace palvo::userdata::testing
