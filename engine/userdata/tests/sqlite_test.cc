/*
 * Checks the SQLite wrapper on private in-memory databases, apart from one open of a missing path.
 * A Statement is borrowed from its Connection's cache and goes back there when destroyed, unless
 * the connection is already gone, in which case it is finalized. Failures come back as values
 * carrying SQLite's own text. immediate_transaction runs a body between BEGIN and COMMIT, and the
 * tests walk through its outcomes: success, a failing body, a failing begin and a failing commit,
 * the last of which must still leave no transaction open.
 */
#include "engine/userdata/sqlite.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata {
namespace {

// Each call gives a separate, empty database that vanishes with its connection, so tests share no
// state. The connection is moved out of the result, not copied.
Connection memory() {
  auto connection = Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(connection.has_value());
  return std::move(*connection);
}

TEST(Statement, CacheReusesStatementsAndForgetsBindings) {
  Connection c = memory();
  {
    auto first = c.prepare("SELECT ?1;");
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->bind_all(std::string_view("kept?")));
    ASSERT_TRUE(first->step().value());
    EXPECT_EQ(first->column_text(0), "kept?");
    // Borrowing the same SQL while the first is out gives a second statement.
    auto second = c.prepare("SELECT ?1;");
    ASSERT_TRUE(second);
    EXPECT_NE(first->raw(), second->raw());
  }
  // Both statements went back at the end of the block, so the cache holds two under the same SQL.
  // Borrowing one below takes it out and leaves one.
  EXPECT_EQ(c.cached_statement_count(), 2u);
  auto again = c.prepare("SELECT ?1;");
  ASSERT_TRUE(again);
  EXPECT_EQ(c.cached_statement_count(), 1u);
  // An unbound parameter reads as NULL. Resetting a statement in SQLite keeps its bindings, so the
  // wrapper has to clear them separately, or "kept?" would show up here.
  ASSERT_TRUE(again->step().value());
  EXPECT_TRUE(again->column_is_null(0)) << "a statement back from the cache must not keep old bindings";
}

TEST(Statement, BoundTextNeverBecomesSql) {
  Connection c = memory();
  ASSERT_TRUE(c.execute("CREATE TABLE t(v TEXT, n INTEGER, d REAL);"));
  // Pasted into the INSERT, this text would close the string and the value list and then drop the
  // table. Bound, it must come back unchanged.
  const std::string hostile = "x'); DROP TABLE t; --";
  auto insert = c.prepare("INSERT INTO t(v, n, d) VALUES (?1, ?2, ?3);");
  ASSERT_TRUE(insert);
  // The integer needs 41 bits, so a bind or a read that went through 32 bits would lose it.
  ASSERT_TRUE(insert->bind_all(hostile, std::int64_t{1} << 40, 0.5));
  ASSERT_TRUE(insert->run());
  auto select = c.prepare("SELECT v, n, d FROM t;");
  ASSERT_TRUE(select);
  ASSERT_TRUE(select->step().value());
  EXPECT_EQ(select->column_text(0), hostile);
  EXPECT_EQ(select->column_int64(1), std::int64_t{1} << 40);
  EXPECT_DOUBLE_EQ(select->column_double(2), 0.5);
}

TEST(Statement, ErrorsCarryTheLibraryText) {
  Connection c = memory();
  auto bad = c.prepare("SELECT * FROM missing;");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "no such table: missing");
  auto statement = c.prepare("SELECT ?1;");
  ASSERT_TRUE(statement);
  // The statement has a single parameter, so index 5 is out of range.
  EXPECT_FALSE(statement->bind(5, std::int64_t{1}));
  EXPECT_FALSE(c.execute("NOT SQL;"));
}

TEST(Connection, OpenFailureIsAValue) {
  testing::TempDir dir;
  // The parent directory does not exist and the flags do not allow creating a file, so the open
  // must fail.
  auto connection = Connection::open((dir / "missing" / "x.db").string(), SQLITE_OPEN_READWRITE);
  ASSERT_FALSE(connection);
  EXPECT_FALSE(connection.error().message.empty());
}

TEST(Connection, StatementMayOutliveItsConnection) {
  std::optional<Statement> kept;
  {
    Connection c = memory();
    auto statement = c.prepare("SELECT 1;");
    ASSERT_TRUE(statement);
    // Moved out of the block, so the connection is destroyed first and the statement second, at
    // the reset below.
    kept.emplace(std::move(*statement));
  }
  kept.reset();  // finalizes instead of returning to a closed cache; ASan would flag a use after free
}

using Body = std::expected<int, SqliteError>;

TEST(ImmediateTransaction, CommitsTheBodysWork) {
  Connection c = memory();
  ASSERT_TRUE(c.execute("CREATE TABLE t(v INTEGER);"));
  auto done = immediate_transaction(c, [](Connection& tx) -> Body {
    if (auto r = tx.execute("INSERT INTO t VALUES (1);"); !r) return std::unexpected(r.error());
    return 7;
  });
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, 7);
  EXPECT_FALSE(c.in_transaction());
  // The count and the 7 check two separate things: the insert was committed, and the body's own
  // value was passed through.
  EXPECT_EQ(c.query_int64("SELECT COUNT(*) FROM t;").value(), 1);
}

TEST(ImmediateTransaction, FailingBodyRollsBack) {
  Connection c = memory();
  ASSERT_TRUE(c.execute("CREATE TABLE t(v INTEGER);"));
  auto done = immediate_transaction(c, [](Connection& tx) -> Body {
    (void)tx.execute("INSERT INTO t VALUES (1);");
    // The row is already inserted at this point, so only a rollback can bring the count back to
    // zero.
    return std::unexpected(SqliteError{1, "body failed"});
  });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "body failed");
  EXPECT_FALSE(c.in_transaction());
  EXPECT_EQ(c.query_int64("SELECT COUNT(*) FROM t;").value(), 0);
}

TEST(ImmediateTransaction, FailingBeginSkipsTheBody) {
  Connection c = memory();
  // SQLite refuses a BEGIN inside a transaction, which makes the helper's own begin fail.
  ASSERT_TRUE(c.execute("BEGIN;"));
  bool ran = false;
  auto done = immediate_transaction(c, [&](Connection&) -> Body {
    ran = true;
    return 1;
  });
  EXPECT_FALSE(done);
  EXPECT_FALSE(ran);
  // Succeeds only while a transaction is open, so it also shows that the failed helper left the
  // outer one alone.
  ASSERT_TRUE(c.execute("ROLLBACK;"));
}

TEST(ImmediateTransaction, FailingCommitRollsBackAndAnswersTheCommitError) {
  Connection c = memory();
  // A deferred foreign key is checked only at COMMIT.
  ASSERT_TRUE(c.execute("PRAGMA foreign_keys = ON;"
                        "CREATE TABLE p(id INTEGER PRIMARY KEY);"
                        "CREATE TABLE k(p INTEGER REFERENCES p(id) DEFERRABLE INITIALLY DEFERRED);"));
  auto done = immediate_transaction(c, [](Connection& tx) -> Body {
    // No parent row 42 exists, but the deferred check lets the insert pass. The COMMIT then fails
    // and SQLite keeps the transaction open, so the helper must roll back itself.
    if (auto r = tx.execute("INSERT INTO k VALUES (42);"); !r) return std::unexpected(r.error());
    return 1;
  });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "FOREIGN KEY constraint failed");
  EXPECT_FALSE(c.in_transaction());
  EXPECT_EQ(c.query_int64("SELECT COUNT(*) FROM k;").value(), 0);
}

}  // namespace
}  // namespace palvo::userdata
