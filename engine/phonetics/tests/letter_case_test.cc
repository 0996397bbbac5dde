/*
 * Checks the case rules for romanised text with tone marks: the upper and lower tables per input
 * mode, raising and lowering, copying the case of typed letters onto a candidate, and the case of
 * the nasal marker. The marker needs rules of its own because it is a superscript sign with a
 * separate small and capital form, which has to agree with the letters around it.
 */
#include "engine/phonetics/letter_case.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/common/unicode.h"

namespace palvo::phonetics::case_transform {
namespace {

TEST(CaseTables, FiftySixDistinctRowsPerRomanisation) {
  for (InputModeCode mode : {kModeTl, kModePoj}) {
    std::set<std::string> uppers;
    std::size_t rows = 0;
    // Nine letters with eight marks make 72 candidates per mode, and the table must accept 56 of
    // them. That is eight letters with seven marks: a mode has only one of the two "oo" spellings,
    // and a letter takes only one of the last two marks.
    for (const char* letter : {"a", "e", "i", "o", "u", "n", "m", "oo", "o\u0358"}) {
      for (const char* mark : {"\u0301", "\u0300", "\u0302", "\u030C", "\u0304", "\u030D", "\u0306", "\u030B"}) {
        // The mark goes straight after the first letter, before the rest of the spelling, so "oo"
        // with an acute becomes "óo". Composing afterwards gives the form the tables are asked
        // for.
        const std::string lower = unicode::nfc(std::string(1, letter[0]) + mark + (letter + 1));
        if (const auto upper = table_upper(lower, mode)) {
          ++rows;
          uppers.emplace(*upper);
          // Lowering the raised form must lead back to the same row, so the two tables have to be
          // changed together.
          EXPECT_EQ(table_lower(*upper, mode), lower);
        }
      }
    }
    EXPECT_EQ(rows, 56u) << int{mode};
    // The set drops duplicates, so a size equal to the row count proves that no two rows share a
    // capital.
    EXPECT_EQ(uppers.size(), 56u) << int{mode};
  }
  // TL writes tone 9 of the vowels with the double acute, POJ with the breve; the nasals keep the double acute.
  EXPECT_TRUE(table_upper("a\u030B", kModeTl));
  EXPECT_FALSE(table_upper("a\u030B", kModePoj));
  EXPECT_TRUE(table_upper("\u0103", kModePoj));
  EXPECT_TRUE(table_upper("n\u030B", kModePoj));
  EXPECT_TRUE(table_upper("\u00F3o", kModeTl));
  EXPECT_FALSE(table_upper("\u00F3o", kModePoj));
  EXPECT_EQ(table_upper("\u00F3\u0358", kModePoj), "\u00D3\u0358");
  EXPECT_FALSE(table_upper("\u00E1", kModeEnglish));
}

TEST(LetterCase, UppercaseInternal) {
  struct Case {
    std::string_view s;
    InputModeCode mode;
    bool full;
    std::string_view want;
  };
  // Without full only the first letter is raised, so "óo" becomes "Óo"; with full it becomes "ÓO".
  // A nasal marker standing alone counts as the first letter and is raised either way, in English
  // mode too.
  const Case cases[] = {
      {"\u00E1", kModeTl, false, "\u00C1"},
      {"a\u030D", kModeTl, false, "A\u030D"},
      {"\u00F3o", kModeTl, false, "\u00D3o"},
      {"\u00F3o", kModeTl, true, "\u00D3O"},
      {"\u00F3\u0358", kModePoj, false, "\u00D3\u0358"},
      {"tsa", kModeTl, false, "Tsa"},
      {"tsa", kModeTl, true, "TSA"},
      {"\u207F", kModeTl, false, "\u1D3A"},
      {"\u207F", kModePoj, true, "\u1D3A"},
      {"\u207F", kModeEnglish, false, "\u1D3A"},
      {"a\u030B", kModeEnglish, false, "A\u030B"},
      {"a", kModeEnglish, false, "A"},
      {"", kModeTl, true, ""},
      // A text raised whole writes its nasal marker in capitals too.
      {"sa\u207F", kModePoj, true, "SA\u1D3A"},
      // First-letter form keeps the rest, marker included, as it was.
      {"sa\u207F", kModePoj, false, "Sa\u207F"},
  };
  for (const Case& c : cases) EXPECT_EQ(uppercase_internal(c.s, c.mode, c.full), c.want) << c.s;
}

TEST(LetterCase, Lowercase) {
  EXPECT_EQ(lowercase_tone_char("\u00D3o", kModeTl), "\u00F3o");
  EXPECT_EQ(lowercase_tone_char("\u1D3A", kModeEnglish), "\u207F");
  EXPECT_EQ(lowercase_tone_char("TSA", kModeTl), "tsa");
  EXPECT_EQ(lowercase_tone_char("\u00D3\u0358", kModePoj), "\u00F3\u0358");
  // A lowered text writes its nasal marker in lower case.
  EXPECT_EQ(lowercase_tone_char("SA\u1D3A", kModePoj), "sa\u207F");
  EXPECT_EQ(to_lowercase_per_char("TS\u00C2 SA\u1D3A", kModePoj), "ts\u00E2 sa\u207F");
}

TEST(LetterCase, MatchCaseCopiesLetterForLetter) {
  struct Case {
    std::string_view candidate, typed;
    InputModeCode mode;
    std::string_view want;
  };
  // Letters pair in order, and typed tone digits and hyphens take no letter's place: in "Tsa5-Bo5"
  // the B still meets the b of "bô". Where the typed text runs out the candidate keeps its own
  // case, as with "TS". A combining mark inside the candidate uses up no typed letter, so the H of
  // "TSAH8" reaches the h after U+030D.
  const Case cases[] = {
      {"ts\u00E2-b\u00F4", "Tsa5-Bo5", kModeTl, "Ts\u00E2-B\u00F4"},
      {"ts\u00E2", "TSA5", kModeTl, "TS\u00C2"},
      {"ts\u00E2-b\u00F4", "TS", kModeTl, "TS\u00E2-b\u00F4"},
      {"tsa\u030Dh", "TSAH8", kModeTl, "TSA\u030DH"},
      {"ts\u00E2", "", kModeTl, "ts\u00E2"},
      // The nasal marker pairs with the letter typed for it, or with its syllable when a marker was typed.
      {"sa\u207F", "SANN", kModePoj, "SA\u1D3A"},
      {"sa\u207F", "Sann", kModePoj, "Sa\u207F"},
      {"sa\u207F", "SA\u207F", kModePoj, "SA\u1D3A"},
      {"sa\u1D3A", "sa\u207F", kModePoj, "sa\u207F"},
  };
  for (const Case& c : cases) EXPECT_EQ(match_case(c.candidate, c.typed, c.mode), c.want) << c.candidate;
}

TEST(LetterCase, RaiseCase) {
  EXPECT_EQ(raise_case("ts\u00E2 b\u00F4", 0, kModeTl), "ts\u00E2 b\u00F4");
  EXPECT_EQ(raise_case("ts\u00E2 b\u00F4", 1, kModeTl), "Ts\u00E2 b\u00F4");
  EXPECT_EQ(raise_case("ts\u00E2 b\u00F4", 2, kModeTl), "TS\u00C2 B\u00D4");
  // Levels above 2 act as 2, so a caller may pass a larger count. Level 1 looks for the first
  // letter, past a leading hyphen, and text without letters comes back as it was.
  EXPECT_EQ(raise_case("ts\u00E2 b\u00F4", 255, kModeTl), "TS\u00C2 B\u00D4");
  EXPECT_EQ(raise_case("-\u00E1", 1, kModeTl), "-\u00C1");
  EXPECT_EQ(raise_case("sa\u207F", 2, kModePoj), "SA\u1D3A");
  EXPECT_EQ(raise_case("123", 1, kModeTl), "123");
}

TEST(LetterCase, NasalMarkerFollowsTheLetterBeforeIt) {
  // The nearest letter before the marker decides: "Saⁿ" keeps the small marker because "a" is
  // small. With no letter before it the marker becomes small, as in the fourth row.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"SA\u207F", "SA\u1D3A"},
      {"sa\u1D3A", "sa\u207F"},
      {"Sa\u207F", "Sa\u207F"},
      {"\u1D3Aa", "\u207Fa"},
      {"S\u00C2\u207F", "S\u00C2\u1D3A"},
      {"SA\u0302\u207F", "SA\u0302\u1D3A"},  // marks leave the flag alone
      {"tsa", "tsa"},
      {"SA\u207F-si\u1D3A", "SA\u1D3A-si\u207F"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(apply_nasal_marker_case(std::string(in), false), want) << in;
  // With the flag set the marker is written small even after a capital.
  EXPECT_EQ(apply_nasal_marker_case("SA\u1D3A", true), "SA\u207F");
  EXPECT_EQ(apply_nasal_marker_case("sa\u207F", true), "sa\u207F");
}

}  // namespace
}  // namespace palvo::phonetics::case_transform
