/*
 * Pins down how input mode names are parsed and which characters count as word material,
 * punctuation or Han characters. Every case is a fixed value, so a changed character range or name
 * shows up as one failing line.
 */
#include "engine/phonetics/char_class.h"

#include <gtest/gtest.h>

#include "engine/phonetics/input_mode.h"

namespace palvo::phonetics {
namespace {

// Each row is the name, its parsed code and its composing code. The two differ for the
// phonetic-symbol names alone, which compose as TL; unlisted spellings such as "Poj" and "en" give
// 0.
TEST(InputMode, NamesAreComparedExactly) {
  const std::tuple<std::string_view, InputModeCode, InputModeCode> cases[] = {
      {"poj", 1, 1},     {"POJ", 1, 1}, {"tps", 2, 0}, {"TPS", 2, 0}, {"english", 3, 3}, {"English", 3, 3},
      {"EN", 3, 3},      {"en", 0, 0},  {"Tps", 0, 0}, {"tl", 0, 0},  {"TL", 0, 0},       {"Poj", 0, 0},
      {"", 0, 0},        {"eng", 0, 0},
  };
  for (const auto& [name, parsed, composing] : cases) {
    EXPECT_EQ(api::parse_input_mode(name), parsed) << name;
    EXPECT_EQ(api::composing_mode(name), composing) << name;
  }
}

TEST(CharClass, WordMaterial) {
  for (char32_t c : {U'a', U'Z', U'\u0100', U'\u00EA', U'\u4E2D', U'\u00AA'}) {
    EXPECT_TRUE(api::is_word_material(c)) << static_cast<uint32_t>(c);
  }
  // Nasal letters, tone signs, a combining mark, a digit, a hyphen and a space all stay outside
  // words.
  for (char32_t c : {U'\u207F', U'\u1D3A', U'\u02CA', U'\u02D9', U'\u0307', U'1', U'-', U'\u0301', U' '}) {
    EXPECT_FALSE(api::is_word_material(c)) << static_cast<uint32_t>(c);
  }
}

TEST(CharClass, Punctuation) {
  // The doubled ellipsis and doubled dash count as one mark, but "!!" and a tripled ellipsis do
  // not.
  for (std::string_view p : {",", "!", "]", "\u3002", "\u300F", "\uFF09", "\u2026", "\u2026\u2026", "\u2014\u2014"}) {
    EXPECT_TRUE(punctuation::is_attaching_punctuation(p)) << p;
  }
  for (std::string_view p : {"\u2026\u2026 ", "(", "!!", " .", "", "\u2026\u2026\u2026"}) {
    EXPECT_FALSE(punctuation::is_attaching_punctuation(p)) << p;
  }
  EXPECT_TRUE(api::is_spaced_punctuation("."));
  EXPECT_TRUE(api::is_spaced_punctuation(","));
  EXPECT_FALSE(api::is_spaced_punctuation("\u3002"));
  EXPECT_FALSE(api::is_spaced_punctuation("\uFF0C"));
  EXPECT_TRUE(api::is_joiner_punctuation("\u00B7"));
  EXPECT_FALSE(api::is_joiner_punctuation("\u30FB"));
  EXPECT_FALSE(api::is_joiner_punctuation("\u00B7\u00B7"));
}

TEST(CharClass, Hanji) {
  // One Han character among Latin letters is enough.
  EXPECT_TRUE(hanji::is_hanji("ah\u4E2D"));
  EXPECT_TRUE(hanji::is_hanji("\U00020000"));
  EXPECT_TRUE(hanji::is_hanji("\u3400"));
  EXPECT_TRUE(hanji::is_hanji("\uF900"));
  EXPECT_FALSE(hanji::is_hanji("\u3042\u30AB"));
  EXPECT_FALSE(hanji::is_hanji(""));
  EXPECT_FALSE(hanji::is_hanji("\U00031350"));
}

}  // namespace
}  // namespace palvo::phonetics
