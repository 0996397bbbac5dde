// The database layer: the three ways in (perform, write, read), the worker and its queue.
#include "engine/userdata/database.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::database {
namespace {

using testing::LogCapture;
using testing::TempDir;
using namespace std::chrono_literals;

using Done = std::expected<void, UserDataDatabaseError>;

// Body of the write jobs below. Preparing, binding and running can each fail, and the first error
// is handed back to the database layer, which does the reporting.
std::expected<void, SqliteError> insert_row(Connection& c, std::int64_t id) {
  auto insert = c.prepare("INSERT INTO t(id, v) VALUES (?1, 'w');");
  if (!insert) return std::unexpected(insert.error());
  if (auto b = insert->bind_all(id); !b) return b;
  return insert->run();
}

// The count runs as a job on the worker, behind whatever is already queued, so it includes writes
// requested earlier without a separate wait. On failure it answers -1, which no real count can
// equal, so the caller's comparison fails too.
std::int64_t count_rows(UserDataDatabase& db) {
  auto n = db.perform([](Connection& c) -> std::expected<std::int64_t, UserDataDatabaseError> {
    auto v = c.query_int64("SELECT COUNT(*) FROM t;");
    if (!v) return std::unexpected(v.error());
    return *v;
  });
  EXPECT_TRUE(n) << (n ? "" : n.error().text);
  return n.value_or(-1);
}

// Linux allows a thread name 16 bytes including the terminating zero and refuses longer ones
// outright, so a name has to be cut before it is set.
TEST(WorkerThread, NamesAreCutToFifteenBytes) {
  struct Case {
    std::string_view name;
    std::string_view expected;
  };
  // "palvo-store-" takes 12 bytes, which leaves three for the store's name. In the last case
  // "palvo-store-ab" is 14 bytes and the next character takes three; a cut at 15 would keep one
  // byte of it, so the result stops at 14.
  const Case cases[] = {
      {"palvo-store-UserFrequencyStore", "palvo-store-Use"},
      {"palvo-user-data-open", "palvo-user-data"},
      {"short", "short"},
      {"exactly-15-byte", "exactly-15-byte"},
      // A cut inside a multi-byte character backs off to its start.
      {"palvo-store-ab\xE5\x8F\xB0", "palvo-store-ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(thread_name_for_platform(c.name), c.expected) << c.name;

  TempDir dir;
  UserDataDatabase db("UserFrequencyStore", dir / "f.db", JournalMode::Wal, testing::table_schema());
  db.open();
  // The job asks for the name of the thread it runs on, which checks that the cut name really
  // reached the worker and not just that the helper computes it.
  auto name = db.perform([](Connection&) -> std::expected<std::string, UserDataDatabaseError> {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    return std::string(buffer);
  });
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "palvo-store-Use");
}

// Nothing waits between open and the writes. The inserts need the table that the open job creates,
// so a count of 2 holds only if all four jobs ran in the order they were requested.
TEST(Perform, AnswersTheJobsResultAndSeesEarlierWrites) {
  TempDir dir;
  UserDataDatabase db("S", dir / "s.db", JournalMode::Wal, testing::table_schema());
  db.open();
  // Queued while the store opens: runs after the open job, in order.
  db.write([](Connection& c) { return insert_row(c, 1); });
  db.write([](Connection& c) { return insert_row(c, 2); });
  EXPECT_EQ(count_rows(db), 2);
}

// The refusal depends on the calling thread being a worker, not on which store is asked: here a's
// worker calls b, whose own worker is free. If such calls were let through, two stores whose jobs
// waited on each other would never finish.
TEST(Perform, RefusedInsideAnyWorkerJob) {
  TempDir dir;
  UserDataDatabase a("StoreA", dir / "a.db", JournalMode::Wal, testing::table_schema());
  UserDataDatabase b("StoreB", dir / "b.db", JournalMode::Wal, testing::table_schema());
  a.open();
  b.open();
  auto nested = a.perform([&](Connection&) -> std::expected<std::string, UserDataDatabaseError> {
    b.wait_for_queued_writes();  // returns at once instead of waiting on a worker
    // The inner job must not run at all; "ran" would come back if it did. The error names the
    // store that was asked, StoreB, not the one whose worker made the call.
    auto inner = b.perform([](Connection&) -> Done { return {}; });
    if (inner) return std::string("ran");
    return inner.error().text;
  });
  ASSERT_TRUE(nested);
  EXPECT_EQ(*nested, "StoreB: perform called from inside the store's own worker");
}

TEST(Perform, RefusedInsideTheOpenJobToo) {
  TempDir dir;
  UserDataDatabase other("Other", dir / "o.db", JournalMode::Wal, testing::table_schema());
  other.open();
  std::promise<std::string> seen;
  StoreSchema schema = testing::table_schema();
  // Copied before the member is replaced below; the wrapper calls this copy, since going through
  // the member would make it call itself.
  auto create = schema.apply_schema;
  schema.apply_schema = [&, create](Connection& c) -> Done {
    auto inner = other.perform([](Connection&) -> Done { return {}; });
    // A promise accepts one value, so this also relies on the schema step running a single time.
    seen.set_value(inner ? "ran" : inner.error().text);
    return create(c);
  };
  UserDataDatabase db("Mine", dir / "m.db", JournalMode::Wal, schema);
  db.open();
  auto future = seen.get_future();
  // A bounded wait, so that a deadlock is reported with its reason instead of blocking here
  // without a word.
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready) << "a schema step waiting on a store deadlocked";
  EXPECT_EQ(future.get(), "Other: perform called from inside the store's own worker");
  db.wait_for_queued_writes();
  // A refused call inside the schema step does no harm to the opening: the wrapper still creates
  // the table and the store becomes ready.
  EXPECT_TRUE(db.ready());
}

// The queue holds 256 jobs besides the one being run. A write that finds it full is dropped with a
// warning, as its caller does not wait, whereas perform owes its caller an answer and so waits for
// a place.
TEST(Write, FullQueueDropsTheWriteWhilePerformWaitsForRoom) {
  LogCapture logs;
  TempDir dir;
  UserDataDatabase db("Busy", dir / "busy.db", JournalMode::Wal, testing::table_schema());
  db.open();
  // Lets the open job finish first, so that it does not take up one of the places counted below.
  db.wait_for_queued_writes();
  std::latch started(1);
  std::latch release(1);
  std::atomic<int> ran{0};
  auto counted = [&](Connection&) -> std::expected<void, SqliteError> {
    ++ran;
    return {};
  };
  db.write([&](Connection& c) {
    started.count_down();
    release.wait();
    return counted(c);
  });
  // Waits until the worker has taken the blocking job off the queue. Otherwise that job could
  // still hold a place, and one of the 256 writes would be dropped too early.
  started.wait();
  for (int i = 0; i < 256; ++i) db.write(counted);
  EXPECT_FALSE(logs.contains("storage.write_dropped"));
  db.write(counted);
  EXPECT_EQ(logs.count("Warn userdata::database: storage.write_dropped name=Busy reason=queue_full"), 1u);

  std::atomic<bool> performed{false};
  std::thread waiter([&] {
    (void)db.perform([](Connection&) -> Done { return {}; });
    performed = true;
  });
  // Gives the waiter time to reach the full queue. On a slow machine the check below merely proves
  // less; it cannot fail because the thread started late.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(performed.load()) << "perform must wait for room, not drop";
  // Has to come before the join: the waiter needs a free place, and none appears while the worker
  // is held.
  release.count_down();
  waiter.join();
  EXPECT_TRUE(performed.load());
  // The total is final here, since perform's job was queued last and its return means the earlier
  // ones are done: 1 + 256 = 257. That also matters for the captured references, which must not be
  // used after the test ends.
  EXPECT_EQ(ran.load(), 257) << "the blocked job and the 256 queued ones ran; the dropped one did not";
}

// One read at a time gets the reader. A second one does not wait for it but answers nothing, so a
// slow read cannot hold up its caller.
TEST(Read, BusyReaderAnswersNothingAtOnce) {
  LogCapture logs;
  TempDir dir;
  UserDataDatabase db("Reader", dir / "r.db", JournalMode::Delete, testing::table_schema());
  db.open();
  db.wait_for_queued_writes();
  auto count = [](Connection& c) { return c.query_int64("SELECT COUNT(*) FROM t;"); };
  // A baseline of 0 from an empty table, which shows that the nothing expected later differs from
  // a count of zero.
  ASSERT_EQ(db.read(count), std::optional<std::int64_t>(0));

  std::latch holding(1);
  std::latch release(1);
  std::thread holder([&] {
    (void)db.read([&](Connection& c) {
      holding.count_down();
      release.wait();
      return c.query_int64("SELECT 1;");
    });
  });
  // Ensures the other thread is inside its read, and so holds the reader, before the competing
  // read is tried.
  holding.wait();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(db.read(count), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  release.count_down();
  holder.join();
  // Finding the reader busy is an ordinary outcome and is not logged; a query that fails is, as
  // checked further down.
  EXPECT_FALSE(logs.contains("storage.read_failed"));
  EXPECT_EQ(db.read(count), std::optional<std::int64_t>(0));

  // A failing query is logged and answers nothing.
  EXPECT_EQ(db.read([](Connection& c) { return c.query_int64("SELECT nope FROM t;"); }), std::nullopt);
  EXPECT_TRUE(logs.contains("storage.read_failed name=Reader error=no such column: nope"));
}

// open is deliberately not called. A read neither opens the store nor waits for it, so even a
// query that needs no table answers nothing.
TEST(Read, NothingBeforeTheStoreIsReady) {
  TempDir dir;
  UserDataDatabase db("Early", dir / "e.db", JournalMode::Wal, testing::table_schema());
  EXPECT_EQ(db.read([](Connection& c) { return c.query_int64("SELECT 1;"); }), std::nullopt);
}

TEST(WaitForQueuedWrites, ReturnsOnlyAfterEarlierJobsRan) {
  TempDir dir;
  UserDataDatabase db("Flush", dir / "f.db", JournalMode::Wal, testing::table_schema());
  db.open();
  std::atomic<int> ran{0};
  for (int i = 0; i < 20; ++i) {
    // i is captured by value because the loop has moved on by the time the job runs. The short
    // sleep makes 20 jobs take at least 20 ms, so a wait that returned early would show in the
    // count.
    db.write([&, i](Connection& c) {
      std::this_thread::sleep_for(1ms);
      ++ran;
      return insert_row(c, i);
    });
  }
  db.wait_for_queued_writes();
  EXPECT_EQ(ran.load(), 20);
  EXPECT_EQ(db.read([](Connection& c) { return c.query_int64("SELECT COUNT(*) FROM t;"); }),
            std::optional<std::int64_t>(20));
}

// The second request comes while the first may still be queued or running, so the guard has to
// cover a requested opening, not just a finished one.
TEST(Open, RequestedTwiceRunsOnce) {
  TempDir dir;
  std::atomic<int> applied{0};
  StoreSchema schema = testing::table_schema();
  auto create = schema.apply_schema;
  schema.apply_schema = [&, create](Connection& c) {
    ++applied;
    return create(c);
  };
  UserDataDatabase db("Twice", dir / "t.db", JournalMode::Wal, schema);
  db.open();
  db.open();
  db.wait_for_queued_writes();
  EXPECT_EQ(applied.load(), 1);
  EXPECT_TRUE(db.ready());
}

// The file carries version 5 while the schema knows 4, so opening is refused. After that a write
// is skipped without a failure line, whereas perform returns NotOpen and logs it. Its text names
// the file, not the store.
TEST(ClosedStore, PerformAnswersNotOpenAndWritesAreSkipped) {
  LogCapture logs;
  TempDir dir;
  testing::make_sqlite_file(dir / "new.db", 1, /*user_version=*/5);
  UserDataDatabase db("Closed", dir / "new.db", JournalMode::Wal, testing::table_schema(/*known_version=*/4));
  db.open();
  db.write([](Connection& c) { return insert_row(c, 50); });
  auto result = db.perform([](Connection&) -> Done { return {}; });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, UserDataDatabaseErrorKind::NotOpen);
  EXPECT_EQ(result.error().text, "new.db is not open");
  EXPECT_TRUE(logs.contains("Error userdata::database: storage.perform_failed name=Closed error=new.db is not open"));
  EXPECT_FALSE(logs.contains("storage.write_failed"));
  EXPECT_EQ(db.read([](Connection& c) { return c.query_int64("SELECT 1;"); }), std::nullopt);
  ASSERT_TRUE(db.open_failure());
  EXPECT_NE(db.open_failure()->find("user_version 5 is newer than this build knows"), std::string::npos);
}

TEST(WorkerGone, EveryWayInFailsQuietlyOrWithWorkerGone) {
  LogCapture logs;
  TempDir dir;
  // Stands in for a system that cannot create threads. The function it receives is discarded, so
  // no job can ever run.
  ThreadStarter cannot_start = [](std::move_only_function<void()>) -> std::expected<std::thread, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  UserDataDatabase db("Gone", dir / "g.db", JournalMode::Wal, testing::table_schema(), cannot_start);
  db.open();
  // Neither of these two calls may block or crash when there is no worker to answer them.
  db.wait_for_queued_writes();
  db.wait_long_for_locks(true);
  auto result = db.perform([](Connection&) -> Done { return {}; });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, "Gone: the store's worker is no longer running");
  db.write([](Connection& c) { return insert_row(c, 1); });
  EXPECT_TRUE(logs.contains("Error userdata::database: storage.write_dropped name=Gone reason=worker_gone"));
  EXPECT_FALSE(db.ready());
  EXPECT_EQ(db.open_failure(), std::optional<std::string>("Gone: the store's worker is no longer running"));
  // The file is created by the open job on the worker, so without a worker nothing may appear on
  // disk.
  EXPECT_FALSE(std::filesystem::exists(dir / "g.db"));
}

// An exception, unlike a returned error, ends the worker for good. The caller waiting for that job
// still gets an answer, WorkerGone, and so does a later one; the exception's text goes to the log.
TEST(WorkerGone, AJobThatThrowsEndsTheWorker) {
  LogCapture logs;
  TempDir dir;
  UserDataDatabase db("Throws", dir / "x.db", JournalMode::Wal, testing::table_schema());
  db.open();
  auto thrown = db.perform([](Connection&) -> Done { throw std::runtime_error("boom"); });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().kind, UserDataDatabaseErrorKind::WorkerGone);
  auto later = db.perform([](Connection&) -> Done { return {}; });
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().kind, UserDataDatabaseErrorKind::WorkerGone);
  EXPECT_TRUE(logs.contains("storage.worker_failed name=Throws error=boom"));
}

// "/" has no last component, so the whole path is used instead of an empty name. Neither database
// is opened, so the paths need not exist.
TEST(FileName, LastComponentOrWholePath) {
  UserDataDatabase a("A", "/x/y/custom_dictionary.db", JournalMode::Wal, {});
  EXPECT_EQ(a.file_name(), "custom_dictionary.db");
  UserDataDatabase b("B", "/", JournalMode::Wal, {});
  EXPECT_EQ(b.file_name(), "/");
}

}  // namespace
}  // namespace palvo::userdata::database
