#include "engine/phonetics/permissive_tone.h"

#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/common/unicode.h"
#include "engine/phonetics/tests/model_fixture.h"
#include "engine/phonetics/tone_marks.h"

namespace palvo::phonetics {
namespace {

TEST(PermissiveTone, ApplyPlacesAndReplacesMarks) {
  struct Case {
    std::string_view text;
    bool poj;
    std::string_view want;
  };
  const Case cases[] = {
      {"tsa2", false, "ts\u00E1"},
      {"ts2a", false, "ts2a"},
      {"kuai3", false, "ku\u00E0i"},
      {"hue5", false, "hu\u00EA"},
      {"ng7", false, "n\u0304g"},
      {"hm8", false, "hm\u030D"},
      {"ts\u00E13", false, "ts\u00E0"},
      {"ho\u03585", true, "h\u00F4\u0358"},
      {"hoa2", true, "h\u00F3a"},
      {"hoan2", true, "ho\u00E1n"},
      {"kua2", true, "ku\u00E1"},
      {"tsa12", false, "tsa12"},
      {"tsa0", false, "tsa0"},
      {"5", false, "5"},
      {"tsa1", false, "tsa"},
      {"ts\u00E21", false, "tsa"},
      {"Tsa5 bo5", false, "Ts\u00E2 b\u00F4"},
      {"ts5a", false, "ts5a"},
      {"tsia5", false, "tsi\u00E2"},
      {"tsi5", false, "ts\u00EE"},
      {"ng5h", false, "n\u0302gh"},
      {"hng8h", false, "hn\u030Dgh"},
      {"a9", false, "a\u030B"},
      {"a9", true, "\u0103"},
      {"chhi\u207F5", true, "chh\u00EE\u207F"},
  };
  for (const Case& c : cases) EXPECT_EQ(permissive_tone::apply(c.text, c.poj), c.want) << c.text;
}

// A thread keeps the markings it made; a text marked after many others must read as one marked by a thread that
// made none before.
TEST(PermissiveTone, KeptMarkingsMarkAsAFreshThread) {
  const std::string_view pieces[] = {"tsa", "2", "ho", "5", "a", "9", " ", "ng", "7", "hoa", "tsia", "12", "\u00E1",
                                     "-", "oo", "N", "8", "h", "3", "\u0358", "kuai", "1"};
  std::mt19937 random(31);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    for (const bool poj : {false, true}) {
      std::string fresh;
      std::thread([&] { fresh = permissive_tone::apply(text, poj); }).join();
      EXPECT_EQ(permissive_tone::apply(text, poj), fresh) << text << (poj ? " poj" : " tl");
    }
  }
}

// Read in place, the text marks as read character by character: digits beside digits, marks typed before a digit,
// letters beyond ASCII, separators, words the text starts or ends with, and bytes that are not UTF-8.
TEST(PermissiveTone, InPlaceReadingMarksAsCharacterByCharacter) {
  const std::string_view pieces[] = {"tsa", "2", "ho", "5", "a", "9", " ", "ng", "7", "hoa", "0", "12", "\u00E1",
                                     "-", "oo", "N", "8", "h", "3", "\u0358", "kuai", "1", "\u207F", "\u00C2",
                                     "\u0301", "\u3105", ".", "m", "Tsi\u00E2nn", "\xFF", "\xE3\x84"};
  std::mt19937 random(20261219);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    for (const bool poj : {false, true}) {
      ASSERT_EQ(permissive_tone::apply(text, poj), permissive_tone::internal::apply_per_char(text, poj))
          << text << (poj ? " poj" : " tl");
    }
  }
}

TEST(PermissiveTone, TonePositionOfAnInvalidWordOnlyClearsFromTheNucleus) {
  // "xyzai" is no syllable: the mark is placed within the nucleus "ai" and only marks from there on go.
  const std::vector<char32_t> word = unicode::decode(unicode::nfd("x\u00E9zai"));
  const auto at = permissive_tone::tone_position(word, false);
  ASSERT_TRUE(at);
  EXPECT_EQ(at->position, 4u);  // the "a" of "ai" (index 4 of x, e, U+0301, z, a, i)
  EXPECT_EQ(at->from, 4u);
  EXPECT_EQ(permissive_tone::apply("x\u00E9zai3", false), "x\u00E9z\u00E0i");
  EXPECT_FALSE(permissive_tone::tone_position({}, false));
  EXPECT_FALSE(permissive_tone::tone_position(unicode::decode("ts"), false));
}

TEST(ToneRender, TokenWithToneMarkGuessesTheRomanisation) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"ts\u00E25", "ts\u00E25"},
      {"tsabo5", "tsabo5"},
      {"chhi\u207F2", "chh\u00ED\u207F"},
      {"sek4", "sek"},
      {"hoa2", "h\u00F3a"},
      {"hua2", "hu\u00E1"},
      {"tsa25", "tsa25"},
      {"tsa", "tsa"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(tone_render::token_with_tone_mark(in), want) << in;
}

TEST(PermissiveTone, SyllabicNasals) {
  EXPECT_EQ(permissive_tone::apply("mng5", false), "mn\u0302g");
  EXPECT_EQ(permissive_tone::apply("nng7", true), "nn\u0304g");
  EXPECT_EQ(tone_render::to_tone_marks("nng7", kModePoj), "n\u0304ng");
  EXPECT_EQ(permissive_tone::apply("m7", false), "m\u0304");
  EXPECT_EQ(permissive_tone::apply("hmh8", false), "hm\u030Dh");
}

TEST(ToneRender, ToneDigitsToMarks) {
  EXPECT_EQ(tone_render::tone_digits_to_marks("tsa2-bo5 e7"), "ts\u00E1-b\u00F4 \u0113");
  EXPECT_EQ(tone_render::tone_digits_to_marks("tsa-bo a\u0301"), "tsa-bo \u00E1");  // only recomposed
  EXPECT_EQ(tone_render::tone_digits_to_marks("\u3109\u311E5"), "\u3109\u311E5");
  EXPECT_EQ(tone_render::tone_digits_to_marks("--tsa2  x9"), "--ts\u00E1  x9");
}

// The preedit road (permissive placement) and the learning road (to_tone_marks) mark the same letter on every
// syllable with a vowel. A nasal initial before a syllabic nasal ("mm", "ngng", POJ "nng") differs: permissive
// placement marks the last nasal, to_tone_marks the first ("n̄ng" is the POJ writing).
TEST(PermissiveToneProperty, AgreesWithToToneMarksOnEverySyllableWithAVowel) {
  for (const testing::ModelSyllable& s : testing::all_model_syllables()) {
    if (s.final.find_first_of("aeiou") == std::string::npos) continue;
    for (const std::string& tone : s.tones) {
      if (tone == "1" || tone == "4") continue;
      const std::string tl = s.initial + s.final + tone;
      EXPECT_EQ(permissive_tone::apply(tl, false), tone_render::to_tone_marks(tl, kModeTl)) << tl;
      const std::string poj = testing::poj_spelling(s.initial, s.final) + tone;
      EXPECT_EQ(permissive_tone::apply(poj, true), tone_render::to_tone_marks(poj, kModePoj)) << poj;
      // TL spelling typed in POJ mode, the case of "kua2".
      EXPECT_EQ(permissive_tone::apply(tl, true), tone_render::to_tone_marks(tl, kModePoj)) << tl << " (POJ)";
    }
  }
}

}  // namespace
}  // namespace palvo::phonetics
