/*
 * Tests the rewriting of romanised text for display, its canonical TL form and the display of
 * syllable joiners. Tables of fixed cases cover single behaviours. Two property tests then compare
 * different routes to the same text: kept token forms against a fresh rewrite, and POJ display
 * against marking the POJ spelling directly. The random one uses a fixed seed, so a failure
 * repeats on the next run.
 */
#include "engine/phonetics/display.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/phonetics/tests/model_fixture.h"
#include "engine/phonetics/tone_marks.h"

namespace palvo::phonetics {
namespace {

TEST(DisplayRewrite, RewritesTokenByToken) {
  struct Case {
    std::string_view in;
    bool to_poj, tl_input, lowercase;
    std::string_view want;
  };
  // With TL input declared, "seng" and "sek" stay as they are; otherwise they are read as POJ and
  // come out with "i", as "Sek" does in "Sik". An all-capital "TSA" keeps just its first capital.
  // Text that is no syllable, such as "hello", "123" or phonetic symbols, passes through
  // unchanged, and separators and outer spaces survive.
  const Case cases[] = {
      {"T\u00E2i-u\u00E2n", true, false, false, "T\u00E2i-o\u00E2n"},
      {"tsiann2", true, false, false, "chi\u00E1\u207F"},
      {"ooh8", true, false, false, "o\u030D\u0358h"},
      {"Tsi\u00E2nn", true, false, false, "Chi\u00E2\u207F"},
      {"TSA", true, false, false, "Cha"},
      {"kua2", true, false, false, "k\u00F3a"},
      {"kuan2", true, false, false, "ko\u00E1n"},
      {"sing1", true, false, false, "seng"},
      {"sik4", true, false, false, "sek"},
      {"tshiunn7", true, false, false, "chhi\u016B\u207F"},
      {"chi\u00E2\u207F", false, false, false, "tsi\u00E2nn"},
      {"Sek", false, false, false, "Sik"},
      {"seng", false, true, false, "seng"},
      {"sek", false, true, false, "sek"},
      {"tsit", false, false, false, "tsit"},
      {"tsit8", false, false, false, "tsi\u030Dt"},
      {"tsau2--khi3", false, false, false, "ts\u00E1u--kh\u00EC"},
      {"-tsa5 ", false, false, false, "-ts\u00E2 "},
      {"", false, false, false, ""},
      {"hello", false, false, false, "hello"},
      {"123", true, false, false, "123"},
      {"\u3109\u311E", true, false, false, "\u3109\u311E"},
      {"TSI\u00C2NN", false, true, true, "tsi\u00E2nn"},
      {"a9", false, false, false, "a\u030B"},
      {"a9", true, false, false, "\u0103"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(display_rewrite::rewrite_display(c.in, c.to_poj, c.tl_input, c.lowercase), c.want) << c.in;
  }
}

TEST(DisplayRewrite, CanonicalTlIsTheSameForEveryWritingOfOneReading) {
  // Case and the choice between digit and mark must not matter, as one reading has one canonical
  // form.
  for (std::string_view in : {"tsi\u00E2nn", "Tsi\u00E2nn", "TSIANN5", "tsiann5", "TSI\u00C2NN"}) {
    EXPECT_EQ(display_rewrite::canonical_tl_form(in, kModeTl), "tsi\u00E2nn") << in;
  }
  for (std::string_view in : {"chi\u00E2\u207F", "Chiann5", "CHI\u00C2\u1D3A"}) {
    EXPECT_EQ(display_rewrite::canonical_tl_form(in, kModePoj), "tsi\u00E2nn") << in;
  }
  // Phonetic symbols are not romanised; U+31B3 is unified to U+31AA and the trailing space is
  // kept.
  EXPECT_EQ(display_rewrite::canonical_tl_form("\u3119\u31B3\u31B3 ", kModeTps), "\u3119\u31AA\u31AA ");
  EXPECT_EQ(display_rewrite::canonical_tl_form("Hello-World", kModeEnglish), "Hello-World");
}

// Forms kept token by token read as the whole text rewritten at once, whatever the tokens, separators, case and
// mode, with the kept forms met again, and cleared past their bound.
TEST(DisplayRewriteProperty, KeptTokenFormsReadAsTheWholeRewrite) {
  // The empty piece lets separators meet or end the text with nothing between them.
  const std::vector<std::string> pieces = {"tsi\u00E2nn", "TSIANN5", "Chiann5", "chi\u00E2\u207F", "seng", "sek",
                                           "ooh8", "tsit8", "a9", "kua2", "hello", "123", "", "\u3119\u31B3",
                                           "T\u00E2i", "u\u00E2n", "sing1", "Tsau2"};
  // The plain hyphen is listed twice so that it is drawn more often.
  const std::vector<std::string> separators = {"-", "--", " ", " -", "-"};
  std::mt19937 random(20261219);
  // Shared by all rounds and all four modes, so a form kept for one mode and wrongly reused in
  // another would show as a difference.
  display_rewrite::CanonicalTokens kept;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t words = random() % 9;
    for (std::size_t w = 0; w < words; ++w) {
      // The first word gets a separator in front about one time in five, which covers texts that
      // begin with one.
      if (w > 0 || random() % 5 == 0) text += separators[random() % separators.size()];
      text += pieces[random() % pieces.size()];
    }
    if (random() % 6 == 0) text += separators[random() % separators.size()];
    for (const InputModeCode mode : {kModeTl, kModePoj, kModeTps, kModeEnglish}) {
      ASSERT_EQ(display_rewrite::canonical_tl_form(text, mode, kept), display_rewrite::canonical_tl_form(text, mode))
          << text << " in mode " << static_cast<int>(mode);
    }
  }
  // Past the bound the kept forms start again, and still read the same.
  for (std::size_t i = 0; i <= display_rewrite::CanonicalTokens::kKept + 10; ++i) {
    const std::string text = "tsit8-x" + std::to_string(i) + " kua2";
    ASSERT_EQ(display_rewrite::canonical_tl_form(text, kModeTl, kept),
              display_rewrite::canonical_tl_form(text, kModeTl));
  }
}

// TL to POJ display of every syllable of the model agrees with marking its POJ spelling.
TEST(DisplayRewriteProperty, PojDisplayOfEverySyllable) {
  for (const testing::ModelSyllable& s : testing::all_model_syllables()) {
    // Leaves out finals without a vowel letter: "m", "mh", "ng" and "ngh".
    if (s.final.find_first_of("aeiou") == std::string::npos) continue;  // syllabic nasals: placement rules differ
    const std::string poj = testing::poj_spelling(s.initial, s.final);
    for (const std::string& tone : s.tones) {
      const std::string tl = s.initial + s.final + tone;
      // Tones 1 and 4 have no mark, so the bare POJ spelling is the expected display; the others
      // are marked from the digit.
      const std::string want = (tone == "1" || tone == "4") ? poj : tone_render::to_tone_marks(poj + tone, kModePoj);
      EXPECT_EQ(display_rewrite::rewrite_display(tl, true, false, false), want) << tl;
      // And back: the POJ display reads as the TL display of the same reading.
      EXPECT_EQ(display_rewrite::rewrite_display(want, false, false, false),
                display_rewrite::rewrite_display(tl, false, false, false))
          << tl;
    }
  }
}

TEST(Separators, JoinerDisplay) {
  // A single hyphen becomes the joiner, while two or more become the joiner followed by a middle
  // dot. At the end of the text "a--" keeps the dot without a joiner, and a lone hyphen at either
  // end vanishes. A space beside a hyphen does not double the gap: "a -b" gives "a b".
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"tai-uan", " ", "tai uan"},
      {"tsau2--khi3", " ", "tsau2 \u00B7khi3"},
      {"a---b", " ", "a \u00B7b"},
      {"a -b", " ", "a b"},
      {"a- b", " ", "a b"},
      {"a--", " ", "a\u00B7"},
      {"-a", " ", "a"},
      {"a-", " ", "a"},
      {"tsau2--khi3", "", "tsau2\u00B7khi3"},
      {"t\u00E2i-u\u00E2n", "", "t\u00E2iu\u00E2n"},
      {"", " ", ""},
  };
  for (const auto& [in, joiner, want] : cases) {
    EXPECT_EQ(separators::syllable_joiner_display(in, joiner), want) << in << " joiner '" << joiner << "'";
  }
}

}  // namespace
}  // namespace palvo::phonetics
