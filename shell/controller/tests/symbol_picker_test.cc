// The symbol picker end to end through the framework harness: the chord, the commit before opening, the
// placeholder, picking by slot and by highlight, the insert through the core and the recent list.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/controller/testing/framework_harness.h"

namespace palvo::shell::testing {
namespace {
namespace ds = desktop_shell;
using platform::TextRange;
using platform::modifier::capsLock;
using platform::modifier::control;
using platform::modifier::shift;

// The value only has to agree between the declared shortcut and the events sent.
constexpr std::uint16_t kChordKey = 41;

// The key code is set by hand because the shortcut is declared by code and modifiers; the
// character alone would not tie the event to it.
platform::KeyEvent chord(std::uint64_t modifiers = control, bool repeat = false) {
  auto event = keys::character(";", modifiers);
  event.keyCode = kChordKey;
  event.isRepeat = repeat;
  return event;
}

// The client starts with "x" before the caret, so a test can tell whether text outside the
// placeholder was touched, and expected offsets count that character too.
struct SymbolPickerTest : ::testing::Test {
  SymbolPickerTest() {
    h.shortcuts.declare("showSymbolPicker", platform::Shortcut{kChordKey, control});
    h.addClient("A", "x");
    h.activate("A");
  }
  PalvoInputController& controller() { return h.controller("A"); }
  platform::testing::TestTextClient& client() { return h.client("A"); }
  // Empty until a recent list has been stored, which differs from a stored empty list.
  std::optional<platform::PreferenceValue> recent() const { return h.preferences.object("recentSymbols"); }
  FrameworkHarness h;
};

// The fake core commits "ta" as "TA". The text then reads x, T, A and the marked space, which puts
// the caret at 4. Digit 2 takes the second symbol shown, and that symbol replaces the placeholder
// instead of following it.
TEST_F(SymbolPickerTest, TheChordCommitsTheCompositionOpensAtThePlaceholderAndASlotKeyInsertsAndIsRemembered) {
  h.type("A", "ta");
  EXPECT_TRUE(h.key("A", chord()));
  EXPECT_EQ(h.core.log.back(), "commit_for_symbol_picker " + std::to_string(controller().sessionToken().value));
  EXPECT_EQ(client().text(), "xTA ");
  EXPECT_EQ(client().markedText(), " ") << "the placeholder";
  EXPECT_EQ(client().selectedRange(), (TextRange{4, 0}));
  EXPECT_EQ(h.symbolPicker.shown(), "， 。 「 」 𠊎");
  EXPECT_TRUE(controller().isSymbolPickerOpen());
  EXPECT_EQ(h.candidates.shown(), "") << "the composing list closed with the commit";

  EXPECT_TRUE(h.key("A", keys::digit(2)));
  EXPECT_EQ(client().text(), "xTA。");
  EXPECT_EQ(client().markedRange(), std::nullopt);
  EXPECT_FALSE(controller().isSymbolPickerOpen());
  EXPECT_EQ(h.symbolPicker.shown(), "");
  EXPECT_EQ(recent(), platform::PreferenceValue(platform::PreferenceList{"。"}));

  h.key("A", chord());
  EXPECT_EQ(h.symbolPicker.shown(), "。 ， 「 」 𠊎") << "most recently used first";
}

// A caret the client reports after drawing the placeholder moves the open picker, and only while it is open; the
// composing list, closed by the commit, is not asked to move.
TEST_F(SymbolPickerTest, TheOpenPickerFollowsTheCaretTheClientReports) {
  h.type("A", "ta");
  ASSERT_TRUE(h.key("A", chord()));
  const platform::Rect moved{420, 260, 1, 18};
  // Set before the notification, since caretMoved is handed the client and the new rectangle has
  // to be there to be read.
  client().caret = moved;
  controller().caretMoved(&client());
  EXPECT_EQ(h.symbolPicker.lastCaretRect, moved);
  EXPECT_EQ(std::ranges::count(h.candidates.calls, std::string("followCaret(") +
                                                         std::to_string(controller().sessionToken().value) + ")"),
            0);
  h.key("A", keys::escape());
  // The count is taken after Escape, so the calls made by closing are not mistaken for a move.
  const auto calls = h.symbolPicker.calls.size();
  controller().caretMoved(&client());
  EXPECT_EQ(h.symbolPicker.calls.size(), calls) << "a closed picker is not moved";
}

// The selection covers the "x". Marking a placeholder would replace the selected text, so the
// picker opens without one and Escape has nothing to undo in the client.
TEST_F(SymbolPickerTest, WithASelectionNoPlaceholderIsMarkedAndEscapeClosesLeavingTheClientAlone) {
  client().select(TextRange{0, 1});
  h.key("A", chord());
  EXPECT_TRUE(controller().isSymbolPickerOpen());
  EXPECT_EQ(client().markedRange(), std::nullopt);
  // Clears what opening the picker did, so the later check covers Escape alone.
  client().clearCalls();
  EXPECT_TRUE(h.key("A", keys::escape()));
  EXPECT_FALSE(controller().isSymbolPickerOpen());
  EXPECT_TRUE(client().calls().empty());
  EXPECT_EQ(client().text(), "x");
}

// Both ways of closing must remove the marked space without committing it, which is why the text
// is back to "x" each time.
TEST_F(SymbolPickerTest, EscapeTakesThePlaceholderAwayAndTheChordAgainClosesToo) {
  h.key("A", chord());
  EXPECT_TRUE(h.key("A", keys::escape()));
  EXPECT_EQ(client().text(), "x");
  EXPECT_EQ(client().markedRange(), std::nullopt);

  h.key("A", chord());
  EXPECT_TRUE(h.key("A", chord()));
  EXPECT_FALSE(controller().isSymbolPickerOpen());
  EXPECT_EQ(client().text(), "x");
}

// Here "t" is no slot key, so it closes the picker, the placeholder goes, and the same key press
// carries on into a new composition. The text is "xt" with only the "t" marked; a leftover
// placeholder would show as a space between them.
TEST_F(SymbolPickerTest, AKeyThatClosesAndPassesThroughStartsAComposition) {
  h.key("A", chord());
  EXPECT_TRUE(h.key("A", keys::character("t")));
  EXPECT_FALSE(controller().isSymbolPickerOpen());
  EXPECT_EQ(client().markedText(), "t");
  EXPECT_EQ(client().text(), "xt");
}

// Five symbols are listed, so digit 9 is consumed without effect. The highlight starts on the
// first symbol, and two Downs bring it to the third, "「", which Return inserts.
TEST_F(SymbolPickerTest, ASlotWithoutASymbolKeepsThePickerOpenAndConfirmTakesTheHighlight) {
  h.key("A", chord());
  EXPECT_TRUE(h.key("A", keys::digit(9)));
  EXPECT_TRUE(controller().isSymbolPickerOpen());
  EXPECT_EQ(client().markedText(), " ");
  h.key("A", keys::down());
  h.key("A", keys::down());
  EXPECT_TRUE(h.key("A", keys::returnKey()));
  EXPECT_EQ(client().text(), "x「");
}

// Caps lock is ignored in the comparison, while an additional shift makes it a different chord.
TEST_F(SymbolPickerTest, TheChordMatchesOnTheFourChordModifiersOnlyAndARepeatTogglesNothing) {
  struct Case {
    const char* name;
    platform::KeyEvent event;
    bool opens;
  };
  const Case cases[] = {
      {"the chord", chord(), true},
      {"with caps lock", chord(control | capsLock), true},
      {"with shift as well", chord(control | shift), false},
      {"a repeat", chord(control, true), false},
  };
  for (const auto& c : cases) {
    // A new harness for each case keeps a picker opened by one case from being toggled shut by the
    // next.
    FrameworkHarness fresh;
    fresh.shortcuts.declare("showSymbolPicker", platform::Shortcut{kChordKey, control});
    fresh.addClient("A");
    fresh.activate("A");
    const bool consumed = fresh.key("A", c.event);
    EXPECT_EQ(fresh.controller("A").isSymbolPickerOpen(), c.opens) << c.name;
    // A held chord is swallowed although it toggles nothing, so its repeats do not reach the
    // client. For the chord with shift, the test leaves open whether the key is consumed.
    if (c.opens || c.event.isRepeat) {
      EXPECT_TRUE(consumed) << c.name;
    }
  }
}

// The trailing space commits "TA" and earns the automatic space, giving "xTA " with the caret
// armed. The chord adds its placeholder after that space. The insert request then carries "swap",
// so "，" takes the place of both and the result is "xTA，". The caret is disarmed afterwards, since
// the space it stood for is gone.
TEST_F(SymbolPickerTest, APunctuationSymbolReplacesTheAutomaticSpaceTheChordKeptArmed) {
  h.type("A", "ta ");
  ASSERT_TRUE(controller().armedAutoSpaceCaret());
  h.key("A", chord());
  EXPECT_TRUE(controller().armedAutoSpaceCaret()) << "the chord keeps the armed caret for the symbol";
  h.key("A", keys::digit(1));
  EXPECT_EQ(h.core.log.back(), "insert_symbol " + std::to_string(controller().sessionToken().value) + " ， swap");
  EXPECT_EQ(client().text(), "xTA，");
  EXPECT_EQ(controller().armedAutoSpaceCaret(), std::nullopt);
}

TEST_F(SymbolPickerTest, ASymbolTheCoreDidNotInsertIsNotRemembered) {
  // Answers the insert request alone with an error and returns nullopt for the rest, which leaves
  // those to the fake core's usual answers.
  h.core.override_answer = [](const ds::DesktopRequest& request) -> std::optional<ds::DesktopResponse> {
    if (request.request_case() != ds::DesktopRequest::kInsertSymbol) return std::nullopt;
    ds::DesktopResponse response;
    response.set_error(engine::FAIL_INVARIANT);
    return response;
  };
  h.key("A", chord());
  h.key("A", keys::digit(1));
  EXPECT_FALSE(controller().isSymbolPickerOpen());
  EXPECT_EQ(client().text(), "x");
  EXPECT_EQ(recent(), std::nullopt);
  // The unset preference shows that nothing was stored; this loop also shows that the core was not
  // even asked to note the symbol.
  for (const auto& request : h.core.requests)
    EXPECT_NE(request.request_case(), ds::DesktopRequest::kNoteRecentSymbol);
}

// The stored list puts "。" first, so digit 1 picks the symbol that already leads and the recent
// order stays the same.
TEST_F(SymbolPickerTest, PickingTheLeadingRecentSymbolWritesNothingWhenTheCoreSaysNothingChanged) {
  h.preferences.set("recentSymbols", platform::PreferenceList{"。"});
  // Runs pending work from the seeding write before the observer exists, so that write is not
  // counted.
  h.runLoop();
  h.key("A", chord());
  std::size_t writes = 0;
  auto observation = h.preferences.observe("recentSymbols", [&] { ++writes; });
  h.key("A", keys::digit(1));
  // Gives a late notification the chance to arrive; without it, zero writes could just mean that
  // none had been delivered yet.
  h.runLoop();
  EXPECT_EQ(client().text(), "x。");
  EXPECT_EQ(writes, 0u);
}

// Two separate failures: first the window cannot be placed, then the core refuses the symbol list.
// The chord is consumed in both cases, so its character does not end up in the client.
TEST_F(SymbolPickerTest, NoSymbolListOrNoScreenLeavesThePickerClosedAndTheClientUnmarked) {
  h.symbolPicker.placeable = false;
  EXPECT_TRUE(h.key("A", chord()));
  EXPECT_FALSE(controller().isSymbolPickerOpen());
  EXPECT_EQ(client().markedRange(), std::nullopt);
  EXPECT_EQ(client().text(), "x");

  h.symbolPicker.placeable = true;
  h.core.override_answer = [](const ds::DesktopRequest& request) -> std::optional<ds::DesktopResponse> {
    if (request.request_case() != ds::DesktopRequest::kSymbolPickerSymbols) return std::nullopt;
    ds::DesktopResponse response;
    response.set_error(engine::FAIL_INTERNAL);
    return response;
  };
  // The second failure is held to a stricter check: the client must receive no call at all, not
  // merely end up unchanged.
  client().clearCalls();
  EXPECT_TRUE(h.key("A", chord()));
  EXPECT_FALSE(controller().isSymbolPickerOpen());
  EXPECT_TRUE(client().calls().empty());
}

// Neither path goes through a picker key, yet both must take the placeholder with them.
// Deactivation usually commits what is being composed, so the final "x" shows that the marked
// space was not committed as text.
TEST_F(SymbolPickerTest, FinishingTheCompositionOrHidingPalettesClosesThePicker) {
  h.key("A", chord());
  controller().hidePalettes();
  EXPECT_FALSE(controller().isSymbolPickerOpen());
  EXPECT_EQ(client().markedRange(), std::nullopt);
  h.key("A", chord());
  h.deactivate("A");
  EXPECT_FALSE(controller().isSymbolPickerOpen());
  EXPECT_EQ(h.symbolPicker.shown(), "");
  EXPECT_EQ(client().text(), "x");
}

}  // namespace
}  // namespace palvo::shell::testing
