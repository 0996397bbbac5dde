// The controller's surroundings: keyboard layouts handed to the client, the typing aids, the shortcut actions
// and the mode notice.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/controller/testing/framework_harness.h"

namespace palvo::shell::testing {
namespace {
using Log = std::vector<std::string>;

// The mode notice's text without a display-language store: the Han-character text of the key.
std::string hanji(std::string_view raw) {
  // A key that stringKey does not find must not be passed here, because its result is dereferenced
  // without a check.
  return std::string(strings::StringResolver{}.hanjiDefault(*strings::stringKey(raw)));
}

// The constructor adds client A but does not activate it, so a test can still store preferences
// that have to be in place when the session begins.
struct PreferencesTest : ::testing::Test {
  PreferencesTest() { h.addClient("A"); }
  // Activation may hand a keyboard layout to the client, as the first test shows, so the recorded
  // calls are cleared here and later expectations see just what the test itself causes.
  void start() {
    h.activate("A");
    h.client("A").clearCalls();
  }
  // The loop is run after the write so that the observers have reacted by the time this returns.
  // Tests that write to h.preferences directly do so before activation, where the session reads
  // the stored value at its start.
  void set(std::string_view key, platform::PreferenceValue value) {
    h.preferences.set(key, std::move(value));
    h.runLoop();
  }
  std::optional<platform::PreferenceValue> get(std::string_view key) const { return h.preferences.object(key); }
  PalvoInputController& controller() { return h.controller("A"); }
  FrameworkHarness h;
};

// Activation hands over the stored dvorak. The four writes that follow give three calls: tps
// forces plain us, tl brings dvorak back, writing dvorak again changes nothing and is silent, and
// colemak is handed over.
TEST_F(PreferencesTest, TheLayoutIsHandedOverOncePerChangeAndThePhoneticModeForcesQwerty) {
  h.preferences.set("keyboardLayout", "dvorak");
  h.activate("A");
  EXPECT_EQ(h.client("A").calls(), Log{"overrideKeyboard(us(dvorak))"});
  h.client("A").clearCalls();
  set("inputMode", "tps");
  set("inputMode", "tl");
  set("keyboardLayout", "dvorak");
  set("keyboardLayout", "colemak");
  EXPECT_EQ(h.client("A").calls(), (Log{"overrideKeyboard(us)", "overrideKeyboard(us(dvorak))",
                                        "overrideKeyboard(us(colemak))"}));
}

TEST_F(PreferencesTest, ObserversStopAtTheEndOfTheSession) {
  start();
  h.deactivate("A");
  // Cleared after the deactivation, so that a call recorded here could come from the preference
  // change alone.
  h.client("A").clearCalls();
  set("keyboardLayout", "dvorak");
  EXPECT_TRUE(h.client("A").calls().empty());
}

// The modes go round from combined to romanOnly to sideBySide and back to combined. An absent
// value is treated as sideBySide, and so is an unknown one, which is why both of these cases write
// combined.
TEST_F(PreferencesTest, CyclingTheDisplayModeWritesTheNextModeAndFlashesIt) {
  struct Case {
    std::optional<std::string> stored;
    std::string written;
    std::string flashed;
  };
  const Case cases[] = {
      {std::nullopt, "combined", hanji("i18n_settings_candidateDisplayModeCombined")},
      {"combined", "romanOnly", hanji("i18n_settings_candidateDisplayModeRomanOnly")},
      {"romanOnly", "sideBySide", hanji("i18n_settings_candidateDisplayModeSideBySide")},
      {"unknown", "combined", hanji("i18n_settings_candidateDisplayModeCombined")},
  };
  for (const auto& c : cases) {
    // Each case gets a harness of its own, because stored preferences and recorded flashes would
    // otherwise carry over from the case before.
    FrameworkHarness fresh;
    if (c.stored) fresh.preferences.set("candidateDisplayMode", *c.stored);
    fresh.addClient("A");
    fresh.activate("A");
    fresh.coordinator.performShortcutAction(ShortcutAction::cycleCandidateDisplayMode);
    EXPECT_EQ(fresh.preferences.object("candidateDisplayMode"), platform::PreferenceValue(c.written));
    EXPECT_EQ(fresh.flashes, Log{c.flashed});
  }
}

// With nothing stored the toggle writes false, so an absent value counts as true. The display mode
// decides the rest: sideBySide, stored or by default, writes and flashes, combined writes without
// a notice, and romanOnly does neither.
TEST_F(PreferencesTest, TogglingTheOutputScriptDependsOnTheDisplayMode) {
  struct Case {
    std::optional<std::string> mode;
    std::optional<bool> swapped;  // none: unchanged (not written)
    Log flashes;
  };
  const Case cases[] = {
      {"romanOnly", std::nullopt, {}},
      {"combined", false, {}},
      {"sideBySide", false, {hanji("i18n_settings_outputScriptRoman")}},
      {std::nullopt, false, {hanji("i18n_settings_outputScriptRoman")}},
  };
  for (const auto& c : cases) {
    FrameworkHarness fresh;
    if (c.mode) fresh.preferences.set("candidateDisplayMode", *c.mode);
    fresh.addClient("A");
    fresh.activate("A");
    fresh.coordinator.performShortcutAction(ShortcutAction::toggleTranslateSwapped);
    const auto stored = fresh.preferences.object("isTranslateSwapped");
    if (c.swapped) {
      EXPECT_EQ(stored, platform::PreferenceValue(*c.swapped)) << c.mode.value_or("absent");
    } else {
      // The key has to stay absent. A stored false would also change what the next toggle does
      // after the user leaves romanOnly.
      EXPECT_EQ(stored, std::nullopt);
    }
    EXPECT_EQ(fresh.flashes, c.flashes) << c.mode.value_or("absent");
  }
}

// With a list open, the toggle asks the core to present the same session's candidates again, and
// the window gets new cells through updateCells. The core log is cleared after typing, so the
// single represent entry shows that the toggle sends no key and no cancel.
TEST_F(PreferencesTest, TogglingTheOutputScriptRepresentsTheOpenList) {
  start();
  h.type("A", "ta");
  h.core.log.clear();
  h.coordinator.performShortcutAction(ShortcutAction::toggleTranslateSwapped);
  EXPECT_EQ(h.core.log, Log{"represent " + std::to_string(controller().sessionToken().value)});
  EXPECT_EQ(h.candidates.calls.back(), "updateCells(TA ta!, " + std::to_string(controller().sessionToken().value) + ")");
}

TEST_F(PreferencesTest, TogglingThePhoneticModeSwitchesLayoutPanelsAndFlashes) {
  h.preferences.set("keyboardLayout", "dvorak");
  // Both panels are switched on in the preferences, yet just the one that fits the current input
  // mode is on screen: the guide before the toggle, the keyboard after it.
  h.preferences.set("tpsKeyboardShown", true);
  h.preferences.set("telexGuideShown", true);
  start();
  EXPECT_TRUE(h.telexGuide.visible);
  // Typing opens a candidate list, so the empty list expected below shows that the mode switch
  // closed it.
  h.type("A", "ta");
  h.coordinator.performShortcutAction(ShortcutAction::toggleTps);
  EXPECT_EQ(get("inputMode"), platform::PreferenceValue("tps"));
  // No input mode was stored beforehand, so tl is the default. It is written as the last
  // romanization mode when tps takes over, which records the mode that was left.
  EXPECT_EQ(get("lastRomanizationMode"), platform::PreferenceValue("tl"));
  EXPECT_EQ(h.client("A").calls().back(), "overrideKeyboard(us)");
  EXPECT_EQ(h.candidates.shown(), "");
  EXPECT_TRUE(h.tpsKeyboard.visible);
  // The panel is given the tenure it was shown in. typeTpsKeyboardGlyph takes that number with
  // each click and drops clicks from an earlier tenure.
  EXPECT_EQ(h.tpsKeyboard.generation, controller().tenure());
  EXPECT_FALSE(h.telexGuide.visible);
  EXPECT_EQ(h.flashes, Log{"方音符號"});
}

// An action that does not fit the input mode must neither write its preference nor flash. The keys
// are therefore expected to be absent, not false. The keyboard action is tried first in the
// default tl mode and again in tps, where it takes effect.
TEST_F(PreferencesTest, ActionsOfTheOtherModeDoNothing) {
  start();
  h.coordinator.performShortcutAction(ShortcutAction::showTpsKeyboard);
  EXPECT_EQ(get("tpsKeyboardShown"), std::nullopt);
  set("inputMode", "tps");
  h.coordinator.performShortcutAction(ShortcutAction::showTelexGuide);
  h.coordinator.performShortcutAction(ShortcutAction::cycleCandidateDisplayMode);
  EXPECT_EQ(get("telexGuideShown"), std::nullopt);
  EXPECT_EQ(get("candidateDisplayMode"), std::nullopt);
  EXPECT_TRUE(h.flashes.empty());

  h.coordinator.performShortcutAction(ShortcutAction::showTpsKeyboard);
  EXPECT_EQ(get("tpsKeyboardShown"), platform::PreferenceValue(true));
  EXPECT_TRUE(h.tpsKeyboard.visible);
}

TEST_F(PreferencesTest, AChangeOfDisplayLanguageShowsTheGuideAgain) {
  strings::DisplayLanguageStore languages(settings::SettingsStore(h.preferences), [] { return std::string("zh"); });
  h.environment.displayLanguage = &languages;
  h.preferences.set("telexGuideShown", true);
  start();
  // The guide was already shown at activation. Clearing the calls leaves the second show, caused
  // by the language change, as the one expected entry.
  h.telexGuide.calls.clear();
  set("displayLanguage", "en");
  EXPECT_EQ(languages.resolver().language, strings::DisplayLanguage::english);
  EXPECT_EQ(h.telexGuide.calls, Log{"show(tl, " + std::to_string(controller().sessionToken().value) + ")"});
}

// B is active as well and observes the same preferences, but A still owns input because B has sent
// no key. The panels must therefore carry A's token. The first guide call is checked because the
// later switch to tps affects the guide too.
TEST_F(PreferencesTest, ASessionThatDoesNotOwnInputLeavesThePanelsAlone) {
  h.addClient("B");
  start();
  h.activate("B");
  h.tpsKeyboard.calls.clear();
  h.telexGuide.calls.clear();
  set("telexGuideShown", true);
  set("inputMode", "tps");
  set("tpsKeyboardShown", true);
  // Only A, the owner, acts on the changes.
  EXPECT_EQ(h.telexGuide.calls.front(), "show(tl, " + std::to_string(controller().sessionToken().value) + ")");
  EXPECT_EQ(h.tpsKeyboard.calls.back(), "show(" + std::to_string(controller().sessionToken().value) + ", 1)");
}

TEST_F(PreferencesTest, KeyboardClicksOfAnEarlierTenureDoNothing) {
  h.preferences.set("inputMode", "tps");
  h.preferences.set("tpsKeyboardShown", true);
  start();
  const auto generation = controller().tenure();
  // Answers only glyph presses. Returning nullopt leaves the other requests, such as those of
  // deactivation and activation, to the scripted core.
  h.core.override_answer = [](const desktop_shell::DesktopRequest& request)
      -> std::optional<desktop_shell::DesktopResponse> {
    if (request.request_case() != desktop_shell::DesktopRequest::kTpsKeyboardPress) return std::nullopt;
    return ScriptedCore::session(true, true, {ScriptedCore::marked(request.tps_keyboard_press().glyph(), 1)});
  };
  controller().typeTpsKeyboardGlyph("ㄅ", generation);
  EXPECT_EQ(h.client("A").markedText(), "ㄅ");
  // Ending and restarting the session begins a new tenure, so the generation taken above is out of
  // date although the controller is the same object.
  h.deactivate("A");
  h.activate("A");
  controller().typeTpsKeyboardGlyph("ㄆ", generation);
  // Counting requests shows that the late click was stopped before it reached the core, which the
  // marked text alone could not prove.
  const auto presses = std::ranges::count_if(h.core.requests, [](const auto& request) {
    return request.request_case() == desktop_shell::DesktopRequest::kTpsKeyboardPress;
  });
  EXPECT_EQ(presses, 1);
}

// Writing true first leaves the list open, so it is the value false that closes it and not just
// any write to this key.
TEST_F(PreferencesTest, DisablingTheCandidateWindowClosesTheList) {
  start();
  h.type("A", "ta");
  set("candidateWindowEnabled", true);
  EXPECT_EQ(h.candidates.shown(), "TA ta!");
  set("candidateWindowEnabled", false);
  EXPECT_EQ(h.candidates.shown(), "");
  EXPECT_FALSE(controller().isCandidateListOnScreen());
}

}  // namespace
}  // namespace palvo::shell::testing
