// The learned-phrase store: learning, touching, look-ups by key, eviction, imports and the migration.
#include "engine/userdata/learned_phrases.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::learned_phrases {
namespace {

using testing::exec_file;
using testing::rows_of;
using testing::TempDir;

// One "tl"/"num" key per space-separated word of the romanisation; "none" derives nothing.
std::optional<std::vector<CustomSearchKey>> word_keys(std::string_view roman) {
  // Gives tests predictable keys: "tsiah8 png7" yields "tsiah8" and "png7". An empty romanisation
  // yields an empty list, whereas "none" yields no list at all.
  if (roman == "none") return std::nullopt;
  std::vector<CustomSearchKey> keys;
  std::size_t start = 0;
  while (start <= roman.size()) {
    // With no space left, find returns npos and min turns it into the size. For "tsiah8 png7" the
    // ends are 6 and 11; start then becomes 12, past the size, and the loop stops. Doubled spaces
    // give end equal to start, and the empty word is skipped.
    const std::size_t end = std::min(roman.find(' ', start), roman.size());
    if (end > start) keys.push_back(CustomSearchKey{std::string(roman.substr(start, end - start)), "tl", "num"});
    start = end + 1;
  }
  return keys;
}

// Owns the open database and the cap. store() builds a fresh LearnedPhraseStore on each call, so
// what tests learn lives in the database and not in that object. Keep the Store alive while one
// made from it is in use.
struct Store {
  std::shared_ptr<UserDataDatabase> database;
  std::int64_t cap = kPhraseCap;
  LearnedPhraseStore store() { return LearnedPhraseStore(*database, word_keys, cap); }
  // Learning and touching only queue their writes. Call this before looking at the file or
  // expecting a look-up to find them.
  void settle() { database->wait_for_queued_writes(); }
};

// Applies the real schema, so a file already at the path is migrated on opening; the version-one
// test depends on that.
Store open_store(const std::filesystem::path& path, std::int64_t cap = kPhraseCap) {
  Store s;
  s.cap = cap;
  s.database = testing::open_ready_database("LearnedPhraseStore", path, {apply_schema, kSchemaVersion, true});
  return s;
}

// Each row comes back as its columns joined by "|", as in "食飯|tsiah8 png7|1". Ordering by id gives
// the order of insertion, so a row that was only updated keeps its place.
std::vector<std::string> phrases(const std::filesystem::path& path) {
  return rows_of(path, "SELECT hanzi, roman, learn_count FROM learned_phrases ORDER BY id;");
}
// The inner join leaves out keys whose phrase is gone, so this list cannot reveal them;
// orphan_keys counts those.
std::vector<std::string> keys(const std::filesystem::path& path) {
  return rows_of(path,
                 "SELECT p.hanzi, k.key FROM learned_search_key k JOIN learned_phrases p ON p.id = k.phrase_id "
                 "ORDER BY p.id, k.key;");
}
std::int64_t orphan_keys(const std::filesystem::path& path) {
  return testing::query_file(
      path, "SELECT COUNT(*) FROM learned_search_key WHERE phrase_id NOT IN (SELECT id FROM learned_phrases);");
}

TEST(LearnPhrase, FirstLearnStoresKeysLaterLearnsOnlyCount) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  auto s = open_store(path);
  auto store = s.store();
  // Each of these three calls lacks something a phrase needs, and each is dropped without a row.
  store.learn_phrase("食飯", "");         // no romanisation
  store.learn_phrase("", "tsiah8 png7");  // no Han text
  store.learn_phrase("食飯", "none");     // no search keys
  s.settle();
  EXPECT_TRUE(phrases(path).empty());

  // The "--" is taken out of the Han text before storing. That is why the plain form learnt
  // further down finds this row and raises its count to 2.
  store.learn_phrase("食--飯", "tsiah8 png7");
  s.settle();
  EXPECT_EQ(phrases(path), (std::vector<std::string>{"食飯|tsiah8 png7|1"}));
  EXPECT_EQ(keys(path), (std::vector<std::string>{"食飯|png7", "食飯|tsiah8"}));
  // Removing the keys by hand makes a rewrite visible: had the next learn stored them again, they
  // would be back.
  exec_file(path, "DELETE FROM learned_search_key;");
  store.learn_phrase("食飯", "tsiah8 png7");
  s.settle();
  EXPECT_EQ(phrases(path), (std::vector<std::string>{"食飯|tsiah8 png7|2"})) << "joined and unjoined are one phrase";
  EXPECT_TRUE(keys(path).empty()) << "a stored phrase's keys are not written again";

  // 1000000 is the highest count a phrase can reach. Starting exactly there, one learn and one
  // touch must both leave it unchanged.
  exec_file(path, "UPDATE learned_phrases SET learn_count = 1000000;");
  store.learn_phrase("食飯", "tsiah8 png7");
  store.touch_phrase("食飯", "tsiah8 png7");
  s.settle();
  EXPECT_EQ(phrases(path), (std::vector<std::string>{"食飯|tsiah8 png7|1000000"}));
}

TEST(LearnPhrase, ANewPhraseBeyondTheCapEvictsTheWeakestWithItsKeys) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  auto s = open_store(path, /*cap=*/3);
  // The store starts full, with three phrases for a cap of 3. 乙 and 丙 share the lowest count, so
  // only their times decide between them.
  exec_file(path,
            "INSERT INTO learned_phrases (id, roman, hanzi, learn_count, updated_at) VALUES"
            " (1, 'a', '甲', 5, '2024-01-01 00:00:00'), (2, 'b', '乙', 1, '2024-05-01 00:00:00'),"
            " (3, 'c', '丙', 1, '2024-01-01 00:00:00');"
            "INSERT INTO learned_search_key VALUES (1, 'tl', 'num', 'a'), (2, 'tl', 'num', 'b'),"
            " (3, 'tl', 'num', 'c');");
  auto store = s.store();
  // This makes four phrases, three of them with count 1. 丁 is exempt as the newcomer, and 丙 from
  // January is older than 乙 from May, so 丙 goes and its key with it.
  store.learn_phrase("丁", "d");
  s.settle();
  EXPECT_EQ(phrases(path), (std::vector<std::string>{"甲|a|5", "乙|b|1", "丁|d|1"}))
      << "the new phrase survives however weak; the oldest of the weakest goes";
  EXPECT_EQ(keys(path), (std::vector<std::string>{"甲|a", "乙|b", "丁|d"}));
  EXPECT_EQ(orphan_keys(path), 0);
  // Pins the default cap, since this test itself runs with a small one.
  EXPECT_EQ(kPhraseCap, 2000);
}

TEST(TouchPhrase, StrengthensOnlyAStoredPhrase) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  auto s = open_store(path);
  auto store = s.store();
  store.touch_phrase("食飯", "tsiah8 png7");
  s.settle();
  EXPECT_TRUE(phrases(path).empty()) << "touching never creates a phrase";
  store.learn_phrase("食飯", "tsiah8 png7");
  store.touch_phrase("食飯", "tsiah8 png7");
  // A phrase is identified by Han text and romanisation together, so this touch matches nothing.
  // The count is 1 from learning plus 1 from the first touch.
  store.touch_phrase("食飯", "other");
  s.settle();
  EXPECT_EQ(phrases(path), (std::vector<std::string>{"食飯|tsiah8 png7|2"}));
}

TEST(RowsMatchingAny, FivePerKeyStrongestFirstEachPhraseOnce) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  auto s = open_store(path);
  // Phrase i has count i, so h7 is the strongest. All seven share the key "k" under tl/num, h1 and
  // h7 also have "one", and h2 has "k" a second time under tps/notone.
  exec_file(path,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 7) "
            "INSERT INTO learned_phrases (id, roman, hanzi, learn_count, updated_at) "
            "SELECT i, 'r' || i, 'h' || i, i, '2024-01-01 00:00:00' FROM n;"
            "INSERT INTO learned_search_key SELECT id, 'tl', 'num', 'k' FROM learned_phrases;"
            "INSERT INTO learned_search_key VALUES (1, 'tl', 'num', 'one'), (7, 'tl', 'num', 'one'),"
            " (2, 'tps', 'notone', 'k');");
  auto store = s.store();
  // "one" gives h7 and h1, and the later keys add h6 down to h2 without repeating h7. The results
  // are not sorted again across keys, which is why h1 with count 1 stands ahead of h6.
  auto rows = store.rows_matching_any({{"one", "tl", "num"}, {"k", "tl", "num"}, {"k", "tps", "notone"}});
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.hanzi);
  EXPECT_EQ(names, (std::vector<std::string>{"h7", "h1", "h6", "h5", "h4", "h3", "h2"}))
      << "key order, strongest first, duplicates dropped, five per key";
  EXPECT_EQ(rows[0], (LearnedPhraseRow{"h7", "r7", 7}));
  EXPECT_TRUE(store.rows_matching_any({}).empty());

  // This database is never opened. A look-up then answers with no rows, as if nothing matched,
  // while backup_rows reports failure, so a backup can tell an unreadable store from an empty one.
  UserDataDatabase closed("LearnedPhraseStore", dir / "never.db", database::JournalMode::Delete, {});
  EXPECT_TRUE(LearnedPhraseStore(closed, word_keys).rows_matching_any({{"k", "tl", "num"}}).empty());
  EXPECT_FALSE(LearnedPhraseStore(closed, word_keys).backup_rows());
}

TEST(RowsMatchingAny, EveryWriteShowsOnTheNextLookUp) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  auto s = open_store(path);
  auto store = s.store();
  // The reader keeps what it read between calls; a learned or strengthened phrase must still show at once.
  EXPECT_TRUE(store.rows_matching_any({{"tsiah8", "tl", "num"}}).empty());
  store.learn_phrase("食飯", "tsiah8 png7");
  s.settle();
  EXPECT_EQ(store.rows_matching_any({{"tsiah8", "tl", "num"}}), (std::vector<LearnedPhraseRow>{{"食飯", "tsiah8 png7", 1}}));
  // Learnt twice, this phrase has count 2 and must move ahead of the one learnt before it, so the
  // kept rows have to be put in order again as well as extended.
  store.learn_phrase("食麵", "tsiah8 mi7");
  store.learn_phrase("食麵", "tsiah8 mi7");
  s.settle();
  EXPECT_EQ(store.rows_matching_any({{"tsiah8", "tl", "num"}}),
            (std::vector<LearnedPhraseRow>{{"食麵", "tsiah8 mi7", 2}, {"食飯", "tsiah8 png7", 1}}));
  // Unlike learning, delete_all returns its outcome and needs no settle before the look-up.
  ASSERT_TRUE(store.delete_all());
  EXPECT_TRUE(store.rows_matching_any({{"tsiah8", "tl", "num"}}).empty());
}

TEST(RowsForTypedKey, TypedTonesMustAgreeAndUntypedOnesTakeAny) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  auto s = open_store(path);
  // The real deriver is needed here: typed keys are matched against the forms it stores, which
  // word_keys does not produce.
  LearnedPhraseStore store(*s.database, custom_dictionary::derive_search_keys);
  // Asked while the store is empty first: the phrases learnt next are found at once.
  const auto early = phonetics::custom_search::derive_custom_query_key("tsinholang5", "tl");
  ASSERT_TRUE(early);
  EXPECT_TRUE(store.rows_for_typed_key(*early).empty());
  store.learn_phrase("真好人", "tsin1-ho2-lang5");
  // Learnt twice on purpose: with count 2 it comes before 真好人 wherever both match.
  store.learn_phrase("真和人", "tsin1-ho7-lang5");
  store.learn_phrase("真和人", "tsin1-ho7-lang5");
  store.learn_phrase("真好", "tsin1-ho2");
  s.settle();
  // A tone is compared only where one was typed. "tsinho2lang5" leaves the first syllable open and
  // fixes ho2, so only 真好人 fits, while "tsin4ho2lang5" contradicts tsin1 and finds nothing.
  // "tsinho2" finds 真好 but not 真好人: the key must cover the whole phrase, not just its beginning.
  const struct {
    std::string_view typed;
    std::vector<std::string> hanzi;
  } cases[] = {
      {"tsinho2lang5", {"真好人"}},
      {"tsin1ho2lang5", {"真好人"}},
      {"tsinholang5", {"真和人", "真好人"}},
      {"tsinho7lang", {"真和人"}},
      {"tsinho2", {"真好"}},
      {"tsinholang", {"真和人", "真好人"}},
      {"tsinho3lang5", {}},
      {"tsin4ho2lang5", {}},
  };
  for (const auto& c : cases) {
    const auto key = phonetics::custom_search::derive_custom_query_key(c.typed, "tl");
    ASSERT_TRUE(key) << c.typed;
    std::vector<std::string> found;
    for (const auto& row : store.rows_for_typed_key(*key)) found.push_back(row.hanzi);
    EXPECT_EQ(found, c.hanzi) << c.typed;
  }
}

TEST(LearnedPhraseImportMerge, ClampsCountsKeepsTheStrongerAndEvictsPastTheCap) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  auto s = open_store(path, /*cap=*/4);
  // These rows are stored without keys, so any keys found for 甲 and 乙 afterwards were brought by
  // the import.
  exec_file(path,
            "INSERT INTO learned_phrases (roman, hanzi, learn_count, updated_at) VALUES"
            " ('a', '甲', 3, '2024-01-01 00:00:00'), ('b', '乙', 9, '2024-01-01 00:00:00');");
  // The fifth row has three things to correct: the "--" goes, the count 5000000 is cut to 1000000,
  // and the time in 2999 is brought back to no later than now. Its two words give the keys "e" and
  // "f".
  std::vector<LearnedPhraseImportRow> rows = {
      {"甲", "a", 5, "2024-02-01 00:00:00"},  // raises the stored count and time
      {"乙", "b", 2, "2023-01-01 00:00:00"},  // the stored count and time stay
      {"丙", "c", 0, ""},                     // count 1, time now
      {"丁", "none", 4, ""},                  // no keys: dropped
      {"戊--己", "e f", 5000000, "2999-01-01 00:00:00"},
      {"庚", "g", 2, "2024-01-01 00:00:00"},
  };
  auto merged = s.store().import_merge(rows);
  ASSERT_TRUE(merged) << merged.error().text;
  // Six rows less 丁, which has no keys. 乙 counts although its stored values win, and 丙 counts
  // although it is evicted: two stored phrases plus three new ones make five, one over the cap.
  EXPECT_EQ(*merged, 5u);
  EXPECT_EQ(phrases(path), (std::vector<std::string>{"甲|a|5", "乙|b|9", "戊己|e f|1000000", "庚|g|2"}))
      << "past the cap of 4 the weakest (丙, count 1) goes";
  EXPECT_EQ(rows_of(path, "SELECT updated_at FROM learned_phrases WHERE hanzi IN ('甲', '乙') ORDER BY id;"),
            (std::vector<std::string>{"2024-02-01 00:00:00", "2024-01-01 00:00:00"}));
  // The exact time depends on the clock, so the test only checks that it is not in the future.
  EXPECT_EQ(
      testing::query_file(path, "SELECT updated_at <= CURRENT_TIMESTAMP FROM learned_phrases WHERE hanzi = '戊己';"),
      1);
  EXPECT_EQ(keys(path), (std::vector<std::string>{"甲|a", "乙|b", "戊己|e", "戊己|f", "庚|g"}))
      << "an imported row brings its keys also to a stored phrase";
  EXPECT_EQ(orphan_keys(path), 0);

  // An empty import is a success that merged nothing, not an error.
  auto none = s.store().import_merge({});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
}

TEST(BackupRows, StrongestFirstWithTimesAndDeleteAll) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  auto s = open_store(path);
  // Three phrases share count 2, so the newest time decides among them. The times are compared as
  // text, and "n" sorts after "2", which puts the invalid one first of the three.
  exec_file(path,
            "INSERT INTO learned_phrases (id, roman, hanzi, learn_count, updated_at) VALUES"
            " (1, 'a', '甲', 2, '2024-01-01 00:00:00'), (2, 'b', '乙', 2, '2024-03-09 12:00:00'),"
            " (3, 'c', '丙', 2, 'not a time'), (4, 'd', '丁', 7, '2024-01-01 00:00:00');"
            "INSERT INTO learned_search_key VALUES (1, 'tl', 'num', 'a');");
  auto rows = s.store().backup_rows();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_EQ((*rows)[0].phrase.hanzi, "丁");
  EXPECT_EQ((*rows)[1].phrase.hanzi, "丙") << "text sorts after the times, as SQLite orders it";
  EXPECT_EQ((*rows)[1].updated_ms, 0) << "a time that is not valid reads as 0";
  // The stored text is read as UTC: 2024-03-09 12:00:00 is 1709985600 seconds, given here in
  // milliseconds.
  EXPECT_EQ((*rows)[2], (LearnedPhraseBackupRow{{"乙", "b", 2}, 1709985600000}));
  EXPECT_EQ((*rows)[3].phrase.hanzi, "甲");

  ASSERT_TRUE(s.store().delete_all());
  EXPECT_TRUE(phrases(path).empty());
  EXPECT_EQ(testing::query_file(path, "SELECT COUNT(*) FROM learned_search_key;"), 0);
  // After the deletion the result still holds a value, an empty list, unlike the failure from a
  // database that never opened.
  rows = s.store().backup_rows();
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
}

TEST(LearnedPhraseApplySchema, VersionOneFoldsJoinedPhrasesIntoTheirKeys) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  // Builds a version 1 file by hand, with joined phrases and none of the later indexes.
  // user_version must be set to 1, as it tells the opening which migration to run.
  exec_file(path,
            "CREATE TABLE learned_phrases (id INTEGER PRIMARY KEY, roman TEXT NOT NULL, hanzi TEXT NOT NULL,"
            " learn_count INTEGER NOT NULL DEFAULT 1, updated_at TEXT NOT NULL, UNIQUE(hanzi, roman));"
            "CREATE TABLE learned_search_key (phrase_id INTEGER NOT NULL, family TEXT NOT NULL, form TEXT NOT NULL,"
            " key TEXT NOT NULL);"
            "INSERT INTO learned_phrases VALUES (1, 'tsiah8 png7', '食飯', 999999, '2024-01-01 00:00:00'),"
            " (2, 'tsiah8 png7', '食--飯', 3, '2024-06-01 00:00:00'), (3, 'lim tê', '啉--茶', 2, '2024-01-01 00:00:00');"
            "INSERT INTO learned_search_key VALUES (1, 'tl', 'num', 'unjoined'), (2, 'tl', 'num', 'joined'),"
            " (3, 'tl', 'num', 'tea');"
            "PRAGMA user_version = 1;");
  // Opened only for its effect: the migration runs during opening, and the returned Store is
  // dropped at once.
  open_store(path);
  // Without its "--", row 2 equals row 1, and the pair of hanzi and roman must be unique, so the
  // two become one: 999999 + 3 is 1000002, cut to 1000000. The later of the two times is kept. Row
  // 3 has no twin and is only renamed.
  EXPECT_EQ(phrases(path), (std::vector<std::string>{"食飯|tsiah8 png7|1000000", "啉茶|lim tê|2"}));
  EXPECT_EQ(rows_of(path, "SELECT updated_at FROM learned_phrases WHERE id = 1;"),
            (std::vector<std::string>{"2024-06-01 00:00:00"}));
  // The surviving row keeps its own keys, and those of the folded row are deleted, not moved over.
  EXPECT_EQ(keys(path), (std::vector<std::string>{"食飯|unjoined", "啉茶|tea"}));
  EXPECT_EQ(orphan_keys(path), 0);
  EXPECT_EQ(testing::query_file(path, "PRAGMA user_version;"), 2);
  EXPECT_EQ(testing::query_file(path,
                                "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('idx_lsk_lookup', "
                                "'idx_lsk_phrase', 'idx_learned_rank');"),
            3);
}

TEST(LearnedPhraseStore, TheDefaultDeriverFindsTypedKeys) {
  TempDir dir;
  const auto path = dir / "learned_phrases.db";
  auto s = open_store(path);
  // Built without a deriver or cap, so this covers the defaults that the other tests mostly
  // replace.
  LearnedPhraseStore store(*s.database);
  ASSERT_TRUE(store.keyed_phrase("臺灣", "Tâi-uân"));
  EXPECT_FALSE(store.keyed_phrase("臺灣", "   ")) << "a blank romanisation derives nothing";
  store.learn_phrase("臺灣", "Tâi-uân");
  s.settle();
  // How many keys a phrase gets is up to the deriver, so the check asks only that there are some.
  EXPECT_GT(testing::query_file(path, "SELECT COUNT(*) FROM learned_search_key;"), 0);
}

}  // namespace
}  // namespace palvo::userdata::learned_phrases
