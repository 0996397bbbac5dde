// The write counter of a learning table and the trimming it triggers.
#include "engine/userdata/learning_capacity.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace palvo::userdata::capacity {
namespace {

// An in-memory learning table with `n` rows: id i has count i % `distinct` and last_used i seconds after 2020.
Connection table_with_rows(int n, int distinct = 1000000) {
  // Each open of ":memory:" gives a separate, empty database, so tables made for different cases
  // cannot mix. The data lives only as long as the returned connection.
  auto c = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(c);
  EXPECT_TRUE(c->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, count INTEGER, last_used TIMESTAMP);"));
  // The recursion yields 1 up to n. With the default of 1000000 for `distinct` the count equals
  // the id at the sizes used here, so no two rows tie.
  EXPECT_TRUE(c->execute(fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
      "INSERT INTO t (id, count, last_used) SELECT i, i % {}, datetime('2020-01-01', '+' || i || ' seconds') FROM n;",
      n, distinct)));
  return std::move(*c);
}

std::int64_t rows(Connection& c) { return *c.query_int64("SELECT COUNT(*) FROM t;"); }

TEST(LearningCapacity, ChecksComeDueEveryHundredCountedWrites) {
  LearningCapacity capacity("t", 20000, 2000, 100);
  // The loop stops one write short of the interval, so the next call shows the exact write at
  // which a check comes due.
  for (int i = 0; i < 99; ++i) EXPECT_FALSE(capacity.should_enforce(1)) << i;
  EXPECT_TRUE(capacity.should_enforce(1)) << "the 100th write is due";
  EXPECT_EQ(capacity.pending_writes(), 0u);

  EXPECT_TRUE(capacity.should_enforce(150)) << "one record of 150 pairs at 0";
  EXPECT_EQ(capacity.pending_writes(), 0u) << "restarts at 0, not at 50";

  // The count need not land on 100: 99 and 3 make 102, and passing the interval is enough.
  EXPECT_FALSE(capacity.should_enforce(99));
  EXPECT_TRUE(capacity.should_enforce(3));

  EXPECT_TRUE(capacity.should_enforce(UINT64_MAX)) << "a huge count saturates instead of wrapping";
  EXPECT_FALSE(capacity.should_enforce(1));
}

TEST(LearningCapacity, TheStoresInstances) {
  // Pins the limits the stores run with. In both tables one trim removes a tenth of the cap.
  const auto frequency = frequency_capacity();
  EXPECT_EQ(frequency->check().table, "user_frequency");
  EXPECT_EQ(frequency->check().cap, 20000);
  EXPECT_EQ(frequency->check().trim, 2000);
  EXPECT_EQ(frequency->check_every(), 100u);
  const auto association = association_capacity();
  EXPECT_EQ(association->check().table, "user_association");
  EXPECT_EQ(association->check().cap, 50000);
  EXPECT_EQ(association->check().trim, 5000);
  EXPECT_EQ(association->check_every(), 100u);
}

TEST(Enforce, LeavesATableAtItsCapAndTrimsOneBatchAbove) {
  // With a trim of 4, 21 rows become 17 and 30 become 26. The second is still above the cap of 20,
  // because one call removes a single batch and does not repeat until the table fits.
  const CapacityCheck check{"t", 20, 4};
  struct Case {
    int rows;
    std::int64_t after;
  };
  for (const Case& c : {Case{20, 20}, Case{21, 17}, Case{30, 26}}) {
    auto connection = table_with_rows(c.rows);
    ASSERT_TRUE(enforce(connection, check));
    EXPECT_EQ(rows(connection), c.after) << c.rows << " rows: one check deletes exactly `trim` rows";
  }
}

TEST(Enforce, LowestCountGoesFirstThenTheLeastRecentlyUsedWithNullFirst) {
  auto c = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(c);
  ASSERT_TRUE(
      c->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, count INTEGER, last_used TIMESTAMP);"
                 "INSERT INTO t VALUES (1, 5, '2024-01-01 00:00:00'), (2, 1, '2024-03-01 00:00:00'),"
                 " (3, 1, '2024-02-01 00:00:00'), (4, 1, NULL), (5, 2, '2020-01-01 00:00:00'), (6, 9, NULL);"));
  // Six rows against a cap of 4 remove two. Rows 2, 3 and 4 share the lowest count, and of these 4
  // has no time and 3 is older than 2. Row 6 has no time either but stays, since the count is
  // compared first.
  ASSERT_TRUE(enforce(*c, CapacityCheck{"t", 4, 2}));
  auto left = c->prepare("SELECT group_concat(id, ',') FROM (SELECT id FROM t ORDER BY id);");
  ASSERT_TRUE(left);
  ASSERT_TRUE(*left->step());
  EXPECT_EQ(left->column_text(0), "1,2,5,6") << "count 1 rows go: NULL time first, then the older";
}

TEST(EnforceWithinCap, DeletesExactlyTheRowsOverTheCap) {
  struct Case {
    int rows;
    std::int64_t after;
  };
  // cap 20, trim 2: whatever the trim, an import ends with the table holding its cap, no fewer rows.
  for (const Case& c : {Case{19, 19}, Case{20, 20}, Case{21, 20}, Case{25, 20}, Case{26, 20}, Case{100, 20}}) {
    // Unlike enforce, the trim does not decide the result: 21 rows lose one although the trim is
    // 2, and 100 lose 80.
    auto connection = table_with_rows(c.rows);
    ASSERT_TRUE(enforce_within_cap(connection, CapacityCheck{"t", 20, 2}));
    EXPECT_EQ(rows(connection), c.after) << c.rows;
  }
  auto empty_cap = table_with_rows(5);
  ASSERT_TRUE(enforce_within_cap(empty_cap, CapacityCheck{"t", 0, 0}));
  EXPECT_EQ(rows(empty_cap), 0) << "a zero trim still makes progress";
}

TEST(Enforce, AMissingTableIsAnError) {
  auto c = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(c);
  // The database has no table t, so the failed statement must reach the caller as an error and not
  // pass for a table within its cap.
  EXPECT_FALSE(enforce(*c, CapacityCheck{"t", 1, 1}));
  EXPECT_FALSE(enforce_within_cap(*c, CapacityCheck{"t", 1, 1}));
}

TEST(StoredBounds, CountsAndTimesFromFiles) {
  EXPECT_EQ(clamp_count(-5), 0);
  EXPECT_EQ(clamp_count(5000000), MAX_LEARN_COUNT);
  // The second argument is the lower bound, for callers to whom a stored 0 should count as 1.
  EXPECT_EQ(clamp_count(0, 1), 1);
  auto c = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(c);
  // Columns n and t have no declared type, so SQLite keeps each value as given, as a damaged or
  // foreign file might hold it.
  ASSERT_TRUE(
      c->execute("CREATE TABLE v (id INTEGER PRIMARY KEY, n, t);"
                 "INSERT INTO v VALUES (1, NULL, NULL), (2, -3, 'not a time'), (3, 9223372036854775807, "
                 "'2999-01-01 00:00:00'), (4, 7, '2024-03-09 12:00:00');"));
  auto s = c->prepare(fmt::format("SELECT {}, {}, CAST(strftime('%s', 'now') AS INTEGER) * 1000 FROM v ORDER BY id;",
                                  sql_clamped_count("n"), sql_time_ms("t")));
  ASSERT_TRUE(s);
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;
  std::int64_t now_ms = 0;
  while (*s->step()) {
    seen.emplace_back(s->column_int64(0), s->column_int64(1));
    // Rows come from separate steps and 'now' may move on between them. The value kept is that of
    // the last row, so it is not earlier than the one used for row 3, and the lower bound below
    // leaves two seconds for the difference.
    now_ms = s->column_int64(2);
  }
  ASSERT_EQ(seen.size(), 4u);
  // A missing count or time reads as 0, and so do a negative count and a text that is no time.
  EXPECT_EQ(seen[0], (std::pair<std::int64_t, std::int64_t>{0, 0}));
  EXPECT_EQ(seen[1], (std::pair<std::int64_t, std::int64_t>{0, 0}));
  EXPECT_EQ(seen[2].first, MAX_LEARN_COUNT);
  EXPECT_LE(seen[2].second, now_ms) << "a stored time in the future reads as now";
  EXPECT_GE(seen[2].second, now_ms - 2000);
  EXPECT_EQ(seen[3], (std::pair<std::int64_t, std::int64_t>{7, 1709985600000}));
}

TEST(ColumnReads, WrongTypesAreRefusedAndRawValuesRoundTrip) {
  auto c = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(c);
  // One column for each SQLite storage class: text, integer, null, real and blob.
  auto s = c->prepare("SELECT 'text', 42, NULL, 1.5, x'0102';");
  ASSERT_TRUE(s);
  ASSERT_TRUE(*s->step());
  EXPECT_EQ(*text_column(*s, 0), "text");
  EXPECT_FALSE(text_column(*s, 1));
  EXPECT_FALSE(text_column(*s, 2));
  EXPECT_EQ(*integer_column(*s, 1), 42);
  // The third argument replaces NULL only. Text is still refused, and 1.5 is refused too, not cut
  // to 1.
  EXPECT_EQ(*integer_column(*s, 2, 7), 7);
  EXPECT_FALSE(integer_column(*s, 0));
  EXPECT_FALSE(integer_column(*s, 3));

  auto echo = c->prepare("SELECT typeof(?1), quote(?1);");
  ASSERT_TRUE(echo);
  const std::pair<int, std::string_view> expected[] = {
      {0, "'text'"}, {1, "42"}, {2, "NULL"}, {3, "1.5"}, {4, "X'0102'"}};
  for (const auto& [column, quoted] : expected) {
    const StoredValue value = stored_value(*s, column);
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
    // comes before the next bind.
    echo->reset();
    ASSERT_TRUE(bind_stored_value(*echo, 1, value));
    ASSERT_TRUE(*echo->step());
    // quote() writes each type in its own literal form, so a number that came back as text would
    // read '42' and fail.
    EXPECT_EQ(echo->column_text(1), quoted) << column;
  }
}

}  // namespace
}  // namespace palvo::userdata::capacity
