#include "engine/composing/shadow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/common/unicode.h"
#include "engine/composing/lattice.h"
#include "engine/composing/text_utils.h"
#include "engine/phonetics/tables.h"

namespace palvo::composing::shadow {
namespace {

using ::testing::ElementsAre;
using Barriers = std::vector<std::pair<std::size_t, std::size_t>>;

TEST(StripChar, HyphenBarriersAndMaps) {
  struct Case {
    std::string_view input;
    std::string_view text;
    OffsetMap offsets;
    Barriers barriers;
  };
  const Case cases[] = {
      {"ang-ai", "angai", {0, 1, 2, 3, 5, 6}, {{3, 1}}},
      {"ang--ai", "angai", {0, 1, 2, 3, 6, 7}, {{3, 2}}},
      {"-a", "a", {0, 2}, {{0, 1}}},
  };
  for (const auto& c : cases) {
    const StrippedText out = strip_char_shadow_with_barriers(c.input, '-');
    EXPECT_EQ(out.text, c.text) << c.input;
    EXPECT_EQ(out.offsets, c.offsets) << c.input;
    EXPECT_EQ(out.barriers, c.barriers) << c.input;
  }
}

TEST(SeparatorLayers, TrailingAndRepeatedHyphensInTl) {
  const SeparatorLayers trailing = separator_layers("a--", 0);
  EXPECT_EQ(trailing.text, "a");
  EXPECT_THAT(trailing.barriers, ElementsAre(1u));
  EXPECT_EQ(trailing.hyphen_barriers, (Barriers{{1, 2}}));
  EXPECT_EQ(trailing.hyphen_offsets.back(), 1u);  // the trailing hyphens stay outside the map

  const SeparatorLayers chain = separator_layers("a-b-c", 0);
  EXPECT_THAT(chain.barriers, ElementsAre(1u, 2u));
  EXPECT_EQ(chain.hyphen_barriers, (Barriers{{1, 1}, {2, 1}}));
}

TEST(SeparatorLayers, SpacesAreBarriersInTps) {
  const SeparatorLayers spaced = separator_layers("ㄚ ㄚ", 2);
  EXPECT_EQ(spaced.text, "ㄚㄚ");
  EXPECT_EQ(spaced.space_offsets, (OffsetMap{0, 3, 3, 3, 7, 7, 7}));
  EXPECT_THAT(spaced.barriers, ElementsAre(3u));
  EXPECT_THAT(spaced.space_barriers, ElementsAre(3u));

  const SeparatorLayers mixed = separator_layers("ㄚ-ㄚ ㄚ", 2);
  EXPECT_THAT(mixed.barriers, ElementsAre(3u, 6u));
  EXPECT_THAT(mixed.space_barriers, ElementsAre(6u));
  EXPECT_EQ(mixed.hyphen_barriers, (Barriers{{3, 1}}));
  // Hyphens are no barriers of the fused shadow in TPS.
  EXPECT_THAT(fused_shadow_with_barriers("ㄚ-ㄚ ㄚ", 2).barriers, ElementsAre(6u));
}

TEST(CanonicalShadow, ToneMarksDroppedAndSpellingsFolded) {
  struct Case {
    std::string_view input;
    std::string_view text;
    OffsetMap offsets;
  };
  const Case cases[] = {
      {"hó", "ho", {0, 1, 3}},
      {"tsiâⁿ", "tsiann", {0, 1, 2, 3, 5, 8, 8}},
      {"Ó͘h", "ooh", {0, 4, 4, 5}},
      {"o\u0358", "oo", {0, 3, 3}},
      {"\u0301a", "a", {0, 3}},     // a leading mark has nothing to widen
      {"e\u0358", "e\u0358", {0, 1, 3, 3}},  // the dot stays after a letter other than o
      {"Ang5-Ai", "ang5-ai", {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    const CanonicalShadow out = canonicalize_poj_shadow(lookup_form(c.input), 1);
    EXPECT_EQ(out.text, c.text) << c.input;
    EXPECT_EQ(out.offsets, c.offsets) << c.input;
  }
}

// The characters the shadow copies without decomposing are their own canonical decomposition, and a combining
// tone mark among them is still dropped (a phonetic-symbol buffer with a stray acute keeps no mark).
TEST(CanonicalShadow, CharactersCopiedWholeAreTheirOwnDecomposition) {
  std::size_t copied = 0;
  for (char32_t c = 0x80; c < 0x3200; ++c) {
    if (!without_decomposition(c)) continue;
    std::string one;
    unicode::append_utf8(one, c);
    EXPECT_EQ(unicode::nfd(one), one) << std::hex << static_cast<std::uint32_t>(c);
    ++copied;
  }
  EXPECT_GT(copied, 100u);
  EXPECT_EQ(canonicalize_poj_shadow("\u3105\u0301\u3128\u02CB", 2).text, "\u3105\u3128\u02CB");
  EXPECT_EQ(canonicalize_poj_shadow("\u3105\u0307\u02CB", 2).text, "\u3105\u0307\u02CB");
}

TEST(StripTones, ByMode) {
  EXPECT_EQ(strip_tones_for_mode("ang5ai5", 0), "angai");
  EXPECT_EQ(strip_tones_for_mode("ㄚˋ", 2), "ㄚ");
  EXPECT_EQ(strip_tones_for_mode("a1", 2), "a1");
  EXPECT_EQ(strip_tones_for_mode("ab3", 3), "ab");
}

// Symbols with every tone mark, their look-alikes (other characters led by the same bytes), ASCII, and broken
// UTF-8 (stray continuation bytes, cut sequences), against dropping each decoded mark character by character.
TEST(StripTones, SymbolMarksDroppedWhateverTheBytesAround) {
  const std::vector<std::string> pieces = {
      "\u3105", "\u3128", "\u31AA", "\u02C6", "\u02C7", "\u02CA", "\u02CB", "\u02D9", "\u02EA", "\u02EB", "\u0307",
      "\u02C8", "\u02E0", "\u0300", "\u0308", "a", "1", " ", "-", "\x80", "\xCB", "\xCC", "\xE3\x84", "\xCB\x8A\x80"};
  const auto plain = [](std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
      std::size_t len = 0;
      if (!text::is_tps_tone_mark(text::decode_at(text, pos, &len))) out.append(text.substr(pos, len));
      pos += len;
    }
    return out;
  };
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t n = random() % 12;
    for (std::size_t i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
    EXPECT_EQ(strip_tones_for_mode(text, phonetics::kModeTps), plain(text)) << text;
  }
}

// A text of symbols and tone marks alone takes a shortcut to its shadow: symbols, spacing and combining marks
// (one that decomposes, one that does not), ㆳ, a Han character and broken UTF-8 beside what makes the shadow
// change a text (capitals, o͘, ⁿ, separators, digits), against the shadow made step by step.
TEST(ShadowOf, SymbolTextsAsTheStepsMakeThem) {
  const std::vector<std::string> pieces = {
      "\u3105", "\u3128", "\u31AA", "\u31B3", "\u02C6", "\u02CA", "\u02CB", "\u02D9", "\u02EB", "\u0307",
      "\u0301", "\u4E00", "A", "o", "\u0358", "\u207F", "-", " ", "5", "\xCB"};
  std::mt19937 random(20261219);
  std::size_t plain = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const std::size_t n = random() % 10;
    // Half the texts from the first ten pieces only: the ones the shortcut takes.
    const std::size_t alphabet = round % 2 == 0 ? 10 : pieces.size();
    for (std::size_t i = 0; i < n; ++i) text += pieces[random() % alphabet];
    if (is_plain_symbol_text(text)) ++plain;
    for (const std::uint8_t mode : {phonetics::kModeTl, phonetics::kModeTps}) {
      const auto quick = lattice::shadow_of(text, mode);
      const auto steps = lattice::internal::composed_shadow(text, mode);
      EXPECT_EQ(quick.text, steps.text) << text;
      EXPECT_EQ(quick.offsets, steps.offsets) << text;
      EXPECT_EQ(quick.barriers, steps.barriers) << text;
      EXPECT_EQ(quick.space_barriers, steps.space_barriers) << text;
      EXPECT_EQ(quick.hyphen_barriers, steps.hyphen_barriers) << text;
      const auto fused = fused_shadow_with_barriers(text, mode);
      const auto fused_steps = internal::composed_fused_shadow(text, mode);
      EXPECT_EQ(fused.text, fused_steps.text) << text;
      EXPECT_EQ(fused.barriers, fused_steps.barriers) << text;
      EXPECT_EQ(fused.hyphen_barriers, fused_steps.hyphen_barriers) << text;
    }
  }
  EXPECT_GT(plain, 1000u);
  EXPECT_FALSE(is_plain_symbol_text("\u3105\u0301"));  // a mark the shadow drops
  EXPECT_FALSE(is_plain_symbol_text("\u3105 "));
}

TEST(LookupForm, LowersAndFoldsInnn) {
  EXPECT_EQ(lookup_form("ANG\u31B3"), "ang\u31AA");
}

}  // namespace
}  // namespace palvo::composing::shadow
