// The association store: the follower order, recording, imports, trimming and the migrations.
#include "engine/userdata/association_store.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>

#include "engine/userdata/read_round.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::association {
namespace {

using testing::exec_file;
using testing::rows_of;
using testing::TempDir;

// Uses the same schema function, version and flag as the production setup. A test that writes an
// older layout to `path` beforehand therefore sees it migrated by this open.
testing::CountedStore<UserAssociationStore> open_store(const std::filesystem::path& path) {
  return testing::open_counted_store<UserAssociationStore>(
      "UserAssociationStore", path, capacity::association_capacity(), {apply_schema, kSchemaVersion, true});
}

// Reads the file directly instead of asking the store, in id order. Each row is its columns joined
// by '|', with NULL spelled out, so an empty reading and a missing one stay apart.
std::vector<std::string> table_rows(const std::filesystem::path& path) {
  return rows_of(path, "SELECT prev_word, prev_tl, next_word, next_tl, count FROM user_association ORDER BY id;");
}

// Reduces a look-up to the follower names in answer order. A failed read is reported by
// EXPECT_TRUE, and value_or then supplies an empty list, so the loop never touches the value of a
// failed result.
std::vector<std::string> followers(UserAssociationStore store, std::string_view word, std::string_view tl,
                                   std::uint64_t limit) {
  auto rows = store.rows_following(word, tl, limit);
  EXPECT_TRUE(rows);
  std::vector<std::string> names;
  for (const auto& row : rows.value_or(std::vector<FollowingRow>{})) names.push_back(row.next_word);
  return names;
}

// The reader keeps the followers it read until the file changes: recordings, counts edited behind the store's
// back and resets between keystrokes (read rounds, several look-ups each) must give what the statement gives.
TEST(AssociationFollowers, KeptFollowersMatchTheStatementAfterEveryWrite) {
  TempDir dir;
  const auto path = dir / "user_association.db";
  auto s = open_store(path);
  auto store = s.store();
  const std::string_view words[] = {"好", "食飯", "人", "看"};
  const std::string_view readings[] = {"", "a", "b"};
  // The fixed seed repeats the same steps and look-ups on each run. Only the rows picked by SQL's
  // own random() in the edit branch differ.
  std::mt19937 random(7);
  int found = 0;
  for (int step = 0; step < 150; ++step) {
    // Roll 0 empties the table, roll 1 edits counts behind the store, and the ten others record,
    // so the table mostly fills up between resets.
    const auto roll = random() % 12;
    if (roll == 0) {
      ASSERT_TRUE(store.delete_all());
    } else if (roll == 1) {
      exec_file(path, "UPDATE user_association SET count = count + 3 WHERE id IN "
                      "(SELECT id FROM user_association ORDER BY random() LIMIT 2);");
    } else {
      std::vector<AssociationPair> pairs;
      // n is 0, 1 or 2, so an empty list is recorded too, and with few words and readings the same
      // pair soon comes back and raises a count.
      for (auto n = random() % 3; n > 0; --n) {
        pairs.push_back({std::string(words[random() % 4]), std::string(readings[random() % 3]),
                         std::string(words[random() % 4]), std::string(readings[random() % 3])});
      }
      store.record(std::move(pairs));
      // The recording runs as a queued job. Without this wait the file and the store could be read
      // on different sides of the write.
      s.settle();
    }
    // One round covers the three look-ups, as one keystroke would. It starts after the write, so
    // nothing kept from before that write belongs to it.
    read_round::ReadRound round;
    for (int read = 0; read < 3; ++read) {
      const std::string_view word = words[random() % 4];
      const std::string_view tl = readings[random() % 3];
      const std::uint64_t limit = 1 + random() % 4;
      // The file itself gives the expected order: the asked reading, then the empty one, then the
      // rest. A NULL reading lands in the last tier because comparing NULL is never true. When
      // `tl` is empty the first branch takes the empty readings and the second matches nothing.
      const auto expected = rows_of(
          path, fmt::format("SELECT next_word FROM user_association WHERE prev_word = '{}' ORDER BY "
                            "CASE WHEN prev_tl = '{}' THEN 0 WHEN prev_tl = '' THEN 1 ELSE 2 END, "
                            "count DESC, last_used DESC, id ASC LIMIT {};",
                            word, tl, limit));
      EXPECT_EQ(followers(store, word, tl, limit), expected) << "step " << step;
      found += expected.empty() ? 0 : 1;
    }
  }
  // There are 450 look-ups, 150 steps of three. Requiring more than 150 with followers keeps the
  // test from passing on empty lists alone.
  EXPECT_GT(found, 150);
}

// The followers are ordered in memory, not by the statement: over random rows whose counts, times and readings
// hold every storage class a damaged or imported file may have (NULL, integers, reals equal to them, texts,
// blobs), each look-up answers the rows, in the order, that the statement with ORDER BY and LIMIT answers, and
// fails exactly when a row it answers does not decode.
TEST(AssociationFollowers, OrderMatchesTheStatementOverEveryStorageClass) {
  TempDir dir;
  const auto path = dir / "user_association.db";
  auto s = open_store(path);
  const std::string_view prev_words[] = {"好", "食飯"};
  const std::string_view readings[] = {"''", "'a'", "'b'", "NULL", "x'61'", "x''"};
  // The last three do not read as counts: rare, so that most look-ups answer rows.
  const std::string_view counts[] = {"NULL", "0", "1", "2", "3", "2.0", "-1", "'2'", "1000001", "2.5", "'x'", "x'01'"};
  const std::string_view times[] = {"NULL", "'2024-01-01 00:00:00'", "'2024-06-01 00:00:00'", "'2024-06-01'",
                                    "'2099-01-01 00:00:00'", "'soon'", "1717200000", "1717200000.0",
                                    "1717200000.5", "x'32'", "'now'"};
  // Only the blob at index 5 fails to decode. It is drawn when the one-in-eight branch is taken
  // and then one of six, so about one row in 48 carries it.
  const std::string_view next_readings[] = {"''", "'t'", "NULL", "NULL", "''", "x'00'"};
  std::mt19937 random(11);
  // Taken once, before the first round, so later clock readings lie above it. A time from five
  // seconds before this onwards is treated below as coming from the clock, while the 2024 times
  // have to match to the millisecond.
  const std::int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::system_clock::now().time_since_epoch()).count();
  int answered = 0;
  int failed = 0;
  // Ids run on across the rounds, and each follower is named after its id. A name therefore
  // identifies exactly one row, and comparing names checks the final tie-break by id as well.
  int next_id = 1;
  for (int round = 0; round < 30; ++round) {
    std::string insert = "INSERT INTO user_association (id, prev_word, prev_tl, next_word, next_tl, count, "
                         "last_used) VALUES ";
    for (int row = 0; row < 12; ++row, ++next_id) {
      // Damaged next readings are rare, so that most look-ups answer rows.
      const std::string_view next_tl = random() % 8 == 0 ? next_readings[random() % 6] : next_readings[random() % 5];
      // A count comes from the first nine values in nine rows of ten and from all twelve in the
      // tenth, so one row in 40 gets a count that does not decode.
      insert += fmt::format("{}({}, '{}', {}, 'w{}', {}, {}, {})", row == 0 ? "" : ", ", next_id,
                            prev_words[random() % 2], readings[random() % 6], next_id, next_tl,
                            counts[random() % 10 == 0 ? random() % 12 : random() % 9], times[random() % 11]);
    }
    exec_file(path, insert + ";");
    for (int look = 0; look < 8; ++look) {
      read_round::ReadRound fresh;
      const std::string_view word = prev_words[random() % 2];
      const std::string tl = look % 3 == 0 ? "" : std::string(look % 3 == 1 ? "a" : "b");
      // The first look-up asks for more than the 360 rows the test ever inserts, so it meets every
      // damaged follower of its word. The others take 1 to 6 rows, where a damaged row beyond the
      // limit must not fail the read.
      const std::uint64_t limit = look == 0 ? 1000 : 1 + random() % 6;
      // Each line reads name|time|flag. The flag is 1 when the next reading is text or NULL and
      // the count is an integer or NULL. The previous reading has no part in the flag, since it
      // only decides the tier.
      const auto expected = rows_of(
          path, fmt::format("SELECT next_word, {}, typeof(next_tl) IN ('text', 'null') AND "
                            "typeof(count) IN ('integer', 'null') FROM user_association WHERE prev_word = '{}' "
                            "ORDER BY CASE WHEN prev_tl = '{}' THEN 0 WHEN prev_tl = '' THEN 1 ELSE 2 END, "
                            "count DESC, last_used DESC, id ASC LIMIT {};",
                            capacity::sql_time_ms("last_used"), word, tl, limit));
      bool decodes = true;
      std::vector<std::string> names;
      std::vector<std::int64_t> times_ms;
      for (const auto& row : expected) {
        // The time lies between the first and second bar: in "w7|1717200000000|1" these are at 2
        // and 16, which gives 13 digits from position 3.
        const auto bar = row.find('|');
        names.push_back(row.substr(0, bar));
        times_ms.push_back(std::stoll(row.substr(bar + 1, row.find('|', bar + 1) - bar - 1)));
        // One row that does not decode is enough for the whole look-up to be expected to fail.
        decodes = decodes && row.ends_with("|1");
      }
      const auto rows = s.store().rows_following(word, tl, limit);
      ASSERT_EQ(rows.has_value(), decodes) << "round " << round << " look " << look;
      if (!rows) {
        ++failed;
        continue;
      }
      std::vector<std::string> got;
      for (const auto& row : *rows) got.push_back(row.next_word);
      EXPECT_EQ(got, names) << "round " << round << " look " << look << " word " << word << " tl " << tl;
      // EXPECT_EQ does not stop the test when the lists differ, so the shorter length bounds the
      // loop.
      for (std::size_t i = 0; i < std::min(rows->size(), times_ms.size()); ++i) {
        // A stored "now" or a future time reads as the clock, which may have ticked between the two reads.
        const std::int64_t allowed = times_ms[i] >= now_ms - 5000 ? 1000 : 0;
        EXPECT_LE(std::llabs((*rows)[i].last_used_ms - times_ms[i]), allowed) << names[i];
      }
      answered += names.empty() ? 0 : 1;
    }
  }
  // Of the 240 look-ups, more than 100 must answer rows and more than 5 must fail, so both
  // outcomes are really exercised.
  EXPECT_GT(answered, 100);
  EXPECT_GT(failed, 5);
}

// A new user's empty table answers nothing without a look-up, and the first recording is seen at once.
TEST(AssociationFollowers, AnEmptyTableAnswersNothingUntilAPairIsRecorded) {
  TempDir dir;
  auto s = open_store(dir / "user_association.db");
  auto store = s.store();
  {
    // The inner scope ends this round before the recording, so the look-up after it runs in a
    // round of its own.
    read_round::ReadRound round;
    EXPECT_TRUE(followers(store, "好", "", 5).empty());
  }
  store.record({{"好", "", "食", ""}});
  s.settle();
  read_round::ReadRound round;
  EXPECT_EQ(followers(store, "好", "", 5), (std::vector<std::string>{"食"}));
  // A limit of 0 is a successful read without rows, even though a follower now exists.
  EXPECT_TRUE(followers(store, "好", "", 0).empty());
}

TEST(AssociationFollowers, ThreeTiersByReadingThenCountRecencyAndId) {
  TempDir dir;
  auto s = open_store(dir / "user_association.db");
  // Reading A has counts 5, 5, 5 and 1: the June time puts id 5 first, and ids 4 and 8 tie on time
  // and go by id. The tier outranks the count, so n1 with 50 and b1 with 9 still come after e1
  // with 1.
  exec_file(dir / "user_association.db",
            "INSERT INTO user_association (id, prev_word, prev_tl, next_word, next_tl, count, last_used) VALUES"
            " (1, '食飯', 'B', 'b1', '', 9, '2024-01-01 00:00:00'),"
            " (2, '食飯', '', 'e1', '', 1, '2024-01-01 00:00:00'),"
            " (3, '食飯', 'A', 'a-low', '', 1, '2024-01-01 00:00:00'),"
            " (4, '食飯', 'A', 'a-old', 'x', 5, '2024-01-01 00:00:00'),"
            " (5, '食飯', 'A', 'a-new', NULL, 5, '2024-06-01 00:00:00'),"
            " (6, '食飯', '', 'e2', '', 3, '2024-01-01 00:00:00'),"
            " (7, '食飯', NULL, 'n1', '', 50, '2024-01-01 00:00:00'),"
            " (8, '食飯', 'A', 'a-tie', '', 5, '2024-01-01 00:00:00'),"
            " (9, '別', 'A', 'other', '', 99, NULL);");
  auto store = s.store();
  EXPECT_EQ(followers(store, "食飯", "A", 100),
            (std::vector<std::string>{"a-new", "a-old", "a-tie", "a-low", "e2", "e1", "n1", "b1"}))
      << "this reading, then none, then any other (NULL among them)";
  EXPECT_EQ(followers(store, "食飯", "A", 2), (std::vector<std::string>{"a-new", "a-old"}));
  EXPECT_EQ(followers(store, "食--飯", "A", 1), (std::vector<std::string>{"a-new"}))
      << "a joined previous word finds the pairs stored without the join";

  auto rows = store.rows_following("食飯", "A", 1);
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0].next_tl, "") << "a NULL reading reads as empty";
  EXPECT_EQ((*rows)[0].count, 5);
  // This is 2024-06-01 00:00:00 UTC in milliseconds, so the stored text is read as UTC and not as
  // local time.
  EXPECT_EQ((*rows)[0].last_used_ms, 1717200000000);
  EXPECT_TRUE(followers(store, "無", "", 10).empty());
}

TEST(AssociationFollowers, NothingFromAClosedStoreAndNoWrongTypes) {
  TempDir dir;
  auto capacity = capacity::association_capacity();
  // This database is constructed but not opened. Both reads must return an error here, because an
  // empty list would look like a user without associations.
  UserDataDatabase closed("UserAssociationStore", dir / "never.db", database::JournalMode::Delete,
                          database::StoreSchema{apply_schema, kSchemaVersion, true});
  EXPECT_FALSE(UserAssociationStore(closed, *capacity).rows_following("a", "", 5));
  EXPECT_FALSE(UserAssociationStore(closed, *capacity).all_rows());

  auto s = open_store(dir / "user_association.db");
  // SQLite's column affinity does not convert blobs, so x'00' reaches the reader as a blob.
  exec_file(dir / "user_association.db",
            "INSERT INTO user_association (prev_word, prev_tl, next_word, next_tl) VALUES ('a', '', 'b', x'00');");
  EXPECT_FALSE(s.store().rows_following("a", "", 5)) << "a reading that is not text fails the read";
}

TEST(AssociationRecord, StoresNormalisedPairsAndCountsThem) {
  TempDir dir;
  auto s = open_store(dir / "user_association.db");
  auto store = s.store();
  // The pair without a next word is dropped while the other two are kept. The joins fold away, so
  // the second call raises the same row to 2. Two pairs and then one make the 3 pending writes.
  store.record({{"食--飯", "tsia̍h-pn̄g", "啉--茶", "lim-tê"}, {"好", "", "", "x"}, {"a", "", "b", ""}});
  store.record({{"食飯", "tsia̍h-pn̄g", "啉茶", "lim-tê"}});
  store.record({{"", "", "", ""}});  // nothing left: no job, not counted
  s.settle();
  EXPECT_EQ(table_rows(dir / "user_association.db"),
            (std::vector<std::string>{"食飯|tsia̍h-pn̄g|啉茶|lim-tê|2", "a||b||1"}));
  EXPECT_EQ(s.capacity->pending_writes(), 3u);
}

TEST(AssociationRecord, ADueRecordingTrimsOneBatch) {
  TempDir dir;
  auto s = open_store(dir / "user_association.db");
  // Seeds p1 to p50001, all with count 1 and each one second later than the one before, so p1 is
  // the least recently used.
  exec_file(dir / "user_association.db",
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50001) "
            "INSERT INTO user_association (prev_word, next_word, count, last_used) "
            "SELECT 'p' || i, 'n', 1, datetime('2020-01-01', '+' || i || ' seconds') FROM n;");
  auto store = s.store();
  // The 99 equal pairs add a single row. The table then holds 50002 rows and nothing is trimmed
  // yet, so its size alone does not start a trim.
  std::vector<AssociationPair> many(99, AssociationPair{"甲", "", "乙", ""});
  store.record(many);
  s.settle();
  EXPECT_EQ(testing::query_file(dir / "user_association.db", "SELECT COUNT(*) FROM user_association;"), 50002);
  // These three pairs make the trim due. It removes one batch of 5000: 50002 + 3 - 5000 = 45005.
  store.record({{"甲", "", "丙", ""}, {"甲", "", "丁", ""}, {"甲", "", "戊", ""}});
  s.settle();
  EXPECT_EQ(testing::query_file(dir / "user_association.db", "SELECT COUNT(*) FROM user_association;"), 45005);
  // p1 and p5000 are the first and last rows of the batch, since the newly recorded pairs are more
  // recent than all the seeded ones.
  EXPECT_EQ(testing::query_file(dir / "user_association.db",
                                "SELECT COUNT(*) FROM user_association WHERE "
                                "prev_word IN ('p1', 'p5000');"),
            0)
      << "the least recently used of the equal counts went";
}

TEST(AssociationImportMerge, KeepsTheLargerCountAndTheLaterUse) {
  TempDir dir;
  auto s = open_store(dir / "user_association.db");
  exec_file(dir / "user_association.db",
            "INSERT INTO user_association (prev_word, prev_tl, next_word, next_tl, count, last_used) VALUES"
            " ('a', '', 'b', '', 5, '2024-01-01 00:00:00'), ('c', '', 'd', '', 2, '2024-01-01 00:00:00');");
  // Count and time are merged separately: a keeps its 5 and takes the March time, while c takes 8
  // and keeps its own later time. The row without a previous word is skipped, so 4 of 5 are
  // merged. 9000000 is held to 1000000 and -7 is raised to 0.
  std::vector<AssociationImportRow> rows = {
      {{"a", "", "b", ""}, 3, "2024-03-01 00:00:00"},
      {{"c", "", "d", ""}, 8, "2023-01-01 00:00:00"},
      {{"", "", "x", ""}, 1, ""},
      {{"食--飯", "", "啉茶", ""}, 9000000, "2999-01-01 00:00:00"},
      {{"e", "", "f", ""}, -7, "not a time"},
  };
  auto merged = s.store().import_merge(rows);
  ASSERT_TRUE(merged) << merged.error().text;
  EXPECT_EQ(*merged, 4u);
  EXPECT_EQ(table_rows(dir / "user_association.db"),
            (std::vector<std::string>{"a||b||5", "c||d||8", "食飯||啉茶||1000000", "e||f||0"}));
  EXPECT_EQ(rows_of(dir / "user_association.db",
                    "SELECT last_used FROM user_association WHERE prev_word IN ('a', 'c') "
                    "ORDER BY id;"),
            (std::vector<std::string>{"2024-03-01 00:00:00", "2024-01-01 00:00:00"}));
  // The window of one minute allows for the time that passes between the import and this query.
  EXPECT_EQ(testing::query_file(dir / "user_association.db",
                                "SELECT COUNT(*) FROM user_association WHERE prev_word IN ('食飯', 'e') AND "
                                "last_used <= CURRENT_TIMESTAMP AND last_used >= datetime('now', '-1 minute');"),
            2)
      << "future and unreadable times become now";
}

TEST(AssociationAllRows, FixedOrderAndDeleteAll) {
  TempDir dir;
  auto s = open_store(dir / "user_association.db");
  // Inserted out of order to show each sort key: d leads by count despite its NULL time, c follows
  // by its later time, and the three that tie on both go by previous word and then next word.
  exec_file(dir / "user_association.db",
            "INSERT INTO user_association (prev_word, prev_tl, next_word, next_tl, count, last_used) VALUES"
            " ('b', '', 'z', '', 1, '2024-01-01 00:00:00'), ('a', '', 'z', '', 1, '2024-01-01 00:00:00'),"
            " ('a', '', 'y', '', 1, '2024-01-01 00:00:00'), ('c', '', 'c', '', 1, '2024-09-01 00:00:00'),"
            " ('d', '', 'd', '', 4, NULL);");
  auto rows = s.store().all_rows();
  ASSERT_TRUE(rows);
  std::vector<std::string> order;
  for (const auto& row : *rows) order.push_back(row.pair.prev_word + row.pair.next_word);
  EXPECT_EQ(order, (std::vector<std::string>{"dd", "cc", "ay", "az", "bz"}));
  ASSERT_TRUE(s.store().delete_all());
  EXPECT_EQ(testing::query_file(dir / "user_association.db", "SELECT COUNT(*) FROM user_association;"), 0);
}

TEST(AssociationApplySchema, OlderLayouts) {
  // `rows` is what table_rows gives after the open; an empty list means the old contents were
  // dropped.
  struct Case {
    std::string_view name;
    std::string_view setup;
    std::vector<std::string> rows;
  };
  // Merging adds the counts. In the NULL case 3 + 2 + 1 gives 6; those rows could coexist because
  // a UNIQUE constraint treats NULLs as distinct. In the version 6 case 2 + 3 gives 5, but the two
  // rows with NULL readings stay apart after the fold because their NULLs are kept.
  const Case cases[] = {
      {"version 2 is discarded",
       "CREATE TABLE user_association (id INTEGER PRIMARY KEY, prev_word TEXT, next_word TEXT, count INTEGER,"
       " last_used TIMESTAMP); INSERT INTO user_association VALUES (1, 'a', 'b', 3, NULL); PRAGMA user_version = 2;",
       {}},
      {"version 5 with the five columns keeps its rows, readings ''",
       "CREATE TABLE user_association (id INTEGER PRIMARY KEY, prev_word TEXT NOT NULL, next_word TEXT NOT NULL,"
       " count INTEGER, last_used TIMESTAMP); INSERT INTO user_association VALUES (1, 'a', 'b', 3, NULL),"
       " (2, 'c', 'd', 1, NULL); PRAGMA user_version = 5;",
       {"a||b||3", "c||d||1"}},
      {"NULL readings becoming '' merge instead of failing the open",
       "CREATE TABLE user_association (id INTEGER PRIMARY KEY, prev_word TEXT NOT NULL, prev_tl TEXT,"
       " next_word TEXT NOT NULL, next_tl TEXT, count INTEGER, last_used TIMESTAMP,"
       " UNIQUE(prev_word, prev_tl, next_word, next_tl)); CREATE INDEX idx_user_prev ON user_association(prev_word);"
       " INSERT INTO user_association VALUES (1, 'a', NULL, 'b', 'B', 3, '2024-01-01 00:00:00'),"
       " (2, 'a', '', 'b', 'B', 2, '2024-02-01 00:00:00'), (3, 'a', NULL, 'b', 'B', 1, NULL),"
       " (4, 'x', 'X', 'y', NULL, 1, NULL); PRAGMA user_version = 4;",
       {"a||b|B|6", "x|X|y||1"}},
      {"a layout missing a column is discarded",
       "CREATE TABLE user_association (id INTEGER PRIMARY KEY, prev_word TEXT, next_word TEXT, count INTEGER);"
       " INSERT INTO user_association VALUES (1, 'a', 'b', 3);",
       {}},
      {"version 6 folds neutral-tone joins",
       "CREATE TABLE user_association (id INTEGER PRIMARY KEY AUTOINCREMENT, prev_word TEXT NOT NULL,"
       " prev_tl TEXT DEFAULT '', next_word TEXT NOT NULL, next_tl TEXT DEFAULT '', count INTEGER DEFAULT 1,"
       " last_used TIMESTAMP DEFAULT CURRENT_TIMESTAMP, UNIQUE(prev_word, prev_tl, next_word, next_tl));"
       " INSERT INTO user_association VALUES (1, '食飯', 't', '啉茶', 'l', 2, '2024-01-01 00:00:00'),"
       " (2, '食--飯', 't', '啉--茶', 'l', 3, '2024-04-01 00:00:00'), (3, '食--飯', NULL, 'x', NULL, 1, NULL),"
       " (4, '食飯', NULL, 'x', NULL, 1, NULL); PRAGMA user_version = 6;",
       {"食飯|t|啉茶|l|5", "食飯|NULL|x|NULL|1", "食飯|NULL|x|NULL|1"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto path = dir / "user_association.db";
    exec_file(path, c.setup);
    // The returned store is dropped at the end of this statement; the open alone has to do the
    // migration.
    open_store(path);
    EXPECT_EQ(table_rows(path), c.rows) << c.name;
    // The version is written out as 7, so raising the schema version means changing this line too.
    // It holds for the discarded layouts as well, which get a new table with the new index.
    EXPECT_EQ(testing::query_file(path, "PRAGMA user_version;"), 7) << c.name;
    EXPECT_EQ(testing::query_file(path, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_user_prev';"), 0);
    EXPECT_EQ(testing::query_file(path, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_user_prev_word_tl';"), 1);
  }
}

TEST(AssociationApplySchema, FoldedTimesAndReopening) {
  TempDir dir;
  const auto path = dir / "user_association.db";
  // Both rows fold to the same pair: the counts add up to 5, and the later of the two times is
  // kept.
  exec_file(path,
            "CREATE TABLE user_association (id INTEGER PRIMARY KEY AUTOINCREMENT, prev_word TEXT NOT NULL,"
            " prev_tl TEXT DEFAULT '', next_word TEXT NOT NULL, next_tl TEXT DEFAULT '', count INTEGER DEFAULT 1,"
            " last_used TIMESTAMP DEFAULT CURRENT_TIMESTAMP, UNIQUE(prev_word, prev_tl, next_word, next_tl));"
            " INSERT INTO user_association VALUES (1, '食飯', '', '啉茶', '', 2, '2024-01-01 00:00:00'),"
            " (2, '食--飯', '', '啉茶', '', 3, '2024-04-01 00:00:00'); PRAGMA user_version = 6;");
  {
    // The store lives in this scope so that it is gone before the file is opened again. The pair
    // recorded here shows that the migrated table takes new rows.
    auto s = open_store(path);
    EXPECT_EQ(rows_of(path, "SELECT last_used FROM user_association;"),
              (std::vector<std::string>{"2024-04-01 00:00:00"}));
    s.store().record({{"好", "", "人", ""}});
    s.settle();
  }
  // This open finds a file already at the current version, so neither the folded row nor the new
  // one may be merged or dropped again.
  open_store(path);
  EXPECT_EQ(table_rows(path), (std::vector<std::string>{"食飯||啉茶||5", "好||人||1"})) << "reopening changes nothing";
}

}  // namespace
}  // namespace palvo::userdata::association
