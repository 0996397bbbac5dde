/*
 * Checks the character rules with tables of short texts chosen at their edges: code points next to
 * a limit, marks that look like letters, empty texts and mode names in mixed case. Each rule is a
 * pure function, so the cases do not depend on order.
 */
#include "engine/nextword/text_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace palvo::nextword {
namespace {

TEST(WordMaterial, LettersHanAndNotToneMarks) {
  struct Case {
    std::string_view text;
    bool has;
  };
  // © is U+00A9 and ª is U+00AA, so the pair sits on both sides of the point where the Unicode
  // property takes over from ASCII letters.
  const Case cases[] = {
      {"a", true},
      {"臺灣", true},
      {"ê", true},
      {"ª", true},
      {"3", false},
      {"%", false},
      {"", false},
      {" ", false},
      {"\u02CA", false},
      {"\u207F", false},
      {"\u1D3A", false},
      {"\u0307", false},
      {"\u02C7\u02EB", false},  // tone marks alone never make a word
      {"42a", true},
      {"ㄅ", true},
      {"。", false},
      {"\xC2\xA9", false},  // ©
  };
  for (const auto& c : cases) EXPECT_EQ(has_word_material(c.text), c.has) << c.text;
}

TEST(BreaksContext, OnlyTheFirstCharacterCounts) {
  struct Case {
    std::string_view text;
    bool breaks;
  };
  const Case cases[] = {
      {"!", true},   {",", true},     {".", true},   {":", true},  {";", true},  {"?", true},
      {"！", true},  {"，", true},    {"：", true},  {"；", true}, {"？", true}, {"、", true},
      {"。", true},  {"。abc", true}, {"．", false},  // the full-width full stop U+FF0E is not a breaker
      {"a.", false}, {"", false},     {"-", false},  {"(", false},
  };
  for (const auto& c : cases) EXPECT_EQ(breaks_context(c.text), c.breaks) << c.text;
}

TEST(SplitCompound, SplitsOnEveryUnicodeWhiteSpaceRun) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_compound("臺灣 人"), (V{"臺灣", "人"}));
  // These separators take two or three bytes in UTF-8, so a split that stepped by single bytes
  // would leave fragments in the pieces.
  EXPECT_EQ(split_compound("  a \u3000\u00A0 b\u2029c  "), (V{"a", "b", "c"}));
  EXPECT_EQ(split_compound("a\u0085b\u202Fc"), (V{"a", "b", "c"}));
  EXPECT_EQ(split_compound(""), V{});
  EXPECT_EQ(split_compound(" \t "), V{});
}

TEST(TextRules, ZhuyinAndModes) {
  EXPECT_TRUE(is_zhuyin("aㄅ"));
  EXPECT_TRUE(is_zhuyin("\u31B4"));
  EXPECT_FALSE(is_zhuyin("tai5"));
  for (const char* mode : {"tl", "tps", "TPS"}) EXPECT_FALSE(shows_poj(mode)) << mode;
  // Matching is exact, so "TL" and "Tps" fall through to POJ although "tl" and "TPS" do not.
  for (const char* mode : {"poj", "POJ", "Poj", "", "TL", "Tl", "EN", "english", "Tps"}) {
    EXPECT_TRUE(shows_poj(mode)) << mode;
  }
  EXPECT_TRUE(is_tps_mode("TPS"));
  EXPECT_FALSE(is_tps_mode("Tps"));
}

}  // namespace
}  // namespace palvo::nextword
