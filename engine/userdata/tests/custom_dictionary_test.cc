// The custom-dictionary store over a real file: schema and legacy upgrade, the entry limit, paged and filtered
// listing, edits, imports and the typing-path look-ups.
#include "engine/userdata/custom_dictionary.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <random>

#include <gtest/gtest.h>

#include "engine/phonetics/custom_search.h"
#include "engine/userdata/custom_view.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata {
namespace {

using custom_dictionary::derive_search_keys;
using database::UserDataDatabase;
using std::chrono::seconds;
using std::chrono::system_clock;
using testing::exec_file;
using testing::LogCapture;
using testing::stored_keys;
using testing::TempDir;
using testing::texts_of;

// Passes the store's own schema, so a file a test has prepared beforehand goes through table
// creation and upgrade on opening.
std::shared_ptr<UserDataDatabase> open_database(const std::filesystem::path& path) {
  return testing::open_database(std::string(stores::kCustomDictionaryStore), path, custom_dictionary::store_schema());
}

// Writes a key as family/form/key, such as tl/notone/tai, the shape testing::stored_keys is
// compared with.
std::vector<std::string> key_texts(const std::vector<CustomSearchKey>& keys) {
  std::vector<std::string> out;
  for (const auto& k : keys) out.push_back(k.family + "/" + k.form + "/" + k.key);
  return out;
}

// Fixed times make the order by change time independent of the clock: at(5) is stored as
// 2024-01-01 00:05:00.
system_clock::time_point at(std::int64_t minute) {
  return system_clock::time_point(seconds(1704067200 + 60 * minute));  // 2024-01-01 00:00 + minutes
}

// Keeps the order of the rows, so comparing ids also checks sorting.
std::vector<std::string> ids_of(const std::vector<CustomDictionaryRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.id);
  return out;
}

class CustomStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path path() const { return dir_ / "custom_dictionary.db"; }
  // A small max lets a test reach the limit with a few entries. Each call replaces db_, which the
  // look-up functions are given directly.
  CustomDictionaryStore open_store(std::uint64_t max = CustomDictionaryStore::kMaxEntries) {
    db_ = open_database(path());
    // EXPECT, not ASSERT: a fatal assertion returns without a value, which this function cannot
    // do.
    EXPECT_TRUE(db_->ready()) << db_->open_failure().value_or("");
    return CustomDictionaryStore(db_, derive_search_keys, max);
  }

  // Declared before db_ so that it is destroyed after it: members go in reverse order, and the
  // fixture lets go of the database before the directory is removed.
  TempDir dir_;
  std::shared_ptr<UserDataDatabase> db_;
};

TEST_F(CustomStoreTest, SchemaCreatesTablesWithoutStampingTheFile) {
  open_store();
  // SQLite's automatic indexes for primary keys and UNIQUE constraints have no SQL text, so the
  // condition leaves just the three the schema creates.
  EXPECT_EQ(texts_of(path(), "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name;"),
            (std::vector<std::string>{"idx_csk_entry", "idx_csk_lookup", "idx_custom_roman"}));
  // Zero is what SQLite reports for both numbers in a file where nobody has set them.
  EXPECT_EQ(testing::query_file(path(), "PRAGMA user_version;"), 0);
  EXPECT_EQ(testing::query_file(path(), "PRAGMA application_id;"), 0);
}

TEST_F(CustomStoreTest, LegacyLayoutIsUpgradedOnOpen) {
  // The layout of an earlier build, where learned phrases (origin 1) lived in this table too. Its types are
  // looser than ours, so odd times can be stored.
  exec_file(path(),
            "CREATE TABLE custom_dictionary (id TEXT PRIMARY KEY, roman TEXT NOT NULL, hanzi TEXT NOT NULL,"
            " created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP, updated_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP,"
            " origin INTEGER NOT NULL DEFAULT 0, learn_count INTEGER NOT NULL DEFAULT 0);"
            "CREATE UNIQUE INDEX idx_custom_learned_pair ON custom_dictionary(hanzi, roman, origin);"
            "CREATE TABLE custom_search_key (entry_id TEXT NOT NULL, family TEXT NOT NULL, form TEXT NOT NULL,"
            " key TEXT NOT NULL);"
            "INSERT INTO custom_dictionary VALUES ('A', 'tâi', '臺', '2024-01-01 00:00:00', '2024-01-02 00:00:00', 0, 0);"
            "INSERT INTO custom_dictionary VALUES ('L', 'guá', '我', '2024-01-01 00:00:00', '2024-01-03 00:00:00', 1, 7);"
            "INSERT INTO custom_dictionary VALUES ('N', 'lí', '你', NULL, 1704067200, 0, 3);"
            "INSERT INTO custom_search_key VALUES ('A', 'tl', 'notone', 'tai'), ('L', 'tl', 'notone', 'gua');"
            "PRAGMA user_version = 3;");
  // Opening runs the upgrade. Of the three entries, L has origin 1 and must go together with its
  // key; A and N have origin 0 and stay.
  CustomDictionaryStore store = open_store();

  EXPECT_EQ(testing::query_file(path(), "SELECT COUNT(*) FROM pragma_table_info('custom_dictionary') "
                                        "WHERE name IN ('origin', 'learn_count');"),
            0);
  EXPECT_EQ(testing::query_file(path(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_custom_learned_pair';"),
            0);
  EXPECT_EQ(texts_of(path(), "SELECT entry_id FROM custom_search_key;"), (std::vector<std::string>{"A"}));
  // A NULL or numeric time does not hide its entry.
  auto rows = store.all_rows();
  ASSERT_TRUE(rows) << rows.error().text;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0], (CustomDictionaryRow{"A", "tâi", "臺", "2024-01-01 00:00:00", "2024-01-02 00:00:00"}));
  // The NULL creation time reads as empty text and the integer change time as its digits.
  EXPECT_EQ((*rows)[1], (CustomDictionaryRow{"N", "lí", "你", "", "1704067200"}));
  // The upgrade leaves version and mark to the takeover.
  EXPECT_EQ(testing::query_file(path(), "PRAGMA user_version;"), 3);

  // Reopening finds nothing left to upgrade.
  db_.reset();
  store = open_store();
  EXPECT_EQ(*store.count(), 2u);
}

TEST_F(CustomStoreTest, DamagedRowsAreSkippedNotFatal) {
  // A table without NOT NULL, as a damaged or foreign file may have.
  exec_file(path(),
            "CREATE TABLE custom_dictionary (id TEXT PRIMARY KEY, roman TEXT, hanzi TEXT, created_at TIMESTAMP,"
            " updated_at TIMESTAMP);"
            "INSERT INTO custom_dictionary VALUES ('A', 'tâi', '臺', '2024-01-01 00:00:00', '2024-01-02 00:00:00');"
            "INSERT INTO custom_dictionary VALUES ('B', NULL, '我', '2024-01-01 00:00:00', '2024-01-03 00:00:00');");
  CustomDictionaryStore store = open_store();
  // Set up after the store is open, so that it records the listing and not the opening.
  LogCapture logs;
  // A limit of -1 asks for all rows.
  auto rows = store.rows("", -1, 0);
  ASSERT_TRUE(rows) << rows.error().text;
  EXPECT_EQ(ids_of(*rows), (std::vector<std::string>{"A"}));
  // Row B has no roman and is left out of the listing; the log line is the trace it leaves.
  EXPECT_TRUE(logs.contains("custom_dictionary.rows_skipped count=1"));
  // A single read of the damaged row reports it.
  auto one = store.row("B");
  // A read by id must not answer that B is missing, since it is there; it fails with a database
  // error instead.
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().kind, CustomDictionaryError::Kind::Database);
  // Columns count from zero, so index 1 is roman, the NULL one in row B.
  EXPECT_NE(one.error().text.find("invalid column type Null at index 1"), std::string::npos) << one.error().text;
}

TEST_F(CustomStoreTest, EntryLimitRefusesNewEntriesOnly) {
  CustomDictionaryStore store = open_store(/*max=*/3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id(fmt::format("ID{}", i), "tai5", fmt::format("臺{}", i))));
  }
  // The id is new and three entries are stored, so this would be a fourth.
  auto refused = store.upsert(CustomDictionaryRow::with_id("ID9", "tai5", "新"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, CustomDictionaryError::Kind::Full);
  // The text names the limit given to this store, 3, not the default.
  EXPECT_EQ(refused.error().text, "custom dictionary is full (max 3 entries)");
  auto not_added = store.add_unless_stored(CustomDictionaryRow::with_id("ID8", "gua2", "我"));
  ASSERT_FALSE(not_added);
  EXPECT_EQ(not_added.error().kind, CustomDictionaryError::Kind::Full);
  // Editing a stored entry needs no room; a stored equal entry is no new entry either.
  EXPECT_TRUE(store.upsert(CustomDictionaryRow::with_id("ID1", "gua2", "我")));
  // ID1 now holds guá with 我, and Guá differs from it in case alone. The call succeeds although
  // nothing is added, as the count of 3 below confirms.
  EXPECT_TRUE(store.add_unless_stored(CustomDictionaryRow::create("Guá", "我")));
  EXPECT_EQ(*store.count(), 3u);
  // A full dictionary does not fail an import: the row counts as skipped, the second number of
  // ImportCounts.
  EXPECT_EQ(*store.import_until_full({CustomDictionaryRow::create("li2", "你")}), (ImportCounts{0, 1}));
  // The refused entry must not leave search keys behind either.
  EXPECT_TRUE(stored_keys(path(), "ID9").empty());
}

TEST_F(CustomStoreTest, ImportStopsAtThirtyThousandEntries) {
  CustomDictionaryStore store = open_store();
  // Written straight into the table, without search keys, to fill it quickly to 29990 entries. The
  // limit must therefore count entries, not keys.
  exec_file(path(),
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 29990)"
            " INSERT INTO custom_dictionary (id, roman, hanzi) SELECT printf('X%05d', i), 'a', printf('h%d', i) FROM n;");
  std::vector<CustomDictionaryRow> rows;
  for (int i = 0; i < 25; ++i) rows.push_back(CustomDictionaryRow::create("tai5", fmt::format("新{}", i)));
  // Room is left for 30000 - 29990 = 10 entries, so 10 of the 25 rows are added and 15 skipped.
  EXPECT_EQ(*store.import_until_full(rows), (ImportCounts{10, 15}));
  EXPECT_EQ(*store.count(), 30000u);
  auto refused = store.upsert(CustomDictionaryRow::create("gua2", "我"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "custom dictionary is full (max 30000 entries)");
}

TEST_F(CustomStoreTest, ImportSkipsRepeatsAndStoredEntriesAndFailsWholeOnAnUnsearchableRow) {
  CustomDictionaryStore store = open_store();
  EXPECT_EQ(*store.import_until_full({}), (ImportCounts{0, 0}));
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::create("gua2", "我")));
  const std::vector<CustomDictionaryRow> rows = {
      CustomDictionaryRow::create("tai5", "臺"), CustomDictionaryRow::create("tâi", "臺"),  // equal once stored
      CustomDictionaryRow::create("li2", "你"), CustomDictionaryRow::create("guá", "我"),   // already stored
  };
  // tai5 and tâi become the same reading once stored, so the second is a repeat, and guá with 我 is
  // already there. 臺 and 你 are added, which gives 2 and 2, and 3 entries with the earlier one.
  EXPECT_EQ(*store.import_until_full(rows), (ImportCounts{2, 2}));
  EXPECT_EQ(*store.count(), 3u);

  // The first row is good and comes before the bad one, yet it must not be stored: the count below
  // stays at 3.
  auto failed = store.import_until_full({CustomDictionaryRow::create("lan2", "咱"), CustomDictionaryRow::create(" ", "空")});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, CustomDictionaryError::Kind::Unsearchable);
  // The message ends with the roman itself, here a single space, hence two spaces at the end.
  EXPECT_EQ(failed.error().text, "could not derive search keys for  ");
  EXPECT_EQ(*store.count(), 3u);
}

TEST_F(CustomStoreTest, LargeImportWritesInBatchesAndKeepsEveryRow) {
  CustomDictionaryStore store = open_store();
  std::vector<CustomDictionaryRow> rows;
  for (int i = 0; i < 1200; ++i) rows.push_back(CustomDictionaryRow::create("tai5", fmt::format("詞{}", i)));
  EXPECT_EQ(*store.import_until_full(rows), (ImportCounts{1200, 0}));
  EXPECT_EQ(*store.count(), 1200u);
  // Counts entries that have at least one key, so a batch that wrote its rows but not their keys
  // would show here.
  EXPECT_EQ(testing::query_file(path(), "SELECT COUNT(DISTINCT entry_id) FROM custom_search_key;"), 1200);
}

TEST_F(CustomStoreTest, PagingOrdersByChangeThenId) {
  CustomDictionaryStore store = open_store();
  // C and B share a change time: ascending id breaks the tie.
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("A", "tai5", "一", at(1))));
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("C", "tai5", "二", at(2))));
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("B", "tai5", "三", at(2))));
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("D", "tai5", "四", at(3))));
  struct Case {
    std::int64_t limit, offset;
    std::vector<std::string> ids;
  };
  // The full order is D, B, C, A. Two rows from offset 2 are C and A, a limit of -1 gives
  // everything after the offset, and an offset at or past the end gives an empty list, not an
  // error.
  const Case cases[] = {
      {2, 0, {"D", "B"}}, {2, 2, {"C", "A"}}, {-1, 1, {"B", "C", "A"}}, {10, 4, {}}, {10, 99, {}},
  };
  for (const Case& c : cases) {
    auto rows = store.rows("", c.limit, c.offset);
    ASSERT_TRUE(rows) << rows.error().text;
    EXPECT_EQ(ids_of(*rows), c.ids) << c.limit << "/" << c.offset;
  }
  auto all = store.all_rows();
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 4u);
  EXPECT_EQ(all->front().id, "D");
}

TEST_F(CustomStoreTest, FilterMatchesMetacharactersLiterally) {
  CustomDictionaryStore store = open_store();
  struct Entry {
    std::string_view id, roman, hanzi;
  };
  // Each text with a special character has a near twin that an unescaped pattern would also match:
  // 50%off and 50xoff, a_b and axb. For the backslash the twin is cd.
  const Entry entries[] = {
      {"P", "tai5", "50%off"}, {"Q", "tai5", "50xoff"}, {"U", "gua2", "a_b"},   {"V", "gua2", "axb"},
      {"S", "li2", "c\\d"},    {"T", "li2", "cd"},      {"H", "tai5-uan5", "臺灣"}, {"G", "Gua2", "我"},
  };
  for (std::size_t i = 0; i < std::size(entries); ++i) {
    const Entry& e = entries[i];
    // The index serves as the minute, so later entries are newer and listings run backwards
    // through the table, from G to P.
    ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id(e.id, e.roman, e.hanzi, at(static_cast<int>(i)))));
  }
  struct Case {
    std::string_view filter;
    std::vector<std::string> ids;
  };
  // Unescaped, a percent sign or an underscore would match all eight entries. TAI5 turns into a
  // marked capital vowel, and LIKE folds the case of ASCII letters alone, so it misses tâi. A
  // filter of nothing but white space is no filter.
  const Case cases[] = {
      {"%", {"P"}},
      {"0%o", {"P"}},
      {"_", {"U"}},
      {"a_b", {"U"}},
      {"\\", {"S"}},
      {"tai5", {"H", "Q", "P"}},  // digits find marks
      {"Tai5", {"H", "Q", "P"}},  // LIKE ignores ASCII case
      {"TAI5", {}},               // but not the case of a marked vowel
      {"gua", {}},                // "guá" holds no "gua"
      {"gu", {"G", "V", "U"}},
      {"臺", {"H"}},
      {" \t ", {"G", "H", "T", "S", "V", "U", "Q", "P"}},
  };
  for (const Case& c : cases) {
    auto rows = store.rows(c.filter, -1, 0);
    ASSERT_TRUE(rows) << rows.error().text;
    // The count takes the same filter by a separate call and must agree with the listing, or
    // paging would go wrong.
    auto count = store.count_matching(c.filter);
    ASSERT_TRUE(count);
    EXPECT_EQ(ids_of(*rows), c.ids) << "filter [" << c.filter << "]";
    EXPECT_EQ(*count, c.ids.size()) << "filter [" << c.filter << "]";
  }
}

TEST_F(CustomStoreTest, UpsertReplacesTextsAndKeysButKeepsCreationTime) {
  CustomDictionaryStore store = open_store();
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("E", "tai5", "臺", at(0))));
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("E", "gua2", "我", at(5))));
  auto row = store.row("E");
  // Two questions in one: the outer value says that the read worked, the inner one that the entry
  // exists.
  ASSERT_TRUE(row && *row);
  // The creation time stays that of the first write, minute 0, and the change time is that of the
  // second, minute 5. The typed gua2 is stored as guá.
  EXPECT_EQ(**row, (CustomDictionaryRow{"E", "guá", "我", "2024-01-01 00:00:00", "2024-01-01 00:05:00"}));
  // The keys must be exactly those of guá; one left over from tâi would still find the entry under
  // its old reading.
  EXPECT_EQ(stored_keys(path(), "E"), key_texts(*derive_search_keys("guá")));
  // The same texts under another id make a second entry.
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("F", "gua2", "我", at(6))));
  EXPECT_EQ(*store.count(), 2u);
  // Ids are exact.
  for (std::string_view other : {"e", " E", "E "}) {
    auto missing = store.row(other);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing) << other;
  }
}

TEST_F(CustomStoreTest, TimesAreNormalisedAndNeverInTheFuture) {
  CustomDictionaryStore store = open_store();
  // Times of this form are fixed in width and run from year to second, so comparing them as text
  // compares them as times.
  const std::string before = custom_dictionary::utc_time_text(system_clock::now());
  struct Case {
    std::string_view id, time;
  };
  // None of these can be kept: an empty text, one that is no time, and one far ahead. Each must be
  // replaced by the time of the write, between before and after.
  const Case cases[] = {{"empty", ""}, {"junk", "no time"}, {"future", "2999-01-01 00:00:00"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(store.upsert(CustomDictionaryRow{std::string(c.id), "tai5", "臺", std::string(c.time),
                                                 std::string(c.time)}));
  }
  ASSERT_TRUE(store.upsert(CustomDictionaryRow{"iso", "tai5", "臺", "2024-01-02T03:04:05", "2024-01-02T03:04:05"}));
  // The extra second is slack, since the text holds whole seconds.
  const std::string after = custom_dictionary::utc_time_text(system_clock::now() + seconds(1));
  for (const Case& c : cases) {
    const auto row = **store.row(c.id);
    EXPECT_GE(row.created_at, before) << c.id;
    EXPECT_LE(row.created_at, after) << c.id;
    // A text such as 2024-01-01 00:00:00 is 19 characters long.
    EXPECT_EQ(row.updated_at.size(), 19u) << c.id;
  }
  // A readable past time is kept and only changes form: the T becomes a space.
  EXPECT_EQ((**store.row("iso")).created_at, "2024-01-02 03:04:05");
}

TEST_F(CustomStoreTest, AddUnlessStoredComparesReadingsLoosely) {
  CustomDictionaryStore store = open_store();
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("K", "Tsiânn", "正")));
  EXPECT_TRUE(store.add_unless_stored(CustomDictionaryRow::create("tsiann5", "正")));  // case only
  EXPECT_TRUE(store.add_unless_stored(CustomDictionaryRow::create("chiâⁿ", "正")));    // POJ spelling
  EXPECT_EQ(*store.count(), 1u);
  // The same reading with another Han text is a new entry, so both parts have to match for an
  // entry to count as stored.
  EXPECT_TRUE(store.add_unless_stored(CustomDictionaryRow::create("tsiann5", "成")));
  EXPECT_EQ(*store.count(), 2u);
  // An empty reading gives no search keys, and an entry without them could not be found by typing.
  auto unsearchable = store.add_unless_stored(CustomDictionaryRow::create("", "空"));
  ASSERT_FALSE(unsearchable);
  EXPECT_EQ(unsearchable.error().kind, CustomDictionaryError::Kind::Unsearchable);
}

TEST_F(CustomStoreTest, DeleteRemovesEntryAndKeys) {
  CustomDictionaryStore store = open_store();
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("D", "tai5", "臺")));
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("E", "gua2", "我")));
  // The fallback is the opposite of the expected answer, so a database error fails the check too.
  // Here false means that nothing was removed: d is not D.
  EXPECT_FALSE(store.remove("d").value_or(true));
  EXPECT_TRUE(store.remove("D").value_or(false));
  EXPECT_FALSE(store.remove("D").value_or(true));
  EXPECT_TRUE(stored_keys(path(), "D").empty());
  // Removing D must not touch the keys of its neighbour.
  EXPECT_FALSE(stored_keys(path(), "E").empty());
  ASSERT_TRUE(store.delete_all());
  EXPECT_EQ(testing::query_file(path(), "SELECT COUNT(*) FROM custom_dictionary;"), 0);
  // Emptying the dictionary has to clear both tables; keys left alone would point at entries that
  // are gone.
  EXPECT_EQ(testing::query_file(path(), "SELECT COUNT(*) FROM custom_search_key;"), 0);
}

TEST(CustomStoreNotOpen, EveryOperationAnswersTheNotOpenError) {
  TempDir dir;
  // The file is valid SQLite, but its version number makes the open fail, which leaves a database
  // object that is not ready.
  testing::make_sqlite_file(dir / "custom_dictionary.db", 1, /*user_version=*/11);
  auto db = open_database(dir / "custom_dictionary.db");
  ASSERT_FALSE(db->ready());
  CustomDictionaryStore store(db, derive_search_keys);
  EXPECT_EQ(store.count().error().text, "custom_dictionary.db is not open");
  EXPECT_EQ(store.upsert(CustomDictionaryRow::create("tai5", "臺")).error().text, "custom_dictionary.db is not open");
  // The typing look-ups return plain rows with no place for an error, so a database that is not
  // open answers with an empty list.
  EXPECT_TRUE(custom_dictionary::rows_for_search_keys(*db, *derive_search_keys("tai5")).empty());
}

TEST_F(CustomStoreTest, TypingLookUpsFindEntriesByKey) {
  CustomDictionaryStore store = open_store();
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("H", "tai5-uan5", "臺灣")));
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("T", "tai5", "")));
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("G", "gua2", "我")));

  // Prefix: "tai" starts the toneless keys of both "tâi" entries, in romanisation order.
  const auto query = phonetics::custom_search::derive_custom_query_key("tai", "tl");
  ASSERT_TRUE(query);
  // Sorted by romanisation, tâi comes before tâi-uân, and T is found although its Han text is
  // empty.
  EXPECT_EQ(ids_of(custom_dictionary::rows_with_key_prefix(*db_, *query, 10)), (std::vector<std::string>{"T", "H"}));
  // The limit applies after sorting, so one row means the first in order.
  EXPECT_EQ(ids_of(custom_dictionary::rows_with_key_prefix(*db_, *query, 1)), (std::vector<std::string>{"T"}));
  // LIKE wildcards in a key match only themselves.
  for (std::string_view wild : {"t_i", "%", "_"}) {
    // Built by hand, because the wildcard itself has to reach the look-up. As a LIKE pattern, t_i
    // would match the stored key tai.
    const CustomSearchKey key{std::string(wild), query->family, query->form};
    EXPECT_TRUE(custom_dictionary::rows_with_key_prefix(*db_, key, 10).empty()) << wild;
  }

  // Exact keys, each entry once, in key order.
  std::vector<CustomSearchKey> keys = *derive_search_keys("guá");
  const auto taiwan = *derive_search_keys("tâi-uân");
  keys.insert(keys.end(), taiwan.begin(), taiwan.end());
  // The keys of guá come first, so G leads. Each entry matches through every one of its keys and
  // must still appear once.
  const auto rows = custom_dictionary::rows_for_search_keys(*db_, keys);
  EXPECT_EQ(ids_of(rows), (std::vector<std::string>{"G", "H"}));
  // A look-up returns the whole row, times included, equal to what the store reads by id.
  EXPECT_EQ(rows[1], **store.row("H"));
}

TEST_F(CustomStoreTest, TypingLookUpsSeeEveryWriteAtOnce) {
  CustomDictionaryStore store = open_store();
  const auto keys = *derive_search_keys("tâi-uân");
  // The reader keeps what it read from one call to the next; each write must still show on the next call.
  EXPECT_TRUE(custom_dictionary::rows_for_search_keys(*db_, keys).empty());
  // The empty answer just given must not be held on to once this entry is written.
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("H", "tai5-uan5", "臺灣")));
  ASSERT_EQ(ids_of(custom_dictionary::rows_for_search_keys(*db_, keys)), (std::vector<std::string>{"H"}));
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("H", "tai5-uan5", "台灣")));
  // The same id and the same keys with a new Han text: keeping the ids alone up to date would
  // return the old 臺灣.
  EXPECT_EQ(custom_dictionary::rows_for_search_keys(*db_, keys)[0].hanzi, "台灣");
  // A and B borrow H's key rows, so one key now leads to three entries. Their roman is stored as
  // typed, with digits, because the store's conversion is bypassed.
  exec_file(path(), "INSERT INTO custom_dictionary (id, roman, hanzi, created_at) VALUES"
                    " ('B', 'tai5-uan5', '大灣', '2024-01-02'), ('A', 'tai5-uan5', '大員', '2024-01-01');"
                    "INSERT INTO custom_search_key SELECT 'A', family, form, key FROM custom_search_key WHERE entry_id = 'H';"
                    "INSERT INTO custom_search_key SELECT 'B', family, form, key FROM custom_search_key WHERE entry_id = 'H';");
  // Another connection's write, then order and limit per key: roman, created_at, hanzi, id.
  EXPECT_EQ(ids_of(custom_dictionary::rows_for_search_keys(*db_, keys, 2)), (std::vector<std::string>{"A", "B"}));
  // In byte order tai5-uan5 comes before tâi-uân, so H is last. A and B share a roman, and A's
  // earlier creation time puts it first. The limit of 2 above therefore cuts off H.
  EXPECT_EQ(ids_of(custom_dictionary::rows_for_search_keys(*db_, keys)), (std::vector<std::string>{"A", "B", "H"}));
  ASSERT_TRUE(store.remove("H").value_or(false));
  EXPECT_EQ(ids_of(custom_dictionary::rows_for_search_keys(*db_, keys)), (std::vector<std::string>{"A", "B"}));
  ASSERT_TRUE(store.delete_all());
  EXPECT_TRUE(custom_dictionary::rows_for_search_keys(*db_, keys).empty());
}

TEST_F(CustomStoreTest, APrefixWithSomeTonesFindsEntriesWhoseTonesAgree) {
  CustomDictionaryStore store = open_store();
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("A", "tsin1-ho2-lang5", "真好人")));
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("B", "tsin1-ho7-lang5", "真和人")));
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("C", "tsin3-ho2-lang5", "進好人")));
  // Typed tones must be the stored ones; a syllable typed without a tone takes any.
  const struct {
    std::string_view typed;
    std::vector<std::string> ids;
  } cases[] = {
      {"tsinho2lang5", {"A", "C"}},
      {"tsinho2", {"A", "C"}},
      {"tsinho2lang", {"A", "C"}},
      {"tsin1ho2lang5", {"A"}},
      {"tsin1holang5", {"A", "B"}},
      {"tsinholang5", {"A", "B", "C"}},
      {"tsinhola", {"A", "B", "C"}},
      {"tsinho7lang", {"B"}},
      {"tsin3holang", {"C"}},
      {"tsinho3lang5", {}},
      {"tsin2ho2lang5", {}},
      {"tsinho2lang55", {}},
  };
  // For tsinho2lang5, the typed ho2 rules out B, while tsin without a tone accepts both tsin1 of A
  // and tsin3 of C. In tsinho2lang55 the extra digit agrees with no stored key.
  for (const auto& c : cases) {
    const auto key = phonetics::custom_search::derive_custom_query_key(c.typed, "tl");
    ASSERT_TRUE(key) << c.typed;
    const auto rows = custom_dictionary::rows_with_key_prefix(*db_, *key, 20);
    EXPECT_EQ(ids_of(rows), c.ids) << c.typed;
    // What a listing reads of the same entries: their readings and Han forms, in the same order.
    std::vector<std::pair<std::string, std::string>> readings;
    for (const auto& row : rows) readings.emplace_back(row.roman, row.hanzi);
    // A second way to read the same answer; it must apply the same tone rule, order and limit as
    // the rows.
    EXPECT_EQ(custom_dictionary::readings_with_key_prefix(*db_, *key, 20), readings) << c.typed;
  }
  const auto key = phonetics::custom_search::derive_custom_query_key("tsinho2lang5", "tl");
  // The limit holds for the combined answer: A and C both agree, and the first in order remains.
  EXPECT_EQ(ids_of(custom_dictionary::rows_with_key_prefix(*db_, *key, 1)), (std::vector<std::string>{"A"}));
  // A key toned syllable by syllable needs no untoned search; one that leaves a tone out does.
  for (const auto& [typed, untoned] : {std::pair<std::string_view, bool>{"tai5uan5", false}, {"tsin1ho2la", false},
                                       {"tsinho2", true}, {"tai5uanlang5", true},
                                       {"tsin3holang", true}}) {
    // In tsin1ho2la the last syllable alone has no tone and is still being typed, so no untoned
    // search is needed. In tsinho2 the gap lies before a later tone, which calls for one.
    EXPECT_EQ(phonetics::custom_search::untoned_query_key(*phonetics::custom_search::derive_custom_query_key(typed, "tl"))
                  .has_value(),
              untoned)
        << typed;
  }
}


// The reader remembers prefixes that found nothing and asks nothing more under them: a typing session with
// edits, backspaces and writes between keys (this connection's and another's, the dictionary emptied now and
// then) must find what a fresh reader finds.
TEST_F(CustomStoreTest, PrefixLookUpsWhileTypingMatchAFreshReader) {
  CustomDictionaryStore store = open_store();
  const auto first = phonetics::custom_search::derive_custom_query_key("tsin", "tl");
  ASSERT_TRUE(first);
  // Makes the reader meet an empty answer for tsin before any entry exists; the two writes that
  // follow must undo what it remembered.
  EXPECT_TRUE(custom_dictionary::rows_with_key_prefix(*db_, *first, 20).empty());
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("A", "tsin1-ho2-lang5", "真好人")));
  ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id("B", "tsin3-ho7", "進和")));
  const std::string_view entries[][2] = {{"tsin1-ho2-lang5-a", "真好人仔"}, {"ho2-lang5", "好人"},
                                         {"tsin3-a", "進仔"}, {"lang5-tsin1", "人真"}};
  // Mostly the next letter of a word someone types, with stray letters and tones in between.
  const std::string_view words[] = {"tsin1ho2lang5", "tsinholanga", "ho2lang5", "tsin3a", "lang5tsin", "tsin3ho7"};
  const std::string_view letters = "tsinhoalg12357";
  // A fixed seed replays the same session in each run, so a step named in a failure can be reached
  // again.
  std::mt19937 random(31);
  std::string_view word = words[0];
  std::string typed;
  int compared = 0;
  int found = 0;
  for (int step = 0; step < 400; ++step) {
    // One roll of twenty picks the step: 0 to 3 write or delete, 4 and 5 take a letter back, 6
    // starts a new word, 7 to 16 type on, 17 to 19 type a stray letter. A roll whose condition
    // fails moves on to the next branches, so a 3 on step 4 is a backspace when something is
    // typed.
    const auto roll = random() % 20;
    if (roll == 0) {
      const auto& entry = entries[random() % std::size(entries)];
      // The Han text doubles as the id, so drawing the same entry again replaces it.
      ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id(std::string(entry[1]), entry[0], entry[1])));
    } else if (roll == 1) {
      // Checks that the call did not fail, not that it removed something: the drawn entry may not
      // be stored at the time.
      ASSERT_TRUE(store.remove(std::string(entries[random() % std::size(entries)][1])));
    } else if (roll == 2) {
      // Goes past the store: the entry stays while its keys vanish, which the reader has to notice
      // by itself.
      exec_file(path(), "DELETE FROM custom_search_key WHERE entry_id = 'B';");
    } else if (roll == 3 && step % 3 == 0) {
      ASSERT_TRUE(store.delete_all());
    } else if (roll < 6 && !typed.empty()) {
      typed.pop_back();
    } else if (roll == 6 || typed.size() >= word.size() + 2) {
      // Two letters past the length of the word, the session gives up on it and begins another.
      typed.clear();
      word = words[random() % std::size(words)];
    } else if (roll < 17 && typed.size() < word.size() && word.starts_with(typed)) {
      // Types on only while the text is still a beginning of the word. After a stray letter this
      // branch is closed until a backspace removes it or a new word begins.
      typed.push_back(word[typed.size()]);
    } else {
      typed.push_back(letters[random() % letters.size()]);
    }
    const auto key = phonetics::custom_search::derive_custom_query_key(typed, "tl");
    // Some typed texts give no query key, and then there is nothing to compare.
    if (!key) continue;
    // Opened anew at each step, so it has no remembered prefixes and its answer is the measure for
    // the long-lived reader.
    const auto fresh = open_database(path());
    for (const std::int64_t limit : {20, 1}) {
      const auto expected = ids_of(custom_dictionary::rows_with_key_prefix(*fresh, *key, limit));
      EXPECT_EQ(ids_of(custom_dictionary::rows_with_key_prefix(*db_, *key, limit)), expected)
          << typed << " step " << step << " limit " << limit;
      // Counted once per limit, so up to twice for each compared step.
      found += expected.empty() ? 0 : 1;
    }
    ++compared;
  }
  // Both kinds of answer were met often.
  EXPECT_GT(compared, 300);
  EXPECT_GT(found, 100);
  // With 350 steps compared, found can reach 700 and has to stay below 600, so more than 100
  // answers were empty. Without them, remembered empty prefixes would hardly be tested.
  EXPECT_LT(found, 2 * compared - 100);
}

}  // namespace
}  // namespace palvo::userdata

namespace palvo::userdata {
namespace {

// The typing look-ups as plain statements over the file: what the reader's in-memory view must answer.
class PlainLookUps {
 public:
  // The file must exist already, since a read-only open does not create one; the test opens its
  // store first. Being a connection of its own, it reads what has been committed to the file, not
  // what the reader holds.
  explicit PlainLookUps(const std::filesystem::path& path)
      : connection_(*Connection::open(path.string(), SQLITE_OPEN_READONLY)) {}

  // The limit applies to each key, not to the whole answer. If the first key gives A, B and the
  // second B, C, the result is A, B, C: an entry keeps the place where it was first met.
  std::vector<std::string> by_keys(const std::vector<CustomSearchKey>& keys, std::int64_t limit) {
    std::vector<std::string> ids;
    for (const auto& key : keys) {
      // DISTINCT folds an entry whose key row is stored twice, before the limit counts it. To
      // SQLite a limit of 0 means no rows and a negative one means no limit.
      for (auto& id : ids_from(
               "SELECT DISTINCT entry.id, entry.roman FROM custom_dictionary AS entry\n"
               "JOIN custom_search_key AS search_key ON search_key.entry_id = entry.id\n"
               "WHERE search_key.family = ?1 AND search_key.form = ?2 AND search_key.key = ?3\n"
               "ORDER BY entry.roman, entry.created_at, entry.hanzi, entry.id LIMIT ?4;",
               key.family, key.form, key.key, limit)) {
        if (std::find(ids.begin(), ids.end(), id.first) == ids.end()) ids.push_back(std::move(id.first));
      }
    }
    return ids;
  }

  // Joins two searches: entries with a key of the given form or an abbreviation that starts with
  // the text, then, if a tone was left out, entries whose untoned key starts with it and whose
  // toned key agrees.
  std::vector<std::string> by_prefix(const CustomSearchKey& key, std::int64_t limit) {
    // Comparing with substr takes wildcards literally and respects case, which LIKE would not. The
    // arguments follow the parameter numbers, so the limit is ?3 and the text ?4.
    auto found = ids_from(
        "SELECT DISTINCT entry.id, entry.roman FROM custom_dictionary AS entry\n"
        "JOIN custom_search_key AS search_key ON search_key.entry_id = entry.id\n"
        "WHERE search_key.family = ?1 AND search_key.form IN (?2, 'abbrev')\n"
        "  AND substr(search_key.key, 1, length(?4)) = ?4\n"
        "ORDER BY entry.roman, entry.id LIMIT ?3;",
        key.family, key.form, limit, key.key);
    if (const auto untoned = phonetics::custom_search::untoned_query_key(key)) {
      auto statement = connection_.prepare(
          "SELECT entry.id, entry.roman, toned.key FROM custom_search_key AS search_key\n"
          "JOIN custom_dictionary AS entry ON entry.id = search_key.entry_id\n"
          "JOIN custom_search_key AS toned ON toned.entry_id = entry.id AND toned.family = search_key.family\n"
          "WHERE toned.form = ?2 AND search_key.family = ?1 AND search_key.form = 'notone'\n"
          "  AND substr(search_key.key, 1, length(?4)) = ?4\n"
          "ORDER BY entry.roman, entry.id, toned.key LIMIT ?3;");
      EXPECT_TRUE(statement);
      // This bound counts joined rows before the tone check below discards some of them, so it is
      // a separate constant and not the caller's limit.
      EXPECT_TRUE(statement->bind_all(key.family, key.form, custom_dictionary::kUntonedPrefixRows, untoned->key));
      while (*statement->step()) {
        // For tsinho2lang5 the untoned search also brings tsin1-ho7-lang5, and this drops it
        // because ho7 is not ho2.
        if (!phonetics::custom_search::toned_key_agrees(key.family, key.key, statement->column_text(2), false)) continue;
        const std::string id = statement->column_text(0);
        // An entry may already be there from the first search or through another of its toned
        // keys.
        if (std::none_of(found.begin(), found.end(), [&](const auto& f) { return f.first == id; })) {
          found.emplace_back(id, statement->column_text(1));
        }
      }
      // Sorts by roman alone. Being stable, it leaves entries of equal roman as they were: those
      // of the first search before those added here, each group by id.
      std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
      // Cut after merging, because an entry from the second search may sort ahead of one from the
      // first. A negative limit cuts nothing.
      if (limit >= 0 && found.size() > static_cast<std::size_t>(limit)) found.resize(static_cast<std::size_t>(limit));
    }
    std::vector<std::string> ids;
    for (auto& f : found) ids.push_back(std::move(f.first));
    return ids;
  }

  // Every stored key, for queries drawn from what the file holds.
  std::vector<CustomSearchKey> stored_keys() {
    std::vector<CustomSearchKey> keys;
    // Ordering by rowid gives the list a definite order, so that an index drawn at random means a
    // definite key.
    auto statement = connection_.prepare("SELECT key, family, form FROM custom_search_key ORDER BY rowid;");
    while (*statement->step()) {
      keys.push_back({statement->column_text(0), statement->column_text(1), statement->column_text(2)});
    }
    return keys;
  }

 private:
  // Binds the arguments to ?1, ?2 and so on in the order given. The statement must select at least
  // two columns, the id first and the roman second.
  template <class... Args>
  std::vector<std::pair<std::string, std::string>> ids_from(std::string_view sql, const Args&... args) {
    std::vector<std::pair<std::string, std::string>> rows;
    auto statement = connection_.prepare(sql);
    EXPECT_TRUE(statement);
    EXPECT_TRUE(statement->bind_all(args...));
    while (*statement->step()) rows.emplace_back(statement->column_text(0), statement->column_text(1));
    return rows;
  }

  Connection connection_;
};

// Whole UTF-8 characters of a key, so a drawn prefix is one a person could type.
std::string utf8_prefix(std::string_view text, std::size_t characters) {
  // Counts characters but moves in bytes: after the first byte of a character it also passes those
  // of the form 10xxxxxx. Two characters of tâi are three bytes, t and the two of â. A shorter
  // text comes back whole.
  std::size_t end = 0;
  while (end < text.size() && characters > 0) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    --characters;
  }
  return std::string(text.substr(0, end));
}

// Random entries (shared readings with other Han texts, keys added and dropped behind the store's back, the
// dictionary emptied now and then) and random look-ups drawn from the stored keys: the reader's held view must
// answer what the statements over the file answer, after every kind of write.
TEST_F(CustomStoreTest, HeldViewAnswersAsThePlainStatements) {
  CustomDictionaryStore store = open_store();
  PlainLookUps plain(path());
  const std::string_view syllables[] = {"tai", "tsin", "ho", "lang", "uan", "ta", "a", "tsi"};
  const std::string_view hanji[] = {"", "臺", "真", "好", "人", "灣"};
  // The seed fixes the draws made in this code. The rows chosen by ORDER BY random() in the SQL
  // come from SQLite's own generator and differ from run to run.
  std::mt19937 random(3105);
  // Makes readings of one to three syllables, such as tai5-ho, where about a quarter of the
  // syllables lack a tone. The short lists of syllables and Han texts make shared readings and
  // shared prefixes common.
  const auto reading = [&] {
    std::string roman;
    const auto count = 1 + random() % 3;
    for (unsigned i = 0; i < count; ++i) {
      if (i > 0) roman += '-';
      roman += syllables[random() % std::size(syllables)];
      if (random() % 4 != 0) roman += static_cast<char>('1' + random() % 8);
    }
    return roman;
  };
  int next_id = 0;
  int compared = 0;
  int found = 0;
  for (int round = 0; round < 60; ++round) {
    const auto roll = random() % 10;
    // The emptying happens in one round of four at most; otherwise a roll of 0 falls through to
    // the ordinary writes, so the dictionary has time to grow.
    if (roll == 0 && round % 4 == 0) {
      ASSERT_TRUE(store.delete_all());
    } else if (roll == 1) {
      // Entries lose some of their keys but stay in their table, so they must vanish from some
      // look-ups and remain in others.
      exec_file(path(), "DELETE FROM custom_search_key WHERE rowid IN "
                        "(SELECT rowid FROM custom_search_key ORDER BY random() LIMIT 5);");
    } else if (roll == 2) {
      // A key row twice, and a key of an entry that is gone.
      exec_file(path(), "INSERT INTO custom_search_key SELECT * FROM custom_search_key ORDER BY random() LIMIT 3;"
                        "INSERT INTO custom_search_key VALUES ('gone', 'tl', 'notone', 'tai');");
    } else {
      for (int i = 0, n = 1 + static_cast<int>(random() % 12); i < n; ++i) {
        // Ids run from E0 to E89 and then start again, so later writes replace or remove entries
        // that may already be stored.
        const std::string id = "E" + std::to_string(next_id++ % 90);
        if (random() % 5 == 0) {
          (void)store.remove(id);
        } else {
          ASSERT_TRUE(store.upsert(CustomDictionaryRow::with_id(id, reading(), hanji[random() % std::size(hanji)])));
        }
      }
    }
    const auto stored = plain.stored_keys();
    // With no keys in the file, as after an emptying, there is nothing to draw a query from.
    if (stored.empty()) continue;
    for (int q = 0; q < 12; ++q) {
      // Covers an ample limit, a tight one, 0 for no rows and -1 for all of them.
      const std::int64_t limit = std::array<std::int64_t, 4>{20, 3, 0, -1}[random() % 4];
      const CustomSearchKey& drawn = stored[random() % stored.size()];
      CustomSearchKey prefix = drawn;
      // Shortens the text but keeps the drawn family and form, so prefixes are asked for in
      // whatever forms the file holds.
      prefix.key = utf8_prefix(drawn.key, 1 + random() % 6);
      const auto expected = plain.by_prefix(prefix, limit);
      EXPECT_EQ(ids_of(custom_dictionary::rows_with_key_prefix(*db_, prefix, limit)), expected)
          << prefix.family << "/" << prefix.form << "/" << prefix.key << " limit " << limit;
      std::vector<CustomSearchKey> keys;
      // Draws up to five stored keys, possibly the same one twice, which must not repeat an entry.
      // The prefix added after them may equal no stored key at all.
      for (int k = 0, n = static_cast<int>(random() % 6); k < n; ++k) keys.push_back(stored[random() % stored.size()]);
      keys.push_back(prefix);
      EXPECT_EQ(ids_of(custom_dictionary::rows_for_search_keys(*db_, keys, limit)), plain.by_keys(keys, limit))
          << "limit " << limit;
      ++compared;
      found += expected.empty() ? 0 : 1;
    }
  }
  // 60 rounds of 12 queries make at most 720, so passing 500 takes at least 42 rounds that had
  // keys to draw from.
  EXPECT_GT(compared, 500);
  // A limit of 0 gives an empty answer by design, so this number stays well below the one above.
  EXPECT_GT(found, 200);
}

}  // namespace
}  // namespace palvo::userdata
