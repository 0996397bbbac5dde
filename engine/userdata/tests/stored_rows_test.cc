// The typing path's reads: frequencies by word and learned phrases by the buffer's keys.
#include "engine/userdata/stored_rows.h"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

#include "engine/userdata/handle.h"
#include "engine/userdata/requests.h"
#include "engine/userdata/tests/userdata_fixture.h"

namespace palvo::userdata::stored_rows {
namespace {

using testing::TempDir;

// Changes a store's file behind the back of the open stores, through a second connection. The file
// must exist already, as the flags do not create one.
void exec(const std::filesystem::path& path, std::string_view sql) {
  auto c = Connection::open(path.string(), SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(c);
  auto done = c->execute(sql);
  ASSERT_TRUE(done) << done.error().message << "\n" << sql;
}

// Opens the real stores in a directory of their own for each test. The members are destroyed in
// reverse order, so the stores and the handle let go of their files before the directory is
// removed.
class StoredRows : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::UserDataRequest open;
    open.mutable_open()->set_directory(dir_.path().string());
    // With the DELETE journal a committed row is in the main file, with no log file beside it.
    open.mutable_open()->set_journal(engine::USER_DATA_JOURNAL_DELETE);
    ASSERT_TRUE(requests::serve(handle_, open));
    stores_ = handle_.instance()->stores;
  }
  TempDir dir_;
  handle::UserDataHandle handle_;
  std::shared_ptr<const stores::UserDataStores> stores_;
};

TEST(FrequencyEntry, PlainAndAbbreviationPicksApart) {
  struct Case {
    frequency::FrequencyRow row;
    std::int32_t count;
    std::int32_t abbrev;
  };
  // The plain count is count minus abbreviation picks, with negatives taken as zero and the result
  // held to the 32-bit maximum. 7 and 4 give 3 and 4; 5000000000 is above 2147483647 and becomes
  // 0x7FFFFFFF. At the ends of the range a direct subtraction such as INT64_MIN - 5 would
  // overflow, so the limits have to be applied before it.
  const Case cases[] = {
      {{"好", "ho2", 7, 100, 4, 200}, 3, 4},
      {{"好", "ho2", 3, 0, 5, 0}, 0, 5},    // more abbreviation picks than picks
      {{"好", "ho2", -2, 0, -1, 0}, 0, 0},  // negative counts
      {{"好", "ho2", 5000000000, 0, 0, 0}, 0x7FFFFFFF, 0},
      // Damaged or imported counts at the ends of the 64-bit range.
      {{"好", "ho2", INT64_MIN, 0, 5, 0}, 0, 5},
      {{"好", "ho2", INT64_MIN, 0, INT64_MAX, 0}, 0, 0x7FFFFFFF},
      {{"好", "ho2", INT64_MAX, 0, INT64_MIN, 0}, 0x7FFFFFFF, 0},
      {{"好", "ho2", INT64_MAX, 0, INT64_MAX, 0}, 0, 0x7FFFFFFF},
  };
  for (const Case& c : cases) {
    const StoredFrequency entry = frequency_entry(c.row);
    EXPECT_EQ(entry.count, c.count) << c.row.count;
    EXPECT_EQ(entry.abbrev_count, c.abbrev) << c.row.count;
    // Both times pass through unchanged, whatever happened to the counts.
    EXPECT_EQ(entry.last_used_ms, c.row.last_used_ms);
    EXPECT_EQ(entry.abbrev_last_used_ms, c.row.abbrev_last_used_ms);
  }
}

// The "--" joining mark is dropped before comparing, so 食--飯 and 食飯 share one key, placed where
// the first of them stood.
TEST(DistinctLearningKeys, OneKeyPerWordInFirstSeenOrder) {
  EXPECT_EQ(distinct_learning_keys({"食--飯", "好", "食飯", "abc", "好"}),
            (std::vector<std::string>{"食飯", "好", "abc"}));
}

TEST_F(StoredRows, FrequenciesOfTheWordsOfAConversion) {
  exec(dir_ / "user_frequency.db",
       "INSERT INTO user_frequency (word, tl, count, last_used, abbrev_count) VALUES"
       " ('食飯', 'tsia̍h-pn̄g', 5, '2024-03-09 12:00:00', 2), ('食飯', '', 1, NULL, 0), ('w999', 'x', 1, NULL, 0);");
  std::vector<std::string> words = {"食--飯", "食飯"};
  // The first two words fold into one key, so w0 to w999 bring the total to 1001, one more than a
  // multiple of 1000. w999 is the last key and would be missed if the final short chunk were
  // dropped.
  for (int i = 0; i < 1000; ++i) words.push_back(fmt::format("w{}", i));
  const auto rows = frequencies_for_words(*stores_, words);
  ASSERT_EQ(rows.size(), 3u);
  // 5 picks less 2 abbreviation picks leave 3, and 12:00 UTC on 2024-03-09 is 1709985600 seconds,
  // stored here in milliseconds. The position is not fixed for the two rows of one word, hence the
  // search. In the next check a NULL last_used reads as 0.
  EXPECT_NE(std::find(rows.begin(), rows.end(), StoredFrequency{"食飯", "tsia̍h-pn̄g", 3, 1709985600000, 2, 0}),
            rows.end())
      << "plain picks are count minus abbreviation picks";
  EXPECT_NE(std::find(rows.begin(), rows.end(), StoredFrequency{"食飯", "", 1, 0, 0, 0}), rows.end());
  EXPECT_EQ(rows[2].word, "w999") << "1001 distinct keys: the last chunk holds one";
  EXPECT_TRUE(frequencies_for_words(*stores_, {}).empty());
}

TEST_F(StoredRows, LearnedPhrasesUnderTheTonelessPhoneticSymbolKeys) {
  exec(dir_ / "learned_phrases.db",
       "INSERT INTO learned_phrases (id, roman, hanzi, learn_count, updated_at) VALUES"
       " (1, 'TSIA̍H-Pn̄g', '食飯', 3, '2024-01-01 00:00:00'), (2, 'lim-tê', '啉茶', 1, '2024-01-01 00:00:00');"
       "INSERT INTO learned_search_key VALUES (1, 'tps', 'notone', 'k1'), (2, 'tps', 'notone', 'k2'),"
       " (2, 'tps', 'notone', 'k1'), (2, 'tl', 'notone', 'k3');");
  // k2 is asked for first and gives phrase 2. k1 belongs to both phrases but adds only phrase 1,
  // since phrase 2 is already listed. k3 exists only under the tl family and finds nothing.
  EXPECT_EQ(learned_entries_for_edge_keys(*stores_, {"k2", "k1", "k3"}),
            (std::vector<StoredLearnedEntry>{{"啉茶", "lim-tê"}, {"食飯", "tsia̍h-pn̄g"}}))
      << "key order, each phrase once, readings in lower case, only the tps/notone family";
  EXPECT_EQ(edge_search_keys({"a"}), (std::vector<CustomSearchKey>{{"a", "tps", "notone"}}));
}

// A new user's empty stores answer without looking words up; the first row written (here by another connection)
// is found on the next call, and emptied stores find nothing again.
TEST_F(StoredRows, EmptyStoresSeeTheirFirstRowAtOnce) {
  // The second round starts from stores that had rows and were emptied, so a remembered "has rows"
  // or "is empty" from the first round would show up as a wrong answer.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(frequencies_for_words(*stores_, {"食飯"}).empty()) << round;
    EXPECT_TRUE(learned_entries_for_edge_keys(*stores_, {"k1"}).empty()) << round;
    exec(dir_ / "user_frequency.db", "INSERT INTO user_frequency (word, tl, count) VALUES ('食飯', 'tsia̍h-pn̄g', 2);");
    exec(dir_ / "learned_phrases.db",
         "INSERT INTO learned_phrases (id, roman, hanzi, learn_count, updated_at) VALUES"
         " (1, 'tsia̍h-pn̄g', '食飯', 3, '2024-01-01 00:00:00');"
         "INSERT INTO learned_search_key VALUES (1, 'tps', 'notone', 'k1');");
    // The joined spelling must find the row stored under 食飯, while 好 has no row and adds nothing,
    // which leaves one result.
    const auto rows = frequencies_for_words(*stores_, {"食--飯", "好"});
    ASSERT_EQ(rows.size(), 1u) << round;
    EXPECT_EQ(rows[0].word, "食飯");
    EXPECT_EQ(learned_entries_for_edge_keys(*stores_, {"k1"}),
              (std::vector<StoredLearnedEntry>{{"食飯", "tsia̍h-pn̄g"}}))
        << round;
    exec(dir_ / "user_frequency.db", "DELETE FROM user_frequency;");
    exec(dir_ / "learned_phrases.db", "DELETE FROM learned_search_key; DELETE FROM learned_phrases;");
  }
  // Checks the emptied state after the last round, which the loop itself tests only at the start
  // of a round.
  EXPECT_TRUE(frequencies_for_words(*stores_, {"食飯"}).empty());
  EXPECT_TRUE(learned_entries_for_edge_keys(*stores_, {"k1"}).empty());
}

TEST(StoredRowsClosed, StoresThatDidNotOpenGiveNoRows) {
  TempDir dir;
  for (auto name : {"user_frequency.db", "user_association.db", "learned_phrases.db"}) {
    // Written before the open, so the stores meet a version newer than they know and stay closed.
    // The open request still succeeds, and the reads must answer with empty lists instead of
    // failing.
    testing::make_sqlite_file(dir / name, 1, /*user_version=*/99);
  }
  handle::UserDataHandle handle;
  engine::UserDataRequest open;
  open.mutable_open()->set_directory(dir.path().string());
  ASSERT_TRUE(requests::serve(handle, open));
  const auto stores = handle.instance()->stores;
  EXPECT_TRUE(frequencies_for_words(*stores, {"好"}).empty());
  EXPECT_TRUE(learned_entries_for_edge_keys(*stores, {"k"}).empty());
}

}  // namespace
}  // namespace palvo::userdata::stored_rows
