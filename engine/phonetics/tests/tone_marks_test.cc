/*
 * Checks the way from tone digits to tone marks and back, in TL and POJ. Placement takes one bare
 * syllable and a tone and decides which letter carries the mark; the render functions apply this
 * to running text and leave what is no syllable as it is. A separate step turns doubled letters
 * into the special POJ signs. The last test chains both directions over the whole syllable model,
 * so a change to placement or to reading must keep the two in step.
 */
#include "engine/phonetics/tone_marks.h"

#include <gtest/gtest.h>

#include "engine/phonetics/letter_case.h"
#include "engine/phonetics/tests/model_fixture.h"

namespace palvo::phonetics {
namespace {

// The wanted text is compared byte by byte, so the composed or decomposed form matters: tone 5 on
// "a" is one code point, but tone 8 is "a" followed by U+030D.
struct PlaceCase {
  std::string_view syllable;
  std::string_view tone;
  std::string_view want;
};

TEST(TonePlacement, Tl) {
  // In "tui" and "kiu" the second vowel takes the mark, in "hoo" the first "o", in "ere" the last
  // "e". A syllabic "ng" carries it on the "n", even after "m".
  const PlaceCase cases[] = {
      {"kuai", "2", "ku\u00E1i"},  {"hoo", "5", "h\u00F4o"},     {"ere", "2", "er\u00E9"},
      {"tui", "3", "tu\u00EC"},    {"kiu", "5", "ki\u00FB"},     {"tsiri", "2", "tsir\u00ED"},
      {"ng", "5", "n\u0302g"},     {"hm", "7", "hm\u0304"},      {"mng", "5", "mn\u0302g"},
      {"a", "9", "a\u030B"},       {"tsa", "1", "tsa"},          {"tsah", "4", "tsah"},
      {"tsah", "8", "tsa\u030Dh"}, {"sui", "6", "su\u01D0"},     {"hue", "5", "hu\u00EA"},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(tl::apply_tl_tone_literal(c.syllable, c.tone), c.want) << c.syllable << c.tone;
  }
}

TEST(TonePlacement, Poj) {
  // The ending decides in "oa": "hoa" marks the "o", but "hoan" marks the "a". The nasal sign
  // alone does not count as an ending, so the "o" keeps the mark there, while a nasal sign plus
  // "h" moves it to the "a". "ui" is marked on the "u", unlike in TL.
  const PlaceCase cases[] = {
      {"ho\u0358", "5", "h\u00F4\u0358"},
      {"koai", "3", "ko\u00E0i"},
      {"hoa", "2", "h\u00F3a"},
      {"hoan", "2", "ho\u00E1n"},
      {"hoa\u207F", "2", "h\u00F3a\u207F"},
      {"hoa\u207Fh", "8", "hoa\u030D\u207Fh"},
      {"ui", "2", "\u00FAi"},
      {"kiu", "2", "ki\u00FA"},
      {"nng", "7", "n\u0304ng"},
      {"a", "9", "\u0103"},
      {"chhi\u207F", "5", "chh\u00EE\u207F"},
      {"goeh", "8", "goe\u030Dh"},
      {"tsa", "4", "tsa"},
      // TL spellings typed in POJ: the "ua"/"ue" nucleus is marked as the permissive placement marks it.
      {"kua", "2", "ku\u00E1"},
      {"kue", "3", "ku\u00E8"},
      {"kuan", "5", "ku\u00E2n"},
  };
  for (const PlaceCase& c : cases) {
    EXPECT_EQ(poj::apply_poj_tone_literal(c.syllable, c.tone), c.want) << c.syllable << c.tone;
  }
}

TEST(TonePlacement, EmptyMarkChangesNothing) {
  // The tables answer an empty mark for tones 1 and 4, so placement has to pass the syllable
  // through.
  EXPECT_EQ(tl::place_tl_tone_mark("tsa", ""), "tsa");
  EXPECT_EQ(poj::place_poj_tone_mark("ho\u0358", ""), "ho\u0358");
}

TEST(ToneRender, ToToneNumber) {
  // An unmarked syllable gets its default tone, 4 after a stop and 1 otherwise, while one that
  // already ends in a digit keeps it. The digit goes straight after the syllable, before any
  // punctuation, and text that is no syllable gains none.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ts\u00E2-b\u00F4", "tsa5-bo5"},
      {"Ts\u00E2", "Tsa5"},
      {"tsa bo", "tsa1 bo1"},
      {"tsah", "tsah4"},
      {"chhi\u207F", "chhi\u207F1"},
      {"h\u014D\u0358", "ho\u03587"},
      {"xyz", "xyz"},
      {"\u4E2D\u6587", "\u4E2D\u6587"},
      {"tsa5", "tsa5"},
      {"tsa0", "tsa0"},
      {"TSAH", "TSAH4"},
      {"", ""},
      {"a\u030B!", "a9!"},
      {"T\u00E2i-o\u00E2n, l\u00E1i", "Tai5-oan5, lai2"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(tone_render::to_tone_number(in), want) << in;
}

TEST(ToneRender, ToToneMarks) {
  struct Case {
    std::string_view text;
    InputModeCode mode;
    std::string_view want;
  };
  // Hyphens join syllables that are each converted, but a text with a space stays untouched.
  // "tsa1" keeps its digit because tone 1 has no mark to show it. In the capital POJ row the nasal
  // sign is raised to its capital form too.
  const Case cases[] = {
      {"tsa5-bo5", kModeTl, "ts\u00E2-b\u00F4"},
      {"Tsa5", kModeTl, "Ts\u00E2"},
      {"TSA5", kModeTl, "TS\u00C2"},
      {"tsa1-bo5", kModeTl, "tsa1-b\u00F4"},
      {"chhi\u207F5", kModePoj, "chh\u00EE\u207F"},
      {"CHHI\u207F5", kModePoj, "CHH\u00CE\u1D3A"},
      {"kua2", kModePoj, "ku\u00E1"},
      {"tsa5-bo5", kModeTps, "tsa5-bo5"},
      {"tsa5-bo5", kModeEnglish, "tsa5-bo5"},
      {"tsa5 bo5", kModeTl, "tsa5 bo5"},
      {"-tsa5", kModeTl, "-ts\u00E2"},
      {"tsa0", kModeTl, "tsa0"},
      {"5", kModeTl, "5"},
      {"xyz5", kModeTl, "xyz5"},
      {"", kModeTl, ""},
      {"a9", kModeTl, "a\u030B"},
      {"a9", kModePoj, "\u0103"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tone_render::to_tone_marks(c.text, c.mode), c.want) << c.text << " mode " << int{c.mode};
  }
}

TEST(ToneRender, PreprocessDoubleTaps) {
  struct Case {
    std::string_view text;
    InputModeCode mode;
    bool oo, nn;
    std::string_view want;
  };
  // The two flags work separately and only in POJ. "nn" becomes the nasal sign after a vowel, not
  // at the start as in "nna". "hoonn" needs both replacements.
  const Case cases[] = {
      {"sann", kModePoj, true, true, "sa\u207F"},
      {"nna", kModePoj, true, true, "nna"},
      {"soo", kModePoj, true, true, "so\u0358"},
      {"SOO", kModePoj, true, true, "SO\u0358"},
      {"SANN", kModePoj, false, true, "SA\u207F"},
      {"soo", kModePoj, false, true, "soo"},
      {"sann", kModePoj, true, false, "sann"},
      {"sann", kModeTl, true, true, "sann"},
      {"soo", kModeTl, true, true, "soo"},
      {"hoonn", kModePoj, true, true, "ho\u0358\u207F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tone_render::preprocess_for_normalize_tone(c.text, c.mode, c.oo, c.nn), c.want) << c.text;
  }
}

// Every syllable of the model in every tone that fits it: digits to marks and back gives the input.
TEST(ToneRenderProperty, DigitsMarksDigitsRoundTripsEverySyllable) {
  std::size_t checked = 0;
  for (const testing::ModelSyllable& s : testing::all_model_syllables()) {
    const std::string tl = s.initial + s.final;
    const std::string poj = testing::poj_spelling(s.initial, s.final);
    for (const std::string& tone : s.tones) {
      // Each spelling is tried only in the mode it belongs to.
      for (const auto& [text, mode] : {std::pair{tl, kModeTl}, std::pair{poj, kModePoj}}) {
        const std::string digits = text + tone;
        const std::string marks = tone_render::to_tone_marks(digits, mode);
        // Tones 1 and 4 have no mark, so their text may stay the same. For the others a change is
        // required; otherwise text left untouched would pass the round trip below.
        if (tone != "1" && tone != "4") {
          EXPECT_NE(marks, digits) << digits << " mode " << int{mode};
        }
        EXPECT_EQ(tone_render::to_tone_number(marks), digits) << digits << " mode " << int{mode};
        // Capitalised the same way.
        const std::string upper = case_transform::uppercase_internal(digits, mode, true);
        // The result is compared with the capitalised text, so the letters must keep their case
        // both ways.
        EXPECT_EQ(tone_render::to_tone_number(tone_render::to_tone_marks(upper, mode)), upper) << upper;
        ++checked;
      }
    }
  }
  // 18 initials times 124 finals times 2 modes is 4464; a model that came out empty or short would
  // fail here.
  EXPECT_GT(checked, 18u * 124u * 2u);
}

}  // namespace
}  // namespace palvo::phonetics
