// The frequency store: picks, look-ups, imports, trimming and the migrations from older layouts.
#include "engine/userdata/frequency_store.h"

#include <algorithm>

#include <fmt/core.h>
#include <random>
#include <gtest/gtest.h>

#include "engine/userdata/read_round.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::frequency {
namespace {

using testing::exec_file;
using testing::rows_of;
using testing::TempDir;

// Opening applies the schema, so a test checks a migration by writing an old file first and then
// calling this. Picks are queued, so settle the result before reading the file.
testing::CountedStore<UserFrequencyStore> open_store(const std::filesystem::path& path) {
  return testing::open_counted_store<UserFrequencyStore>("UserFrequencyStore", path, capacity::frequency_capacity(),
                                                         {apply_schema, kSchemaVersion, true});
}

// Reads the file itself, not the store, and gives "word|tl|count|abbrev_count;" for each row in id
// order, so the expected text also fixes which rows came first.
std::string table_rows(const std::filesystem::path& path) {
  std::string all;
  for (const auto& row : rows_of(path, "SELECT word, tl, count, abbrev_count FROM user_frequency ORDER BY id;")) {
    all += row + ";";
  }
  return all;
}

// The placeholder is the number of rows. Row i gets the count 1 + i % 50, so 49 gives 50 and 50
// gives 1, and a time i seconds into 2020, so a higher number means more recent use. Trimming
// tests can work out from this which rows are weakest.
constexpr std::string_view kSeedMany =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
    "INSERT INTO user_frequency (word, tl, count, last_used) "
    "SELECT 'w' || i, '', 1 + i % 50, datetime('2020-01-01', '+' || i || ' seconds') FROM n;";

// An abbreviation pick raises both counts: two plain picks and one abbreviated pick of "ho2" give
// 3|1. Each reading has its own row, and both spellings of the joined word land in one row, giving
// 2|1.
TEST(FrequencyWritePick, PlainAndAbbreviationPicksPerReading) {
  TempDir dir;
  auto s = open_store(dir / "user_frequency.db");
  auto store = s.store();
  store.write_pick("好", "ho2", false);
  store.write_pick("好", "ho2", false);
  store.write_pick("好", "ho2", true);
  store.write_pick("好", "hónn", false);
  store.write_pick("食--飯", "tsia̍h-pn̄g", false);  // stored under its learning key
  store.write_pick("食飯", "tsia̍h-pn̄g", true);
  store.write_pick("", "x", false);  // no learning key: no job, not counted
  s.settle();
  EXPECT_EQ(table_rows(dir / "user_frequency.db"), "好|ho2|3|1;好|hónn|1|0;食飯|tsia̍h-pn̄g|2|1;");
  // Seven calls but six pending writes: the pick with the empty word was never queued.
  EXPECT_EQ(s.capacity->pending_writes(), 6u);

  auto rows = store.rows_for_word_keys(std::vector<std::string>{"食飯"});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].count, 2);
  EXPECT_EQ((*rows)[0].abbrev_count, 1);
  // Checks the unit as well as the presence: a time in seconds would be about a thousand times
  // smaller.
  EXPECT_GT((*rows)[0].last_used_ms, 1700000000000);
  // Times are stored to the whole second, so their value in milliseconds ends in three zeros.
  EXPECT_EQ((*rows)[0].last_used_ms % 1000, 0);
  EXPECT_GT((*rows)[0].abbrev_last_used_ms, 1700000000000);
  auto plain = store.rows_for_word_keys(std::vector<std::string>{"好"});
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->size(), 2u);
  EXPECT_EQ((*plain)[1].abbrev_last_used_ms, 0) << "no abbreviation pick under this reading";
}

// Damaged values are brought into range before the pick is added. The largest 64-bit count ends at
// the 1000000 cap, and -4 counts as 0 and becomes 1. For 3 with 7 abbreviated, the 7 is first held
// to 3 and then the count rises, giving 4|3; clamping afterwards would give 4|4.
TEST(FrequencyWritePick, DamagedCountsAreHeldToTheirBounds) {
  TempDir dir;
  auto s = open_store(dir / "user_frequency.db");
  exec_file(dir / "user_frequency.db",
            "INSERT INTO user_frequency (word, tl, count, abbrev_count) VALUES ('大', '', 9223372036854775807, 5),"
            " ('細', '', -4, 9), ('中', '', 3, 7);");
  auto store = s.store();
  store.write_pick("大", "", true);
  store.write_pick("細", "", false);
  store.write_pick("中", "", false);
  s.settle();
  EXPECT_EQ(table_rows(dir / "user_frequency.db"), "大||1000000|6;細||1|0;中||4|3;")
      << "no overflow, and abbrev_count never above count";
}

// The hits sit at the start, in the middle and at the very end of 1201 keys, so a look-up that
// lost part of a long list would miss one. The row "other" was not asked for and must not appear.
TEST(FrequencyRowsForWordKeys, ManyKeysAndEmptyLists) {
  TempDir dir;
  auto s = open_store(dir / "user_frequency.db");
  exec_file(dir / "user_frequency.db",
            "INSERT INTO user_frequency (word, tl, count) VALUES ('k0', 'a', 1), ('k500', 'b', 2), ('k1200', 'c', 3),"
            " ('other', 'd', 4);");
  std::vector<std::string> keys;
  for (int i = 0; i < 1201; ++i) keys.push_back(fmt::format("k{}", i));
  auto store = s.store();
  auto rows = store.rows_for_word_keys(keys);
  ASSERT_TRUE(rows);
  std::vector<std::string> words;
  for (const auto& row : *rows) words.push_back(row.word);
  EXPECT_EQ(words, (std::vector<std::string>{"k0", "k500", "k1200"})) << "rows of keys far apart in a long list";

  // An empty list gives an empty result, not a missing one; a missing result is reserved for a
  // store that cannot be read.
  auto none = store.rows_for_word_keys({});
  ASSERT_TRUE(none) << "a readable store answers an empty list";
  EXPECT_TRUE(none->empty());
}

TEST(FrequencyRowsForWordKeys, EveryPickShowsOnTheNextLookUp) {
  TempDir dir;
  auto s = open_store(dir / "user_frequency.db");
  auto store = s.store();
  const std::vector<std::string> words{"好", "食飯"};
  // The reader keeps what it read between calls, misses included; a pick must still show at once.
  ASSERT_TRUE(store.rows_for_word_keys(words));
  // Repeats the look-up so that it can be served from the misses kept by the first one. Those kept
  // misses are what the next pick has to override.
  EXPECT_TRUE(store.rows_for_word_keys(words)->empty());
  store.write_pick("好", "ho2", false);
  // The pick is carried out on the worker, so without this the look-up could run before the row is
  // in the file.
  s.settle();
  auto rows = store.rows_for_word_keys(words);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].count, 1);
  store.write_pick("好", "ho2", false);
  store.write_pick("食飯", "tsiah8-png7", false);
  s.settle();
  rows = store.rows_for_word_keys(words);
  ASSERT_TRUE(rows);
  // One word had a kept row and the other a kept miss; both must be refreshed by the same look-up.
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].count, 2);
  EXPECT_EQ((*rows)[1].word, "食飯");
}

// "word|tl|count|abbrev_count" of each row, sorted, for comparing a look-up with the file.
std::vector<std::string> row_texts(const std::vector<FrequencyRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(fmt::format("{}|{}|{}|{}", r.word, r.tl, r.count, r.abbrev_count));
  // The comparison query has no ORDER BY, so SQLite promises no order; both sides are sorted to
  // compare contents alone.
  std::sort(out.begin(), out.end());
  return out;
}

// A read round asks the reader once whether the file changed: a commit during the round is not seen by the keys
// it already read, and every round begun after a commit sees it, whatever the reads before it kept.
TEST(FrequencyReadRounds, OneLookPerRoundAndEveryCommitSeenByTheNextRound) {
  TempDir dir;
  const auto path = dir / "user_frequency.db";
  auto s = open_store(path);
  auto store = s.store();
  const std::vector<std::string> words{"好"};
  {
    // The round lasts as long as this object, so the braces set where it ends.
    read_round::ReadRound round;
    EXPECT_TRUE(store.rows_for_word_keys(words)->empty());
    // Written over another connection in the middle of the round. The next look-up must still find
    // nothing, so that keys read within one round agree with each other.
    exec_file(path, "INSERT INTO user_frequency (word, tl, count, last_used) VALUES ('好', 'ho2', 3, '2024-01-01');");
    EXPECT_TRUE(store.rows_for_word_keys(words)->empty());
  }
  {
    read_round::ReadRound round;
    EXPECT_EQ(row_texts(*store.rows_for_word_keys(words)), (std::vector<std::string>{"好|ho2|3|0"}));
  }

  const std::vector<std::string> all{"好", "食飯", "人", "看", "行", "坐"};
  // A fixed seed, so a failing step can be run again with the same picks and look-ups.
  std::mt19937 random(31);
  for (int step = 0; step < 120; ++step) {
    // Makes zero to two picks, so some steps change nothing and the rows kept from before have to
    // be good enough.
    for (auto picks = random() % 3; picks > 0; --picks) {
      store.write_pick(all[random() % all.size()], random() % 2 ? "a" : "b", random() % 4 == 0);
    }
    // In about one step in ten the table is emptied, which checks that kept rows vanish as well as
    // change.
    if (random() % 10 == 0) {
      ASSERT_TRUE(store.delete_all());
    }
    // The writes have to be committed before the round begins, because a round is not obliged to
    // see a commit that lands during it.
    s.settle();
    read_round::ReadRound round;
    // Three look-ups with different subsets in one round mix words read a moment ago with words
    // not yet asked for.
    for (int read = 0; read < 3; ++read) {
      std::vector<std::string> asked;
      for (const auto& word : all) {
        // Each word is asked for with an even chance, so the list may be empty. SQLite accepts an
        // empty IN list and matches nothing, which agrees with the store's empty answer.
        if (random() % 2) asked.push_back(word);
      }
      std::string listed;
      // Builds the quoted list piece by piece: two words give '好', '人'. No escaping is needed
      // because the words come from the fixed list above.
      for (const auto& word : asked) listed += (listed.empty() ? "'" : ", '") + word + "'";
      // The file is queried directly as the reference, bypassing whatever the store's reader has
      // kept.
      auto expected = rows_of(path, "SELECT word, tl, count, abbrev_count FROM user_frequency WHERE word IN (" +
                                        listed + ");");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(row_texts(*store.rows_for_word_keys(asked)), expected) << "step " << step;
    }
  }
}

// A store that was never opened answers a missing result, so callers can tell "cannot read" from
// "no rows". A time in the future, for instance after a clock was set back, is read as no later
// than now.
TEST(FrequencyReads, NothingFromAStoreThatIsNotOpenAndNoFutureTimes) {
  TempDir dir;
  auto capacity = capacity::frequency_capacity();
  UserDataDatabase closed("UserFrequencyStore", dir / "never.db", database::JournalMode::Delete,
                          database::StoreSchema{apply_schema, kSchemaVersion, true});
  UserFrequencyStore never(closed, *capacity);
  EXPECT_FALSE(never.rows_for_word_keys(std::vector<std::string>{"好"}));
  EXPECT_FALSE(never.all_rows());
  never.write_pick("好", "", false);  // quietly skipped

  auto s = open_store(dir / "user_frequency.db");
  exec_file(dir / "user_frequency.db",
            "INSERT INTO user_frequency (word, tl, count, last_used) VALUES ('未來', '', 1, '2999-01-01 00:00:00');");
  auto rows = s.store().all_rows();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  // Taken after the rows were read, so a time held to the present cannot exceed it; the comparison
  // still leaves one second of slack.
  const auto now_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_LE((*rows)[0].last_used_ms, now_ms + 1000) << "an age computed from a stored time is never negative";
}

// Order is by count, then latest use, then word, then reading. So "d" leads with 9, "c" wins on
// its May date, "a" precedes "b", and "bx" precedes "by" although it was inserted later.
TEST(FrequencyAllRows, MostCountedFirstWithFullTieBreaks) {
  TempDir dir;
  auto s = open_store(dir / "user_frequency.db");
  exec_file(dir / "user_frequency.db",
            "INSERT INTO user_frequency (word, tl, count, last_used) VALUES"
            " ('b', 'y', 2, '2024-01-01 00:00:00'), ('b', 'x', 2, '2024-01-01 00:00:00'),"
            " ('a', 'z', 2, '2024-01-01 00:00:00'), ('c', '', 2, '2024-05-01 00:00:00'), ('d', '', 9, NULL);");
  auto rows = s.store().all_rows();
  ASSERT_TRUE(rows);
  std::vector<std::string> order;
  for (const auto& row : *rows) order.push_back(row.word + row.tl);
  EXPECT_EQ(order, (std::vector<std::string>{"d", "c", "az", "bx", "by"}));
  EXPECT_EQ((*rows)[0].last_used_ms, 0) << "a NULL time reads as 0";
}

// The size of the table is checked at the 100th pick, not at each one. The table is then just 2
// rows above 20000, yet 2000 rows go, which leaves room for many new words before the next trim.
TEST(FrequencyWritePick, TheHundredthPickTrimsTheLeastUsed) {
  TempDir dir;
  auto s = open_store(dir / "user_frequency.db");
  exec_file(dir / "user_frequency.db", fmt::format(kSeedMany, 20001));
  auto store = s.store();
  // All picks use the same word, so they add a single row: 20001 + 1 = 20002.
  for (int i = 0; i < 99; ++i) store.write_pick("新", "sin", false);
  s.settle();
  EXPECT_EQ(testing::query_file(dir / "user_frequency.db", "SELECT COUNT(*) FROM user_frequency;"), 20002)
      << "no check before the 100th pick";
  store.write_pick("新", "sin", false);
  s.settle();
  EXPECT_EQ(testing::query_file(dir / "user_frequency.db", "SELECT COUNT(*) FROM user_frequency;"), 18002);
  // The word being picked has the highest count of all, so the trim it sets off must not touch it.
  EXPECT_EQ(testing::query_file(dir / "user_frequency.db", "SELECT count FROM user_frequency WHERE word = '新';"), 100);
  // Seeded counts are 1 + i % 50: counts 1 to 4 (1601 rows) go, then the 399 oldest of the 400 count-5 rows.
  EXPECT_EQ(testing::query_file(dir / "user_frequency.db", "SELECT COUNT(*) FROM user_frequency WHERE count <= 4;"), 0);
  EXPECT_EQ(rows_of(dir / "user_frequency.db", "SELECT word FROM user_frequency WHERE count = 5;"),
            (std::vector<std::string>{"w19954"}));
}

// Merging takes the larger plain part and the larger abbreviated part instead of adding the
// totals. 7 with 4 has 3 plain, 6 with 1 has 5 plain, so the result is 5 + 4 = 9. By the same rule
// a second import of that row gives 9|4 again, so a repeated import does not inflate counts.
TEST(FrequencyImportMerge, ClampsMergesAndSkips) {
  TempDir dir;
  auto s = open_store(dir / "user_frequency.db");
  exec_file(dir / "user_frequency.db",
            "INSERT INTO user_frequency (word, tl, count, last_used, abbrev_count, abbrev_last_used) VALUES"
            " ('好', 'ho2', 7, '2024-01-01 00:00:00', 4, '2024-01-01 00:00:00');");
  std::vector<FrequencyImportRow> rows = {
      {"好", "ho2", 6, "2024-06-01 10:00:00", 1, "2023-01-01 00:00:00"},
      {"", "x", 3, "", 0, ""},                                          // no word: skipped, not counted
      {"食--飯", "tsia̍h-pn̄g", 2, "2999-01-01 00:00:00", 5, "garbage"},  // abbrev held to count, times to now
      {"多", "tse", 5000000, "", -3, ""},
  };
  auto merged = s.store().import_merge(rows);
  ASSERT_TRUE(merged) << merged.error().text;
  // The number returned is that of the rows taken in, so the one without a word is left out.
  EXPECT_EQ(*merged, 3u);
  EXPECT_EQ(table_rows(dir / "user_frequency.db"), "好|ho2|9|4;食飯|tsia̍h-pn̄g|2|2;多|tse|1000000|0;")
      << "7/4 merged with 6/1: larger plain 5 plus larger abbreviation 4";
  // Each time is merged by itself and the later one wins: the general time comes from the import,
  // the abbreviation time from the stored row.
  EXPECT_EQ(
      rows_of(dir / "user_frequency.db", "SELECT last_used, abbrev_last_used FROM user_frequency WHERE word = '好';"),
      (std::vector<std::string>{"2024-06-01 10:00:00|2024-01-01 00:00:00"}));
  // Both the future time and the unreadable one must have become the present. The word "garbage"
  // left in place would sort after a date and fail the comparison, and a NULL would not yield 1
  // either.
  EXPECT_EQ(
      testing::query_file(dir / "user_frequency.db",
                          "SELECT last_used <= CURRENT_TIMESTAMP AND abbrev_last_used <= CURRENT_TIMESTAMP "
                          "AND last_used >= datetime('now', '-1 minute') FROM user_frequency WHERE word = '食飯';"),
      1);
  // With a negative abbreviation count raised to 0 there is no such pick to date, so the time is
  // stored as NULL.
  EXPECT_EQ(rows_of(dir / "user_frequency.db", "SELECT abbrev_last_used FROM user_frequency WHERE word = '多';"),
            (std::vector<std::string>{"NULL"}));
}

// 24995 seeded rows and 5 imported ones make 25000, which is 5000 over the cap. One import may add
// far more than a single pick, so the trim has to cover the whole excess.
TEST(FrequencyImportMerge, TrimsUntilTheTableIsWithinItsCap) {
  TempDir dir;
  auto s = open_store(dir / "user_frequency.db");
  exec_file(dir / "user_frequency.db", fmt::format(kSeedMany, 24995));
  std::vector<FrequencyImportRow> rows;
  // A count of 100 is above the seeded maximum of 50, so these rows must outlast the trim.
  for (int i = 0; i < 5; ++i) rows.push_back({fmt::format("新{}", i), "", 100, "", 0, ""});
  auto merged = s.store().import_merge(rows);
  ASSERT_TRUE(merged);
  EXPECT_EQ(testing::query_file(dir / "user_frequency.db", "SELECT COUNT(*) FROM user_frequency;"), 20000)
      << "25000 rows lose exactly the 5000 weakest";
  EXPECT_EQ(
      testing::query_file(dir / "user_frequency.db", "SELECT COUNT(*) FROM user_frequency WHERE word LIKE '新%';"), 5)
      << "the imported rows outrank the seeded ones";
}

// Version 99 is newer than the schema knows, so the store refuses the file. Unlike a pick, which
// is skipped quietly, an import and a deletion report the failure, since the user asked for them
// and expects an outcome.
TEST(FrequencyImportMerge, FailsWhenTheStoreIsNotOpen) {
  TempDir dir;
  auto capacity = capacity::frequency_capacity();
  testing::make_sqlite_file(dir / "user_frequency.db", 1, /*user_version=*/99);
  UserDataDatabase db("UserFrequencyStore", dir / "user_frequency.db", database::JournalMode::Delete,
                      database::StoreSchema{apply_schema, kSchemaVersion, true});
  db.open();
  db.wait_for_queued_writes();
  auto merged = UserFrequencyStore(db, *capacity).import_merge({{"好", "", 1, "", 0, ""}});
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().text, "user_frequency.db is not open");
  EXPECT_FALSE(UserFrequencyStore(db, *capacity).delete_all());
}

TEST(FrequencyDeleteAll, EmptiesTheTable) {
  TempDir dir;
  auto s = open_store(dir / "user_frequency.db");
  s.store().write_pick("好", "", false);
  s.settle();
  ASSERT_TRUE(s.store().delete_all());
  // Read without settling first: delete_all has to be finished when it returns.
  EXPECT_EQ(testing::query_file(dir / "user_frequency.db", "SELECT COUNT(*) FROM user_frequency;"), 0);
}

// Without a reading column, one word could have several rows. They all receive the empty reading
// and would collide, so rows 1 and 3 are merged under the lower id: 3 + 2 = 5, with the later use
// and the earlier creation kept.
TEST(FrequencyApplySchema, TheLayoutWithoutReadingsKeepsAndMergesItsRows) {
  TempDir dir;
  const auto path = dir / "user_frequency.db";
  exec_file(path,
            "CREATE TABLE user_frequency (id INTEGER PRIMARY KEY AUTOINCREMENT, word TEXT NOT NULL,"
            " count INTEGER DEFAULT 1, last_used TIMESTAMP, created_at TIMESTAMP);"
            "INSERT INTO user_frequency VALUES (1, '好', 3, '2024-01-01 00:00:00', '2023-05-01 00:00:00'),"
            " (2, '你', 1, NULL, NULL), (3, '好', 2, '2024-02-01 00:00:00', '2023-01-01 00:00:00'),"
            " (4, '食--飯', 4, '2024-03-01 00:00:00', '2023-03-01 00:00:00');"
            "CREATE INDEX idx_count ON user_frequency(count DESC);");
  auto s = open_store(path);
  EXPECT_EQ(table_rows(path), "好||5|0;你||1|0;食飯||4|0;")
      << "rows the new UNIQUE(word, tl) would reject are merged, not a reason to fail every open";
  EXPECT_EQ(rows_of(path, "SELECT id, last_used, created_at FROM user_frequency WHERE word = '好';"),
            (std::vector<std::string>{"1|2024-02-01 00:00:00|2023-01-01 00:00:00"}));
  EXPECT_EQ(testing::query_file(path, "PRAGMA user_version;"), 3);
  // Checks that the columns themselves exist, since the version number alone would not prove that
  // the table was rebuilt.
  EXPECT_EQ(testing::query_file(path,
                                "SELECT COUNT(*) FROM pragma_table_info('user_frequency') "
                                "WHERE name IN ('tl', 'abbrev_count', 'abbrev_last_used');"),
            3);
  s.store().write_pick("好", "", false);  // the upsert's UNIQUE(word, tl) is in place
  s.settle();
  EXPECT_EQ(table_rows(path), "好||6|0;你||1|0;食飯||4|0;");
}

// Rows 1 and 2 become the same word and reading once the joining hyphens are dropped, so their
// counts add up to 3 + 4 = 7 under id 1. Row 3 has no counterpart and is simply renamed.
TEST(FrequencyApplySchema, ReadingsWithoutAbbreviationColumnsAndNeutralToneJoinsAreFolded) {
  TempDir dir;
  const auto path = dir / "user_frequency.db";
  exec_file(path,
            "CREATE TABLE user_frequency (id INTEGER PRIMARY KEY AUTOINCREMENT, word TEXT NOT NULL,"
            " tl TEXT NOT NULL DEFAULT '', count INTEGER DEFAULT 1, last_used TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
            " created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, UNIQUE(word, tl));"
            "INSERT INTO user_frequency VALUES"
            " (1, '食飯', 'tsia̍h-pn̄g', 3, '2024-01-01 00:00:00', '2023-06-01 00:00:00'),"
            " (2, '食--飯', 'tsia̍h-pn̄g', 4, '2024-05-01 00:00:00', '2023-01-01 00:00:00'),"
            " (3, '食--飯', 'other', 1, NULL, NULL), (4, 'a--b', '', 2, NULL, NULL);"
            "PRAGMA user_version = 2;");
  // The returned store is not needed; opening the file is what migrates it.
  open_store(path);
  EXPECT_EQ(table_rows(path), "食飯|tsia̍h-pn̄g|7|0;食飯|other|1|0;a--b||2|0;")
      << "the joined row folds into the unjoined one; Latin text keeps its hyphens";
  EXPECT_EQ(rows_of(path, "SELECT last_used, created_at FROM user_frequency WHERE id = 1;"),
            (std::vector<std::string>{"2024-05-01 00:00:00|2023-01-01 00:00:00"}))
      << "the later use and the earlier creation";
  EXPECT_EQ(testing::query_file(path, "PRAGMA user_version;"), 3);
}

// The version decides whether the folding runs. A joined word inserted into a version 3 file
// therefore survives the second opening unchanged.
TEST(FrequencyApplySchema, ACurrentFileIsLeftAsItIs) {
  TempDir dir;
  const auto path = dir / "user_frequency.db";
  {
    // The inner scope closes this store before the row is inserted, so the later call is a real
    // second opening of the file.
    auto s = open_store(path);
    s.store().write_pick("好", "ho2", true);
    s.settle();
  }
  // A version-3 file is not migrated again, even if a joined word got in somehow.
  exec_file(path, "INSERT INTO user_frequency (word, tl) VALUES ('食--飯', '');");
  open_store(path);
  EXPECT_EQ(table_rows(path), "好|ho2|1|1;食--飯||1|0;");
  EXPECT_EQ(testing::query_file(path, "PRAGMA user_version;"), 3);
  // For this store the mark is set by opening alone; there is no separate adoption step to call.
  EXPECT_EQ(testing::query_file(path, "PRAGMA application_id;"), database::kAdoptionMark);
}

}  // namespace
}  // namespace palvo::userdata::frequency
