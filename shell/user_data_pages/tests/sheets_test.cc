/*
 * Checks the rules of the two edit sheets, which are plain values without a window or an engine.
 * Text is trimmed as it is handed over, an entry needs a romanisation to be saved, and a count is
 * read from free text into the range 1 to 1,000,000. The tests set the fields as a user would and
 * then read the result.
 */
#include "shell/user_data_pages/sheets.h"

#include <gtest/gtest.h>

namespace palvo::shell::user_data_pages {
namespace {

TEST(Trimming, DropsSpacesAndLineBreaksAtTheEndsOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"  tsiah8 png7 \n", "tsiah8 png7"},
      {"\t\r\n\v\f", ""},
      {"\u3000食飯\u00a0", "食飯"},            // ideographic and no-break spaces
      {"\u2028a\u0085\u2029", "a"},            // line and paragraph separators, next line
      {"\u200bx\u200b", "\u200bx\u200b"},      // a zero-width space is no separator
      {"Tâi-uân", "Tâi-uân"},
      {" \xff ", "\xff"},                      // a stray byte is kept, not a reason to fail
  };
  for (const auto& c : cases) EXPECT_EQ(trimmed(c.in), c.out) << c.in;
}

TEST(EntrySheet, SaveNeedsARomanisationAndHandsOverTrimmedTextsUnderTheRowsID) {
  CustomDictionaryEntrySheet adding({"NEW-ID", "", ""});
  EXPECT_TRUE(adding.isNew);
  adding.roman = " \t\n";
  EXPECT_FALSE(adding.canSave());
  // Whitespace alone counts as no romanisation, so nothing is handed over.
  EXPECT_EQ(adding.save(), std::nullopt);
  adding.roman = "  tsiah8 png7\n";
  adding.hanji = " \n";
  // The hanji may be empty; only the romanisation is required.
  EXPECT_EQ(adding.save(), (CustomDictionaryRow{"NEW-ID", "tsiah8 png7", ""}));

  CustomDictionaryEntrySheet editing({"E1", "tai5", "臺"});
  EXPECT_FALSE(editing.isNew);
  editing.hanji = " 臺 灣 ";
  // The outer spaces go but the one between the characters stays, and the row keeps its id, so the
  // save replaces the entry.
  EXPECT_EQ(editing.save(), (CustomDictionaryRow{"E1", "tai5", "臺 灣"}));
}

TEST(EntrySheet, NewIdentifiersAreCanonicalUpperCaseUUIDs) {
  const auto a = newEntryID(), b = newEntryID();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    // These positions split 36 characters into groups of 8, 4, 4, 4 and 12.
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(a[i], '-');
    else
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(a[i])) || (a[i] >= 'A' && a[i] <= 'F')) << a;
  }
}

TEST(CountSheet, CountTextIsReadAsAPositiveDecimalCappedAtAMillion) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> count;
  };
  // Values above the cap are lowered to it up to 9223372036854775807, the largest 64-bit integer.
  // One more no longer fits the type and is refused, not capped. Signs are read, but the result
  // must be positive, and full-width digits do not count as digits.
  const Case cases[] = {
      {" 12 ", 12}, {"+7", 7}, {"007", 7}, {"57\n", 57}, {"\t3\r\n", 3}, {"1000000", 1000000},
      {"1000001", 1000000}, {"9223372036854775807", 1000000},
      {"-3", std::nullopt}, {"0", std::nullopt}, {"-0", std::nullopt}, {"1,000", std::nullopt},
      {"12ab", std::nullopt}, {"+", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
      {"12345678901234567890", std::nullopt}, {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", std::nullopt}, {"１２", std::nullopt}, {"1 2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LearningRecordCountSheet::parseCount(c.text), c.count) << c.text;
}

TEST(CountSheet, StartsFromTheRecordAndStepsWithinRange) {
  engine::LearningRecord record;
  record.set_id(4);
  record.set_count(0);
  record.set_tl("tai5-uan5");
  record.set_text("臺灣");
  LearningRecordCountSheet sheet(record);
  // The record's count of 0 is below the range, so the sheet starts at 1.
  EXPECT_EQ(sheet.countText, "1");
  EXPECT_EQ(sheet.roman, "tai5-uan5");
  EXPECT_EQ(sheet.hanji, "臺灣");
  EXPECT_FALSE(sheet.offersAdding());
  EXPECT_FALSE(sheet.isAdding());

  record.set_count(57);
  record.set_can_add_to_custom_dictionary(true);
  LearningRecordCountSheet other(record);
  EXPECT_EQ(other.countText, "57");
  other.countText = "abc";
  // Text that cannot be read falls back to the record's own count, so the next step goes from 57
  // to 58.
  EXPECT_EQ(other.stepperValue(), 57);
  other.setStepperValue(other.stepperValue() + 1);
  EXPECT_EQ(other.countText, "58");
  // Values from the stepper are held to the same range: 0 becomes 1 and 2,000,000 becomes
  // 1,000,000.
  other.setStepperValue(0);
  EXPECT_EQ(other.countText, "1");
  other.setStepperValue(2'000'000);
  EXPECT_EQ(other.countText, "1000000");

  other.tab = LearningRecordCountSheet::Tab::add;
  EXPECT_TRUE(other.isAdding());
  other.roman = " \n";
  EXPECT_FALSE(other.canAdd());
  other.roman = "tai5";
  other.hanji = "";
  EXPECT_TRUE(other.canAdd());
}

}  // namespace
}  // namespace palvo::shell::user_data_pages
