// Opening and adopting a user-data file: version check, snapshot, pragmas, adoption mark, reader.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/userdata/database.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::database {
namespace {

using testing::LogCapture;
using testing::TempDir;

// Joins with += because path's / operator would make the suffix a child of the file:
// user_frequency.db becomes user_frequency.db.pre-engine, in the same folder.
std::filesystem::path snapshot_of(const std::filesystem::path& path) {
  auto snapshot = path;
  snapshot += ".pre-engine";
  return snapshot;
}

// The wait lets the queued open finish, so the tests read ready(), the log and the file after its
// outcome is settled.
void open_and_wait(UserDataDatabase& db) {
  db.open();
  db.wait_for_queued_writes();
}

std::string writer_pragma(UserDataDatabase& db, std::string_view pragma) {
  auto value = db.perform([pragma](Connection& c) -> std::expected<std::string, UserDataDatabaseError> {
    auto statement = c.prepare(pragma);
    if (!statement) return std::unexpected(statement.error());
    // The outer test catches an error and the inner one a statement that ended without a row.
    // Column 0 can be read only while the statement stands on a row.
    if (auto row = statement->step(); !row || !*row) return std::string("?");
    return statement->column_text(0);
  });
  return value.value_or("failed");
}

TEST(OpenJob, NewFileInAMissingDirectory) {
  LogCapture logs;
  TempDir dir;
  // Two folder levels are missing, so the open has to make the whole chain and not just the last
  // folder.
  const auto path = dir / "deep" / "er" / "user_frequency.db";
  UserDataDatabase db("UserFrequencyStore", path, JournalMode::Wal, testing::table_schema(3));
  open_and_wait(db);
  ASSERT_TRUE(db.ready());
  EXPECT_FALSE(std::filesystem::exists(snapshot_of(path))) << "a new file has nothing to keep";
  // The 3 given to table_schema comes back as the file's user_version, and the adoption mark is
  // set on a new file too.
  EXPECT_EQ(testing::query_file(path, "PRAGMA user_version;"), 3);
  EXPECT_EQ(testing::query_file(path, "PRAGMA application_id;"), kAdoptionMark);
  EXPECT_EQ(writer_pragma(db, "PRAGMA journal_mode;"), "wal");
  EXPECT_TRUE(logs.contains("Info userdata::database: storage.open name=UserFrequencyStore"));
  // The reader sees what the writer committed.
  ASSERT_TRUE(db.perform([](Connection& c) -> std::expected<void, UserDataDatabaseError> {
    if (auto r = c.execute("INSERT INTO t(v) VALUES ('a');"); !r) return std::unexpected(r.error());
    return {};
  }));
  // Comparing with a filled optional makes a read that gives no value fail just as a wrong count
  // does.
  EXPECT_EQ(db.read([](Connection& c) { return c.query_int64("SELECT COUNT(*) FROM t;"); }),
            std::optional<std::int64_t>(1));
}

TEST(OpenJob, DeleteJournalIsFullySynchronous) {
  TempDir dir;
  UserDataDatabase db("S", dir / "s.db", JournalMode::Delete, testing::table_schema());
  open_and_wait(db);
  ASSERT_TRUE(db.ready());
  EXPECT_EQ(writer_pragma(db, "PRAGMA journal_mode;"), "delete");
  // SQLite does not store synchronous in the file, so this has to be asked on the writer's own
  // connection.
  EXPECT_EQ(writer_pragma(db, "PRAGMA synchronous;"), "2");  // FULL
}

TEST(OpenJob, NewerSchemaIsRefusedAndTheFileIsUntouched) {
  LogCapture logs;
  TempDir dir;
  const auto path = dir / "user_association.db";
  // The file already carries the adoption mark, which leaves the version as the ground for
  // refusal: 8 in the file against 7 in the schema.
  testing::make_sqlite_file(path, 3, /*user_version=*/8, /*application_id=*/kAdoptionMark);
  const std::string before = testing::read_file(path);
  UserDataDatabase db("UserAssociationStore", path, JournalMode::Delete, testing::table_schema(7));
  open_and_wait(db);
  EXPECT_FALSE(db.ready());
  EXPECT_EQ(testing::read_file(path), before);
  EXPECT_FALSE(std::filesystem::exists(snapshot_of(path)));
  EXPECT_TRUE(logs.contains(fmt::format(
      "Error userdata::database: storage.open_failed name=UserAssociationStore error={}: user_version 8 is newer "
      "than this build knows",
      path.string())));
}

TEST(OpenJob, CorruptFileStaysClosedAndUntouched) {
  LogCapture logs;
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  // The bytes follow a fixed pattern, so a failure can be repeated: they start 0, 138, 25 (7919 %
  // 251 is 138, and 276 % 251 is 25). That is not the text a SQLite file must begin with, and
  // SQLite answers "file is not a database".
  std::string garbage(8192, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) % 251);
  testing::write_file(path, garbage);
  UserDataDatabase db("LearnedPhraseStore", path, JournalMode::Wal, testing::table_schema(2));
  open_and_wait(db);
  EXPECT_FALSE(db.ready());
  EXPECT_EQ(testing::read_file(path), garbage);
  EXPECT_FALSE(std::filesystem::exists(snapshot_of(path)));
  EXPECT_TRUE(logs.contains("storage.open_failed name=LearnedPhraseStore error=file is not a database"));
  // After a failed open, perform returns an error instead of a result. Its text has the file name
  // without the folder, unlike the path in the version error of the previous test.
  auto result = db.perform([](Connection&) -> std::expected<void, UserDataDatabaseError> { return {}; });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, "learned_phrases.db is not open");
}

TEST(OpenJob, ForeignApplicationIdIsSnapshottedThenAdopted) {
  TempDir dir;
  const auto path = dir / "user_frequency.db";
  // Four rows, version 1 and another program's application id: three values by which the state
  // before the open can be told from the state after it.
  testing::make_sqlite_file(path, 4, /*user_version=*/1, /*application_id=*/0x12345678);
  UserDataDatabase db("UserFrequencyStore", path, JournalMode::Wal, testing::table_schema(3));
  open_and_wait(db);
  ASSERT_TRUE(db.ready());
  const auto snapshot = snapshot_of(path);
  ASSERT_TRUE(std::filesystem::exists(snapshot));
  // The copy has to be made before the schema step and the mark, since it still holds the old id,
  // version 1 and the four rows while the opened file has the mark and version 3.
  EXPECT_EQ(testing::query_file(snapshot, "PRAGMA application_id;"), 0x12345678);
  EXPECT_EQ(testing::query_file(snapshot, "PRAGMA user_version;"), 1);
  EXPECT_EQ(testing::query_file(snapshot, "SELECT COUNT(*) FROM t;"), 4);
  EXPECT_EQ(testing::query_file(path, "PRAGMA application_id;"), kAdoptionMark);
  EXPECT_EQ(testing::query_file(path, "PRAGMA user_version;"), 3);
  // The copy is written under a .partial name first, and that name must be gone once the snapshot
  // is published.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
  }
}

TEST(OpenJob, SnapshotIsMadeExactlyOnce) {
  TempDir dir;
  const auto path = dir / "custom_dictionary.db";
  // Starts with two rows and no mark; the counts at the end of the test build on that number.
  testing::make_sqlite_file(path, 2);
  // Unmarked after opening (the custom dictionary marks in its own adoption), so each open checks again.
  auto open_once = [&](int add_rows) {
    // The database lives inside the lambda, so it is destroyed when the call returns and the next
    // call opens the file afresh.
    UserDataDatabase db("CustomDictionaryStore", path, JournalMode::Delete, testing::table_schema(10, false));
    open_and_wait(db);
    ASSERT_TRUE(db.ready());
    for (int i = 0; i < add_rows; ++i) {
      // ASSERT_TRUE leaves just the lambda when it fails; the checks after the call still run.
      ASSERT_TRUE(db.perform([](Connection& c) -> std::expected<void, UserDataDatabaseError> {
        if (auto r = c.execute("INSERT INTO t(v) VALUES ('new');"); !r) return std::unexpected(r.error());
        return {};
      }));
    }
  };
  open_once(3);
  const auto snapshot = snapshot_of(path);
  ASSERT_TRUE(std::filesystem::exists(snapshot));
  const std::string first = testing::read_file(snapshot);
  // By now the file has five rows, so a snapshot taken again would differ from the first one.
  open_once(0);
  EXPECT_EQ(testing::read_file(snapshot), first) << "a second open must not replace the snapshot";
  // The snapshot keeps the 2 rows from before the first open, while the file has 2 + 3 = 5.
  EXPECT_EQ(testing::query_file(snapshot, "SELECT COUNT(*) FROM t;"), 2);
  EXPECT_EQ(testing::query_file(path, "SELECT COUNT(*) FROM t;"), 5);
  EXPECT_EQ(testing::query_file(path, "PRAGMA application_id;"), 0);

  // A marked file is never copied, whatever it holds.
  const auto marked = dir / "marked.db";
  testing::make_sqlite_file(marked, 2, 0, kAdoptionMark);
  UserDataDatabase db("M", marked, JournalMode::Wal, testing::table_schema());
  open_and_wait(db);
  EXPECT_TRUE(db.ready());
  EXPECT_FALSE(std::filesystem::exists(snapshot_of(marked)));
}

TEST(OpenJob, TakenSnapshotPathStopsTheCopyButNotTheOpen) {
  TempDir dir;
  const auto path = dir / "user_frequency.db";
  testing::make_sqlite_file(path, 2);
  // The text is not a database, so the later comparison shows at once whether the open wrote over
  // it.
  testing::write_file(snapshot_of(path), "someone else's");
  UserDataDatabase db("UserFrequencyStore", path, JournalMode::Wal, testing::table_schema(3));
  open_and_wait(db);
  EXPECT_TRUE(db.ready());
  EXPECT_EQ(testing::read_file(snapshot_of(path)), "someone else's");
  // The mark is set even though the snapshot path was taken: a file already standing there does
  // not hold up adoption.
  EXPECT_EQ(testing::query_file(path, "PRAGMA application_id;"), kAdoptionMark);
}

// What the person typed is readable by them alone: folders the open makes are 0700, files 0600, and an
// existing file of theirs is tightened on open.
TEST(OpenJob, FilesAndFoldersArePrivate) {
  // With umask 022, folders and files made with the usual modes come out as 0755 and 0644, so the
  // private modes below must come from the code being tested. The old value is kept because the
  // umask belongs to the whole process.
  const mode_t umask_before = ::umask(022);
  TempDir dir;
  const auto folder = dir / "new";
  const auto fresh = folder / "deeper" / "user_frequency.db";
  const auto existing = dir / "learned_phrases.db";
  testing::make_sqlite_file(existing, 2);  // tables, no mark: it is snapshotted before adoption
  // Sets the starting mode outright, so the check for 0600 proves that the open changed it.
  ASSERT_EQ(::chmod(existing.c_str(), 0644), 0);
  UserDataDatabase fresh_db("UserFrequencyStore", fresh, JournalMode::Wal, testing::table_schema(3));
  UserDataDatabase existing_db("LearnedPhraseStore", existing, JournalMode::Wal, testing::table_schema(3));
  open_and_wait(fresh_db);
  open_and_wait(existing_db);
  ASSERT_TRUE(fresh_db.ready());
  ASSERT_TRUE(existing_db.ready());
  // The inserts put rows in the write-ahead logs. Both databases must stay open until the modes
  // are checked, because SQLite deletes -wal and -shm when the last connection closes cleanly.
  for (UserDataDatabase* db : {&fresh_db, &existing_db}) {
    ASSERT_TRUE(db->perform([](Connection& c) -> std::expected<void, UserDataDatabaseError> {
      if (auto done = c.execute("INSERT INTO t (v) VALUES ('typed');"); !done) return std::unexpected(done.error());
      return {};
    }));
  }

  struct Case {
    std::filesystem::path path;
    mode_t mode;
  };
  // The outer new folder is listed as well as the inner one, since making a chain of folders can
  // give the parents a different mode. The -wal files matter as much as the database because they
  // hold the same typed rows.
  const Case cases[] = {
      {folder, 0700},
      {folder / "deeper", 0700},
      {fresh, 0600},
      {fresh.string() + "-wal", 0600},
      {fresh.string() + "-shm", 0600},
      {existing, 0600},
      {existing.string() + "-wal", 0600},
      {snapshot_of(existing), 0600},
  };
  for (const Case& c : cases) {
    struct stat info {};
    ASSERT_EQ(::stat(c.path.c_str(), &info), 0) << c.path;
    // The mask drops the file type bits from st_mode. The comparison is exact, so a missing owner
    // bit fails as well as an extra one for others.
    EXPECT_EQ(info.st_mode & 0777, c.mode) << c.path;
  }
  ::umask(umask_before);
}

TEST(Snapshot, PublishingNeverReplaces) {
  TempDir dir;
  const auto temp = dir / "x.partial";
  const auto target = dir / "x.pre-engine";
  // Both ways of publishing, with a hard link and without, must keep the same promise.
  for (bool try_link : {true, false}) {
    testing::write_file(temp, "copy");
    // Clears the target left by the previous pass; on the first pass there is none, and remove
    // then just returns false.
    std::filesystem::remove(target);
    ASSERT_TRUE(internal::publish_without_replacing(temp, target, try_link)) << try_link;
    EXPECT_EQ(testing::read_file(target), "copy");
    std::filesystem::remove(temp);  // a hard link shares the file; the snapshot step removes its temp too
    testing::write_file(temp, "newer copy");
    // True here means that a snapshot stands at the target, not that this call put it there. That
    // lets a caller treat an earlier snapshot as success.
    ASSERT_TRUE(internal::publish_without_replacing(temp, target, try_link)) << try_link;
    EXPECT_EQ(testing::read_file(target), "copy") << "an existing snapshot is kept";
  }
}

TEST(Snapshot, StalePartialsOfEndedProcessesAreRemoved) {
  TempDir dir;
  const auto path = dir / "user_frequency.db";
  // A child that ends at once supplies a process id that was real and no longer belongs to a
  // running process.
  const pid_t child = fork();
  // _exit skips the exit handlers and the output buffers copied from the parent, so the child does
  // not print or clean up on the test's behalf.
  if (child == 0) _exit(0);
  // fork gives -1 on failure, and waitpid(-1) would wait for whichever child came first.
  ASSERT_GT(child, 0);
  // Until it is waited for, an ended child still holds its process id and can look alive to a
  // check by id.
  waitpid(child, nullptr, 0);
  const auto stale = dir / fmt::format("user_frequency.db.pre-engine.{}.partial", child);
  // The parent process is running and is not the test itself, so this name stands for another live
  // writer.
  const auto live = dir / fmt::format("user_frequency.db.pre-engine.{}.partial", getppid());
  // Has the same ended process id as the stale file, so the database name at the front is all that
  // can spare it.
  const auto other_file = dir / fmt::format("user_association.db.pre-engine.{}.partial", child);
  for (const auto& p : {stale, live, other_file}) testing::write_file(p, "partial");
  UserDataDatabase db("UserFrequencyStore", path, JournalMode::Wal, testing::table_schema());
  open_and_wait(db);
  EXPECT_TRUE(db.ready());
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(live)) << "a running process may still be writing it";
  EXPECT_TRUE(std::filesystem::exists(other_file)) << "another store's partial is not ours to remove";
}

TEST(SchemaHelpers, TablesAndColumns) {
  // An in-memory database lasts as long as its connection, so this test needs no folder.
  auto c = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(c);
  EXPECT_FALSE(has_tables(*c).value());
  // A missing table counts as a missing column, not as an error; value() would throw on an error.
  EXPECT_FALSE(has_column(*c, "missing", "x").value());
  ASSERT_TRUE(c->execute("CREATE TABLE user_frequency(word TEXT, tl TEXT);"));
  EXPECT_TRUE(has_tables(*c).value());
  EXPECT_TRUE(table_exists(*c, "user_frequency").value());
  // Pasted into a query, the quote would end the name and '1'='1' would match whatever tables
  // exist. False shows that the text is compared as one plain name.
  EXPECT_FALSE(table_exists(*c, "user_frequency' OR '1'='1").value());
  EXPECT_TRUE(has_column(*c, "user_frequency", "tl").value());
  EXPECT_FALSE(has_column(*c, "user_frequency", "abbrev_count").value());
  // Creating a table does not mark the file; the mark appears only after mark_taken_over.
  EXPECT_FALSE(is_taken_over(*c).value());
  ASSERT_TRUE(mark_taken_over(*c));
  EXPECT_TRUE(is_taken_over(*c).value());
  ASSERT_TRUE(set_user_version(*c, 7));
  EXPECT_EQ(user_version(*c).value(), 7);
}

}  // namespace
}  // namespace palvo::userdata::database
