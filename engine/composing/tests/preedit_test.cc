// The preedit: shown text and the UTF-16 caret, with and without a usable conversion.
#include "engine/composing/preedit.h"

#include <gtest/gtest.h>

namespace palvo::composing::transition {
namespace {

EngineState state_of(std::string buffer, std::size_t caret, std::vector<NailedSegment> nailed = {}) {
  EngineState state;
  state.buffer = std::move(buffer);
  state.caret = caret;
  state.nailed = std::move(nailed);
  return state;
}

TEST(Preedit, IdleIsEmpty) {
  const auto preedit = phase_preedit(std::nullopt, {}, nullptr);
  EXPECT_EQ(preedit.raw_input(), "");
  EXPECT_EQ(preedit.display_text(), "");
  EXPECT_EQ(preedit.caret_utf16(), 0u);
}

TEST(Preedit, CaretFollowsTheShownSyllablesNotTheTypedDigits) {
  struct Case {
    std::string buffer;
    std::size_t caret;
    std::string display;
    std::uint32_t caret_utf16;
  };
  const Case cases[] = {
      {"tsiann2", 7, "tsiánn", 6},       // caret at the end: the shown length
      {"tai5uan5", 4, "tâiuân", 3},      // after the first digit: after the first shown syllable
      {"tai5uan5", 3, "tâiuân", 3},      // before the digit: the marked vowel is already passed
      {"a12b", 3, "a12b", 3},            // two digits in a row stay digits
      {"tai5 uan5", 5, "tâi uân", 4},    // the space counts as shown
  };
  for (const Case& c : cases) {
    const auto preedit = phase_preedit(state_of(c.buffer, c.caret), {}, nullptr);
    EXPECT_EQ(preedit.raw_input(), c.buffer);
    EXPECT_EQ(preedit.display_text(), c.display) << c.buffer;
    EXPECT_EQ(preedit.caret_utf16(), c.caret_utf16) << c.buffer << " caret " << c.caret;
  }
}

TEST(Preedit, DoubledLettersShownAsOneInPoj) {
  engine::AppConfig poj;
  poj.set_input_mode("poj");
  poj.set_oo_doubletap_enabled(true);
  poj.set_nn_doubletap_enabled(true);
  auto preedit = phase_preedit(state_of("hoo5a", 3), poj, nullptr);
  EXPECT_EQ(preedit.display_text(), "hô͘a");
  EXPECT_EQ(preedit.caret_utf16(), 3u) << "h, the marked o and its dot; the second o is taken along";
  preedit = phase_preedit(state_of("sanna", 4), poj, nullptr);
  EXPECT_EQ(preedit.display_text(), "saⁿa");
  EXPECT_EQ(preedit.caret_utf16(), 3u);
}

TEST(Preedit, NailedWordsAndCharactersOutsideTheBasicPlane) {
  NailedSegment nailed;
  nailed.shown_text = "𠢕";
  nailed.typed_text = "gau5";
  nailed.syllable_count = 1;
  auto preedit = phase_preedit(state_of("", 0, {nailed}), {}, nullptr);
  EXPECT_EQ(preedit.display_text(), "𠢕");
  EXPECT_EQ(preedit.caret_utf16(), 2u);
  preedit = phase_preedit(state_of("𠢕a", 5), {}, nullptr);
  EXPECT_EQ(preedit.caret_utf16(), 3u);
}

TEST(Preedit, AUsableConversionCountsTypedCharactersInsideAPiece) {
  engine::AppConfig config;
  config.mutable_hanji_conversion();
  EngineState state = state_of("ㄉㄞˊ ㄨㄢˊ", 3);  // inside the first word, after ㄉ
  Conversion conversion;
  conversion.segments = {{"臺", "tai5", "臺", 0, 9, 1}, {"員", "uan5", "員", 9, 17, 1}};
  state.conversion = conversion;
  auto preedit = phase_preedit(state, config, nullptr);
  EXPECT_EQ(preedit.display_text(), "臺員");
  EXPECT_EQ(preedit.caret_utf16(), 1u);
  state.caret = state.buffer.size();
  EXPECT_EQ(phase_preedit(state, config, nullptr).caret_utf16(), 2u);
  config.set_khinsiann_in_hanji(true);  // settings changed: the conversion is not usable
  EXPECT_EQ(phase_preedit(state, config, nullptr).display_text(), "ㄉㄞˊㄨㄢˊ");
}

}  // namespace
}  // namespace palvo::composing::transition
