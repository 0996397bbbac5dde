// The custom entry's pure pieces: ids, times, stored form, LIKE patterns.
#include "engine/userdata/custom_entry.h"

#include <set>

#include <gtest/gtest.h>

namespace palvo::userdata::custom_dictionary {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Two hundred ids are drawn so the digit checks and the repeat check cover many values. The size
// check is fatal because the lines after it index into the id.
TEST(CustomEntryId, IsAnUpperCaseVersion4Uuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_entry_id();
    ASSERT_EQ(id.size(), 36u) << id;
    for (std::size_t at = 0; at < id.size(); ++at) {
      if (at == 8 || at == 13 || at == 18 || at == 23) {
        EXPECT_EQ(id[at], '-') << id;
      } else {
        EXPECT_TRUE(is_upper_hex(id[at])) << id;
      }
    }
    // In the 8-4-4-4-12 layout, index 14 opens the third group with the version digit. Index 19
    // opens the fourth, where the variant bits leave 8, 9, A or B.
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string_view("89AB").find(id[19]), std::string_view::npos) << id;
    EXPECT_TRUE(seen.insert(id).second) << "repeated id " << id;
  }
}

TEST(CustomEntryTime, FormatsUtcSecondsAndClampsBeforeTheEpoch) {
  struct Case {
    std::int64_t seconds;
    std::string_view text;
  };
  // A day before the epoch yields the epoch's own text instead of a 1969 date. 2000 is a century
  // year that has a leap day, and 7258118399 does not fit in 32 bits.
  constexpr Case kCases[] = {
      {0, "1970-01-01 00:00:00"},
      {-86400, "1970-01-01 00:00:00"},
      {1700000000, "2023-11-14 22:13:20"},
      {951782400, "2000-02-29 00:00:00"},
      {7258118399, "2199-12-31 23:59:59"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(utc_time_text(system_clock::time_point(seconds(c.seconds))), c.text) << c.seconds;
  }
  // Sub-second parts are dropped, not rounded.
  EXPECT_EQ(utc_time_text(system_clock::time_point(seconds(59)) + std::chrono::milliseconds(999)),
            "1970-01-01 00:00:59");
}

TEST(CustomEntryRow, CreateAndWithIdShareOneTime) {
  const auto now = system_clock::time_point(seconds(1700000000));
  const CustomDictionaryRow made = CustomDictionaryRow::create("tai5", "臺", now);
  EXPECT_EQ(made.id.size(), 36u);
  EXPECT_EQ(made.created_at, "2023-11-14 22:13:20");
  EXPECT_EQ(made.updated_at, made.created_at);
  // create draws a fresh id, with_id keeps the caller's. The romanization stays as typed in both,
  // since tone marks are applied later by stored_columns or stored_row.
  const CustomDictionaryRow kept = CustomDictionaryRow::with_id("my-id", "tai5", "臺", now);
  EXPECT_EQ(kept, (CustomDictionaryRow{"my-id", "tai5", "臺", made.created_at, made.created_at}));
}

TEST(CustomEntryStoredForm, MarksTonesAndDropsAHanTextThatRepeatsTheRomanisation) {
  struct Case {
    std::string_view roman, hanzi;
    std::string_view stored_roman, stored_hanzi;
  };
  // A romanization that already carries marks passes through unchanged, so storing it again is
  // stable. The Hanji column never gains marks: the last row keeps "Tai5" with its digit.
  const Case kCases[] = {
      {"tai5-uan5", "臺灣", "tâi-uân", "臺灣"},
      {"tâi-uân", "臺灣", "tâi-uân", "臺灣"},
      {"tai5-uan5", "tai5-uan5", "tâi-uân", ""},   // repeats in digit form
      {"tai5-uan5", "tâi-uân", "tâi-uân", ""},     // repeats in mark form
      {"tai5", "tai5臺", "tâi", "tai5臺"},          // a Han character keeps the text
      {"tai5", "タイ tai5", "tâi", "タイ tai5"},     // so does kana
      {"123", "123", "123", "123"},                // no Latin letter: never a repeat
      {"-", "-", "-", "-"},
      {"tai5", "Tai5", "tâi", "Tai5"},             // differs in case: not a repeat
  };
  for (const Case& c : kCases) {
    const auto [roman, hanzi] = stored_columns(c.roman, c.hanzi);
    EXPECT_EQ(roman, c.stored_roman) << c.roman << " / " << c.hanzi;
    EXPECT_EQ(hanzi, c.stored_hanzi) << c.roman << " / " << c.hanzi;
  }
  // The id and both times must come through untouched; "a" and "b" are not valid times, so any
  // reparsing would show.
  const CustomDictionaryRow row{"id", "tai5", "tai5", "a", "b"};
  EXPECT_EQ(stored_row(row), (CustomDictionaryRow{"id", "tâi", "", "a", "b"}));
}

TEST(CustomEntryFilter, EscapesLikeMetacharactersAndRendersTones) {
  EXPECT_EQ(escaped_for_like("a%b_c\\d"), "a\\%b\\_c\\\\d");
  // The backslash is the escape character, so it is escaped too: the two characters \% become the
  // four characters \\\%.
  EXPECT_EQ(escaped_for_like("\\%"), "\\\\\\%");
  EXPECT_EQ(escaped_for_like("plain"), "plain");
  // The romanization pattern is rendered with tone marks because that column is stored that way;
  // the Hanji pattern keeps the typed digits.
  const auto [roman, hanzi] = filter_patterns("tai5");
  EXPECT_EQ(roman, "%tâi%");
  EXPECT_EQ(hanzi, "%tai5%");
  const auto [roman2, hanzi2] = filter_patterns("5%_");
  EXPECT_EQ(roman2, "%5\\%\\_%");
  EXPECT_EQ(hanzi2, "%5\\%\\_%");
}

TEST(CustomEntryTrim, RemovesUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim_white_space("  tai5 \t\n"), "tai5");
  // The space inside the text survives; only the ends are cut, here a three-byte and a two-byte
  // UTF-8 space.
  EXPECT_EQ(trim_white_space("\u3000臺 灣\u00A0"), "臺 灣");
  EXPECT_EQ(trim_white_space(" \u2003 "), "");
  EXPECT_EQ(trim_white_space(""), "");
}

}  // namespace
}  // namespace palvo::userdata::custom_dictionary
