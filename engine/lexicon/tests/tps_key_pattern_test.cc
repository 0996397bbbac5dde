#include "engine/lexicon/tps_key_pattern.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace palvo::lexicon::tps_pattern {
namespace {

// Runs the automaton over the bytes the way a stream does: stop at the first state that cannot continue.
bool accepts(const TpsKeyPattern& pattern, std::string_view bytes) {
  PatternState state = pattern.start();
  for (const char c : bytes) {
    if (!pattern.can_continue(state)) return false;
    state = pattern.accept(state, static_cast<std::uint8_t>(c));
  }
  return pattern.can_continue(state) && pattern.matches(state);
}

std::string with_id(std::string_view reading, std::uint32_t id) {
  std::string out(reading);
  out.push_back(static_cast<char>(0xFF));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((id >> (8 * i)) & 0xFF));
  return out;
}

std::vector<std::string> slot_texts(const TpsKeyPattern::Slot& slot) {
  std::vector<std::string> out;
  for (std::uint8_t i = 0; i < slot.count; ++i) {
    const auto& alt = slot.alternatives[i];
    out.emplace_back(reinterpret_cast<const char*>(alt.bytes.data()), alt.length);
  }
  return out;
}

TEST(TpsKeyPattern, SlotsOfferBothFormsInTableOrder) {
  // ㄅ ㄚ ㄅ ˋ : the first ㄅ anywhere, the second ends its syllable (a tone mark follows).
  const TpsKeyPattern pattern("ㄅㄚㄅˋ", PatternMode::WholeKey);
  ASSERT_EQ(pattern.slots().size(), 4u);
  EXPECT_EQ(slot_texts(pattern.slots()[0]), (std::vector<std::string>{"ㄅ", "ㆴ"}));
  EXPECT_EQ(slot_texts(pattern.slots()[1]), (std::vector<std::string>{"ㄚ"}));
  EXPECT_EQ(slot_texts(pattern.slots()[2]), (std::vector<std::string>{"ㆴ", "ㄅ"}));
  EXPECT_EQ(slot_texts(pattern.slots()[3]), (std::vector<std::string>{"ˋ"}));

  // A typed final form ending its syllable matches only itself; ㄥ at a syllable end takes ㆭ and ㄥ, not ㄫ.
  const TpsKeyPattern finals("ㆴˋㄥ", PatternMode::WholeKey, std::vector<std::uint32_t>{5});
  EXPECT_EQ(slot_texts(finals.slots()[0]), (std::vector<std::string>{"ㆴ"}));
  EXPECT_EQ(slot_texts(finals.slots()[2]), (std::vector<std::string>{"ㆭ", "ㄥ"}));
  // Not at a syllable end, ㄥ takes every form of its group.
  const TpsKeyPattern open("ㄥ", PatternMode::WholeKey);
  EXPECT_EQ(slot_texts(open.slots()[0]), (std::vector<std::string>{"ㄫ", "ㆭ", "ㄥ"}));
}

TEST(TpsKeyPattern, ModesTable) {
  const TpsKeyPattern whole("tps:ㄅㄚㄅˋ", PatternMode::WholeKey);
  const TpsKeyPattern reading("tps:ㄅㄚㄅˋ", PatternMode::ReadingWithId);
  const TpsKeyPattern prefix("tps:ㄅㄚ", PatternMode::Prefix);
  struct Case {
    const TpsKeyPattern* pattern;
    std::string bytes;
    bool accepted;
  };
  const Case cases[] = {
      {&whole, "tps:ㄅㄚㄅˋ", true},
      {&whole, "tps:ㆴㄚㆴˋ", true},
      {&whole, "tps:ㄅㄚㄅ", false},       // one slot short
      {&whole, "tps:ㄅㄚㄅˋx", false},     // one byte too many
      {&whole, "tps:ㄅㄚㄉˋ", false},      // another group
      {&reading, with_id("tps:ㄅㄚㆴˋ", 7), true},
      {&reading, with_id("tps:ㄅㄚㆴˋ", 7) + "x", false},  // a fifth id byte
      {&reading, "tps:ㄅㄚㆴˋ", false},                   // no id
      {&reading, "tps:ㄅㄚㆴˋ\xFE", false},               // not the separator
      {&prefix, "tps:ㄅㄚ", false},          // prefix mode needs one more byte
      {&prefix, "tps:ㆴㄚㄣ", true},
      {&prefix, "tps:ㄅㄛ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(accepts(*c.pattern, c.bytes), c.accepted) << c.bytes;
}

TEST(TpsKeyPattern, EmptyPattern) {
  EXPECT_TRUE(accepts(TpsKeyPattern("", PatternMode::WholeKey), ""));
  EXPECT_FALSE(accepts(TpsKeyPattern("", PatternMode::WholeKey), "a"));
  EXPECT_TRUE(accepts(TpsKeyPattern("", PatternMode::ReadingWithId), with_id("", 1)));
}

TEST(TpsKeyPattern, InvalidBytesMatchOnlyThemselves) {
  const std::string key = "tps:\xE3\x84";  // a cut-off character
  EXPECT_TRUE(accepts(TpsKeyPattern(key, PatternMode::WholeKey), key));
  EXPECT_FALSE(accepts(TpsKeyPattern(key, PatternMode::WholeKey), "tps:ㄅ"));
}

TEST(HasFinalConsonantForm, FindsAnyGroupCharacter) {
  EXPECT_FALSE(has_final_consonant_form("tps:ㄚˋ"));
  EXPECT_TRUE(has_final_consonant_form("tps:ㄚㆭ"));
  EXPECT_TRUE(has_final_consonant_form("tps:ㄫㄚ"));
}

}  // namespace
}  // namespace palvo::lexicon::tps_pattern
