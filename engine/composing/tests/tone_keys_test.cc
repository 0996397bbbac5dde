// Telex tone keys, phonetic-symbol keys and the affricate and hyphen letters.
#include "engine/composing/tone_keys.h"

#include <gtest/gtest.h>

namespace palvo::composing::transition {
namespace {

// The digit depends on the syllable as well as the key: "v" gives 8 after "tsah" but 2 after "ba".
// A digit already before the caret is replaced, so "ba2" with "x" becomes "ba1" and the caret
// stays at 3. A key that would change nothing, or has no syllable to act on, yields nullopt.
TEST(TelexToneKey, DigitsByTableAndPlace) {
  struct Case {
    std::string_view buffer;
    std::string_view key;
    std::optional<Edited> expected;
  };
  const Case cases[] = {
      {"tsah", "v", Edited{"tsah8", 5}},  {"tsah", "x", Edited{"tsah4", 5}}, {"ba", "v", Edited{"ba2", 3}},
      {"ba2", "x", Edited{"ba1", 3}},     {"ba2", "v", std::nullopt},       {"ba", "D", Edited{"ba5", 3}},
      {"ba", "q", Edited{"ba9", 3}},      {"ba", "w", Edited{"ba7", 3}},    {"ba", "y", Edited{"ba3", 3}},
      {"ba", "Z", Edited{"ba6", 3}},      {"TSAH", "V", Edited{"TSAH8", 5}}, {"ba-", "v", std::nullopt},
      {"ba", "b", std::nullopt},          {"ba", "vv", std::nullopt},       {"2", "v", std::nullopt},
      {"2", "x", Edited{"1", 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(telex_tone_key(c.buffer, c.buffer.size(), c.key), c.expected) << c.buffer << " + " << c.key;
  }
  EXPECT_EQ(telex_tone_key("ba", 0, "v"), std::nullopt);
  // The digit goes in at byte 2 and the caret moves past it to 3, while "gu" keeps its place
  // behind.
  EXPECT_EQ(telex_tone_key("bagu", 2, "v"), (Edited{"ba2gu", 3})) << "inserted at the caret";
}

// Carets count bytes, not symbols: ㄚ takes three and ˆ two, hence 5. A key may rewrite the symbol
// before it, as when ㄗ turns into ㄐ, so the whole buffer is compared and not just the added text.
TEST(TpsKey, FinalsTonesAndReplacements) {
  struct Case {
    std::string_view what;
    std::string_view buffer;
    std::string_view key;
    std::optional<Edited> expected;
  };
  const Case cases[] = {
      {"9 after a symbol is the ninth tone", "ㄚ", "9", Edited{"ㄚˆ", 5}},
      {"9 at the start stays", "", "9", Edited{"9", 1}},
      {"9 after a stop final stays", "ㄚㆴ", "9", Edited{"ㄚㆴ9", 7}},
      {"dot after a stop final combines", "ㄚㆴ", "˙", Edited{"ㄚㆴ\u0307", 8}},
      {"dot elsewhere stays", "ㄚ", "˙", Edited{"ㄚ˙", 5}},
      {"ㄅ after ㄚ becomes the stop final", "ㄚ", "ㄅ", Edited{"ㄚㆴ", 6}},
      {"ㄅ after a space stays", "ㄚ ", "ㄅ", Edited{"ㄚ ㄅ", 7}},
      {"ㄧ palatalises ㄗ", "ㄗ", "ㄧ", Edited{"ㄐㄧ", 6}},
      {"a tone mark after ㄇ makes it the final", "ㄇ", "ˊ", Edited{"ㆬˊ", 5}},
      {"space after a tone mark", "ㄚˊ", " ", std::nullopt},
      {"space after a space", "ㄚ ", " ", std::nullopt},
      {"space at the start", "", " ", std::nullopt},
      {"space after a symbol", "ㄚ", " ", Edited{"ㄚ ", 4}},
      {"empty key", "ㄚ", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tps_key_before_caret(c.buffer, c.buffer.size(), c.key), c.expected) << c.what;
  }
  // The symbol before the caret is ㄚ, which would accept a space at the end of the buffer. The
  // mark behind the caret is what rules it out here.
  EXPECT_EQ(tps_key_before_caret("ㄚˊ", 3, " "), std::nullopt) << "a tone mark at the caret";
}

// Each letter needs its own switch and a mode that allows it, and mode names match in either case.
// A capital raises only the first letter of the result, so "C" gives "Ts". Only a single letter is
// mapped, which is why "ff" passes through.
TEST(AppendMapping, AffricateAndHyphenLetters) {
  auto config = [](std::string_view mode, bool c, bool f) {
    engine::AppConfig config;
    config.set_input_mode(std::string(mode));
    config.set_c_types_affricate(c);
    config.set_f_types_hyphen(f);
    return config;
  };
  EXPECT_EQ(map_append_text("c", config("tl", true, false)), "ts");
  EXPECT_EQ(map_append_text("C", config("tl", true, false)), "Ts");
  EXPECT_EQ(map_append_text("c", config("poj", true, false)), "ch");
  EXPECT_EQ(map_append_text("C", config("POJ", true, false)), "Ch");
  EXPECT_EQ(map_append_text("c", config("tps", true, false)), "c");
  EXPECT_EQ(map_append_text("c", config("EN", true, false)), "c");
  EXPECT_EQ(map_append_text("c", config("tl", false, true)), "c");
  EXPECT_EQ(map_append_text("F", config("tl", false, true)), "-");
  EXPECT_EQ(map_append_text("f", config("english", false, true)), "f");
  EXPECT_EQ(map_append_text("ff", config("tl", false, true)), "ff");
}

}  // namespace
}  // namespace palvo::composing::transition
