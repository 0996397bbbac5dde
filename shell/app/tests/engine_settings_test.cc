/*
 * Checks how stored preferences become typed engine settings. Raw strings are matched exactly, and
 * a value of unknown spelling or wrong type gives way to a default. Two derived settings, the
 * candidate slot keys and the effective keyboard layout, are computed from several preferences
 * read from an in-memory store.
 */
#include "shell/app/engine_settings.h"

#include <gtest/gtest.h>

#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell {
namespace {

using platform::PreferenceValue;

TEST(EngineSettings, RawValuesMatchExactly) {
  EXPECT_EQ(kSyllableSeparators.fromRawValue("none"), SyllableSeparator::noSeparator);
  EXPECT_EQ(kSyllableSeparators.fromRawValue("noSeparator"), std::nullopt);
  EXPECT_EQ(kSyllableSeparators.rawValue(SyllableSeparator::noSeparator), "none");
  // Matching is case-sensitive and typed: "TPS" is not "tps" and the number 2 is not a string, so
  // both reads return the default passed in.
  EXPECT_EQ(kInputModes.read(PreferenceValue("TPS"), InputMode::tl), InputMode::tl);
  EXPECT_EQ(kInputModes.read(PreferenceValue(2), InputMode::tl), InputMode::tl);
  EXPECT_EQ(kCandidateDisplayModes.fromRawValue("romanOnly"), CandidateDisplayMode::romanOnly);
  EXPECT_EQ(kToneInputSchemes.fromRawValue("telex"), ToneInputScheme::telex);
}

// The member order matters: the loop is built on the clock and the store on the loop, so each must
// be declared after what it uses.
struct Prefs {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore store{loop};
  Prefs(std::initializer_list<std::pair<const char*, PreferenceValue>> values) {
    for (const auto& [key, value] : values) store.set(key, value);
  }
};

TEST(EngineSettings, SlotKeysByPrecedence) {
  struct Case {
    std::initializer_list<std::pair<const char*, PreferenceValue>> stored;
    CandidateSlotKeySet expected;
  };
  // The rows go from strongest to weakest: tps input wins over telex tones, which win over the
  // f-hyphen switch. The last two rows show that the string "true" does not count as a boolean and
  // "TPS" does not count as tps.
  const Case cases[] = {
      {{}, CandidateSlotKeySet::bareKeys},
      {{{"inputMode", "tps"}, {"toneInputScheme", "telex"}, {"fHyphenEnabled", true}}, CandidateSlotKeySet::tpsDigits},
      {{{"toneInputScheme", "telex"}, {"fHyphenEnabled", true}}, CandidateSlotKeySet::digits},
      {{{"fHyphenEnabled", true}}, CandidateSlotKeySet::bareKeysWithoutF},
      {{{"fHyphenEnabled", "true"}}, CandidateSlotKeySet::bareKeys},
      {{{"inputMode", "TPS"}}, CandidateSlotKeySet::bareKeys},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Prefs prefs(cases[i].stored);
    EXPECT_EQ(candidateSlotKeySet(prefs.store), cases[i].expected) << "case " << i;
  }
}

TEST(EngineSettings, KeyboardLayoutFollowsModeAndIsAppliedOnlyOnChange) {
  Prefs prefs{{"keyboardLayout", "dvorak"}, {"inputMode", "tps"}};
  KeyboardLayoutOverride applied;
  // With tps input the stored dvorak is passed over and qwerty results. Switching to tl lets
  // dvorak through again, which counts as a change.
  auto first = applied.next(effectiveKeyboardLayout(prefs.store));
  ASSERT_EQ(first, KeyboardLayout::qwerty);
  EXPECT_EQ(systemKeyboardLayout(*first), "us");
  EXPECT_EQ(applied.next(effectiveKeyboardLayout(prefs.store)), std::nullopt) << "unchanged: no second override";
  prefs.store.set("inputMode", "tl");
  auto back = applied.next(effectiveKeyboardLayout(prefs.store));
  ASSERT_EQ(back, KeyboardLayout::dvorak);
  EXPECT_EQ(systemKeyboardLayout(*back), "us(dvorak)");
  // An unknown layout name falls back to qwerty.
  prefs.store.set("keyboardLayout", "azerty");
  EXPECT_EQ(effectiveKeyboardLayout(prefs.store), KeyboardLayout::qwerty);
}

}  // namespace
}  // namespace palvo::shell
