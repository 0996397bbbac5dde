/*
 * Checks the numeric face of a reading, where syllables close with a tone digit, and the walk that
 * lines typed text up with a reading. Both report where syllables end as offsets into a string:
 * num_face into the face it built, typed_syllable_walk into the text as typed. The prefix test at
 * the end covers ASCII case folding on UTF-8 text.
 */
#include "engine/phonetics/numeric_face.h"

#include <gtest/gtest.h>

namespace palvo::phonetics::syllable {
namespace {

using Ends = std::vector<std::uint32_t>;

TEST(NumFace, EverySyllableEndsInOneDigit) {
  struct Case {
    std::string_view text;
    bool base_form;
    std::string_view face;
    Ends ends;
  };
  // Ends are byte offsets just past the digit: "tsa1boo5" ends at 4 and 8. A syllable without a
  // tone gets 1, or 4 after a stop. In the last row the nasal sign is kept and takes three bytes,
  // so the end is 2 + 3 + 1 = 6.
  const Case cases[] = {
      {"tsa-boo5", false, "tsa1boo5", {4, 8}},
      {"tsah bo", false, "tsah4bo1", {5, 8}},
      {"TSAH", false, "TSAH4", {5}},
      {"", false, "", {}},
      {"- -", false, "", {}},
      {"ts\u00E2\tb\u014D", false, "tsa5bo7", {4, 7}},
      {"chi\u00E2\u207F", true, "chiann5", {7}},
      {"si\u207F", false, "si\u207F1", {6}},
  };
  for (const Case& c : cases) {
    const NumFace got = num_face(c.text, c.base_form);
    EXPECT_EQ(got.face, c.face) << c.text;
    EXPECT_EQ(got.ends, c.ends) << c.text;
  }
}

TEST(TypedSyllableWalk, LinesTypedTextUpWithAReading) {
  struct Case {
    InputModeCode mode;
    std::string_view typed, reading;
    std::optional<std::pair<Ends, bool>> want;
  };
  // A syllable that is only begun adds no end but still counts as complete, as in "tsab". Text
  // left over after the last syllable makes it false, as in "tsabok". A digit that contradicts the
  // reading gives no walk at all, and neither do the TPS and English modes.
  const Case cases[] = {
      {kModeTl, "tsabo", "tsa1 bo5", {{{3, 5}, true}}},
      {kModeTl, "tsa1bo5", "tsa1 bo5", {{{4, 7}, true}}},
      {kModeTl, "tsa2bo", "tsa1 bo5", std::nullopt},
      {kModeTl, "tsab", "tsa1 bo5", {{{3}, true}}},
      {kModeTl, "tsa", "tsa1 bo5", {{{3}, true}}},
      {kModeTl, "tsabok", "tsa1 bo5", {{{3, 5}, false}}},
      {kModeTl, "TSABO", "tsa1 bo5", {{{3, 5}, true}}},
      {kModeTl, "xyz", "tsa1 bo5", std::nullopt},
      {kModeTl, "hoonn", "honn1", {{{5}, true}}},  // the nasal "oo" alias
      {kModePoj, "chiann", "tsiann2", {{{6}, true}}},
      {kModePoj, "chiann2", "tsiann2", {{{7}, true}}},
      {kModeTps, "tsabo", "tsa1 bo5", std::nullopt},
      {kModeEnglish, "tsabo", "tsa1 bo5", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = typed_syllable_walk(c.mode, c.typed, c.reading);
    // This has to be an ASSERT: the block below reads c.want, which must hold a value whenever got
    // does.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.typed;
    if (got) {
      EXPECT_EQ(got->ends, c.want->first) << c.typed;
      EXPECT_EQ(got->complete, c.want->second) << c.typed;
    }
  }
}

TEST(StartsWithIgnoreAsciiCase, BoundariesAndCase) {
  EXPECT_TRUE(starts_with_ignore_ascii_case("TSAbo", "tsa"));
  EXPECT_TRUE(starts_with_ignore_ascii_case("anything", ""));
  EXPECT_TRUE(starts_with_ignore_ascii_case("", ""));
  EXPECT_FALSE(starts_with_ignore_ascii_case("ts", "tsa"));
  // "â" is the bytes C3 A2, so a plain byte comparison would accept this prefix.
  EXPECT_FALSE(starts_with_ignore_ascii_case("\u00E2", "\xC3"));  // not at a character boundary
  EXPECT_FALSE(starts_with_ignore_ascii_case("\u00E2", "\u00C2"));  // only ASCII folds
}

}  // namespace
}  // namespace palvo::phonetics::syllable
