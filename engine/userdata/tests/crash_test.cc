// A process killed in the middle of a stream of writes leaves a file that opens with every committed row.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include <gtest/gtest.h>

#include "engine/userdata/database.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::database {
namespace {

// A mirror's id is its row's id plus one million: row 7 pairs with 1000007. The SQL in write_pair
// and in the check below spells this number out, so all of them must change together.
constexpr std::int64_t kMirror = 1'000'000;

using Written = std::expected<std::int64_t, UserDataDatabaseError>;

// Each job commits a row and its mirror in one transaction, so a torn transaction would show as a lone row.
Written write_pair(Connection& c) {
  return immediate_transaction(c, [](Connection& tx) -> Written {
    // The filter keeps MAX from finding a mirror and jumping past a million. Ids therefore run 1,
    // 2, 3 without gaps, starting from COALESCE's 0 on an empty table, and the check's row count
    // depends on that.
    auto next = tx.query_int64("SELECT COALESCE(MAX(id), 0) + 1 FROM t WHERE id < 1000000;");
    if (!next) return std::unexpected(next.error());
    auto insert = tx.prepare("INSERT INTO t(id, v) VALUES (?1, ?2);");
    if (!insert) return std::unexpected(insert.error());
    for (std::int64_t id : {*next, *next + kMirror}) {
      if (auto b = insert->bind_all(id, std::string(200, 'x')); !b) return std::unexpected(b.error());
      if (auto r = insert->run(); !r) return std::unexpected(r.error());
      // SQLite refuses new bindings on a statement still mid-run, so the reset comes before the
      // mirror's turn.
      insert->reset();
    }
    return *next;
  });
}

// Runs in the forked child and leaves through _exit, so the copied test runner's exit handlers and
// buffered output never run twice. Codes 3 and 4 tell a failed commit from a failed report.
[[noreturn]] void run_writer(const std::filesystem::path& path, JournalMode journal, int report_fd) {
  UserDataDatabase db("CrashStore", path, journal, testing::table_schema());
  db.open();
  for (int i = 0; i < 100000; ++i) {
    auto committed = db.perform(write_pair);
    if (!committed) _exit(3);
    const std::int64_t id = *committed;
    // An id is reported after its commit has returned, so the parent may demand every id it reads.
    // Eight bytes go into a pipe in one piece, never half an id.
    if (write(report_fd, &id, sizeof id) != static_cast<ssize_t>(sizeof id)) _exit(4);
  }
  _exit(0);
}

// A killed process loses nothing the page cache holds, so memory-backed files show the same faults, faster.
std::filesystem::path scratch_base() {
  // The error code keeps a missing directory from throwing; the answer is then false and the
  // temporary directory is used.
  std::error_code failed;
  if (std::filesystem::is_directory("/dev/shm", failed) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

TEST(Crash, KilledWriterLeavesEveryCommittedRow) {
  testing::TempDir dir(scratch_base());
  const auto path = dir / "crash.db";
  std::mt19937 random(20261216);
  // Kept across rounds because the file is too: each round must still find the rows of all earlier
  // ones.
  std::int64_t highest_reported = 0;
  for (int round = 0; round < 50; ++round) {
    const JournalMode journal = round % 2 == 0 ? JournalMode::Delete : JournalMode::Wal;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      run_writer(path, journal, fds[1]);
    }
    // The parent's copy of the write end has to go, or the draining read below would wait forever
    // instead of meeting end of file.
    close(fds[1]);
    const int acks_before_kill = std::uniform_int_distribution<int>(1, 8)(random);
    std::int64_t id = 0;
    for (int seen = 0; seen < acks_before_kill; ++seen) {
      ASSERT_EQ(read(fds[0], &id, sizeof id), static_cast<ssize_t>(sizeof id)) << "writer died in round " << round;
      highest_reported = std::max(highest_reported, id);
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Shows that the writer died by the signal and had not already left through _exit.
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
    // Rows acknowledged before the kill landed are committed too.
    while (read(fds[0], &id, sizeof id) == static_cast<ssize_t>(sizeof id)) {
      highest_reported = std::max(highest_reported, id);
    }
    close(fds[0]);

    UserDataDatabase check("CrashCheck", path, journal, testing::table_schema());
    check.open();
    check.wait_for_queued_writes();
    ASSERT_TRUE(check.ready()) << "round " << round;
    auto verdict = check.perform([&](Connection& c) -> std::expected<std::string, UserDataDatabaseError> {
      auto integrity = c.prepare("PRAGMA integrity_check;");
      if (!integrity) return std::unexpected(integrity.error());
      if (auto row = integrity->step(); !row || !*row) return std::string("no answer");
      const std::string ok = integrity->column_text(0);
      if (ok != "ok") return ok;
      // Ids have no gaps, so a highest report of 37 calls for exactly 37 rows. Rows above it may
      // exist: committed, but killed before the report.
      auto kept = c.prepare("SELECT COUNT(*) FROM t WHERE id <= ?1;");
      if (!kept || !kept->bind_all(highest_reported) || !kept->step().value_or(false)) return std::string("count");
      if (kept->column_int64(0) != highest_reported) {
        return fmt::format("lost rows: {} of {}", kept->column_int64(0), highest_reported);
      }
      auto torn = c.query_int64(
          "SELECT COUNT(*) FROM t a WHERE a.id < 1000000 "
          "AND NOT EXISTS (SELECT 1 FROM t b WHERE b.id = a.id + 1000000);");
      if (!torn || *torn != 0) return std::string("torn transaction");
      return std::string("ok");
    });
    ASSERT_TRUE(verdict) << verdict.error().text;
    ASSERT_EQ(*verdict, "ok") << "round " << round;
  }
  // Each of the 50 rounds reads at least one new, higher id.
  EXPECT_GE(highest_reported, 50);
}

}  // namespace
}  // namespace palvo::userdata::database
