// The key snapshot and the key questions put to the core: requests as sent, replies as mapped, and nothing for
// every reply the shell does not know.
#include "shell/controller/key_rules.h"

#include <gtest/gtest.h>

#include "shell/controller/testing/scripted_core.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell {
namespace {
namespace ds = desktop_shell;
using testing::ScriptedCore;

// A modifier change drops the key code and the repeat flag even when the event has them filled in.
// For a key event, code 0 is a real key and must stay distinct from no code, so the snapshot needs
// an optional and not a zero as its mark for absence.
TEST(KeyEventSnapshotOf, TakesKeyCodeAndRepeatFromKeyEventsOnly) {
  platform::KeyEvent flags;
  flags.type = platform::KeyEvent::Type::flagsChanged;
  flags.keyCode = 56;
  flags.isRepeat = true;
  flags.modifiers = platform::modifier::shift | platform::modifier::capsLock;
  const auto fromFlags = snapshotOf(flags);
  EXPECT_EQ(fromFlags.keyCode, std::nullopt);
  EXPECT_FALSE(fromFlags.isRepeat);
  EXPECT_EQ(fromFlags.modifiers, flags.modifiers) << "every bit kept";

  platform::KeyEvent down;
  down.keyCode = 0;
  down.characters = "a";
  down.isRepeat = true;
  down.specialKey = 0xF701;
  const auto fromDown = snapshotOf(down);
  EXPECT_EQ(fromDown.keyCode, 0);
  EXPECT_TRUE(fromDown.isRepeat);
  EXPECT_EQ(fromDown.charactersIgnoringModifiers, "a") << "falls back to the characters";
  EXPECT_TRUE(fromDown.isNamedSpecialKey);
  EXPECT_EQ(fromDown.specialKeyRawValue, 0xF701u);
}

// The display text may differ between platforms and must not make two equal chords differ. On the
// wire 0 means no rejection and 6 is the last known value, so 7 from a core with more reasons is
// read as none instead of being cast to a meaningless enumerator.
TEST(ComposingKeyChordTest, EqualByRawValueAlone) {
  EXPECT_EQ((ComposingKeyChord{"c|41", "⌃;"}), (ComposingKeyChord{"c|41", "Ctrl+;"}));
  EXPECT_NE((ComposingKeyChord{"c|41", "⌃;"}), (ComposingKeyChord{"s|41", "⌃;"}));
  EXPECT_EQ(ComposingKeyChord::rejectionFromWire(0), std::nullopt);
  EXPECT_EQ(ComposingKeyChord::rejectionFromWire(6), ComposingKeyChord::Rejection::belongsToHost);
  EXPECT_EQ(ComposingKeyChord::rejectionFromWire(7), std::nullopt);
}

// The members depend on the order in which they are declared: the loop uses the clock, the store
// uses the loop, and the runtime is built from the store.
struct KeyRulesTest : ::testing::Test {
  // Replaces the answer to any request until the next call. fill is copied into the core's hook,
  // but what it refers to is not, so the loops below install a new one for each case before using
  // it.
  void answer(std::function<void(ds::DesktopResponse&)> fill) {
    core.override_answer = [fill](const ds::DesktopRequest&) -> std::optional<ds::DesktopResponse> {
      ds::DesktopResponse response;
      fill(response);
      return response;
    };
  }
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore store{loop};
  ScriptedCore core;
  std::shared_ptr<const DesktopCoreRuntime> runtime =
      std::make_shared<const DesktopCoreRuntime>(std::vector<ds::SettingDescriptor>{}, store);
  // The lambda reads the member at each call and keeps no copy of the pointer. Resetting runtime
  // in a test therefore takes effect on rules that already exist.
  KeyRules rules{core.transport(), [this] { return runtime; }};
};

// A reply becomes a KeyPress only when its meaning is fully known. A refusal with an unspecified
// reason, an action number the shell has no name for and a reply with no outcome set all give
// nothing, so the caller does not act on a guess.
TEST_F(KeyRulesTest, PressOutcomes) {
  struct Case {
    const char* name;
    std::function<void(ds::PressReply&)> fill;
    std::optional<KeyPress> expected;
  };
  const Case cases[] = {
      {"recorded",
       [](auto& r) {
         r.mutable_recorded()->set_raw("c|41");
         r.mutable_recorded()->set_display("⌃;");
       },
       KeyPress{KeyPress::Kind::recorded, ComposingKeyChord{"c|41", "⌃;"}, std::nullopt}},
      {"refused", [](auto& r) { r.set_refused(ds::CHORD_REJECTION_RESERVED_KEY); },
       KeyPress{KeyPress::Kind::refused, std::nullopt, ComposingKeyChord::Rejection::reservedKey}},
      {"refused without a reason", [](auto& r) { r.set_refused(ds::CHORD_REJECTION_UNSPECIFIED); }, std::nullopt},
      {"blur", [](auto& r) { r.set_action(ds::RECORDER_ACTION_BLUR); }, KeyPress{KeyPress::Kind::blur, {}, {}}},
      {"blank", [](auto& r) { r.set_action(ds::RECORDER_ACTION_BLANK); }, KeyPress{KeyPress::Kind::blank, {}, {}}},
      {"an unknown action", [](auto& r) { r.set_action(static_cast<ds::RecorderAction>(9)); }, std::nullopt},
      {"no outcome", [](auto&) {}, std::nullopt},
  };
  for (const auto& c : cases) {
    answer([&](ds::DesktopResponse& r) { c.fill(*r.mutable_press()); });
    EXPECT_EQ(rules.press(KeyEventSnapshot{}), c.expected) << c.name;
  }
}

// The key is an optional field, so a chord without one is sent as absent and not as an empty
// string. The modifier flags are sent in either case, which lets the core answer that the key is
// missing.
TEST_F(KeyRulesTest, ChordSendsTheKeyOnlyWhenGiven) {
  answer([](ds::DesktopResponse& r) { r.mutable_chord()->set_rejection(ds::CHORD_REJECTION_NO_KEY); });
  const auto answered = rules.chord(std::nullopt, platform::modifier::control);
  EXPECT_FALSE(core.requests.back().chord().has_key());
  EXPECT_EQ(core.requests.back().chord().modifier_flags(), platform::modifier::control);
  ASSERT_TRUE(answered);
  EXPECT_EQ(std::get<ComposingKeyChord::Rejection>(*answered), ComposingKeyChord::Rejection::noKey);
  // The rejection is still the armed answer here, so the result is left unused and just the
  // request is checked.
  rules.chord(std::string(";"), 0);
  EXPECT_EQ(core.requests.back().chord().key(), ";");
}

// One bad field spoils the whole reply. "tps" is a valid mode but not a romanization, so it is
// refused as the last one. An empty last mode is refused too, while an absent one is accepted and
// passed on as none.
TEST_F(KeyRulesTest, ModeSwitchRepliesThatNameNoModeGiveNothing) {
  struct Case {
    std::string mode;
    std::optional<std::string> last;
    std::optional<std::pair<InputMode, std::optional<InputMode>>> expected;
  };
  const Case cases[] = {
      {"tps", "poj", std::pair{InputMode::tps, std::optional(InputMode::poj)}},
      {"poj", std::nullopt, std::pair{InputMode::poj, std::optional<InputMode>()}},
      {"poj", "tps", std::nullopt},
      {"en", std::nullopt, std::nullopt},
      {"tl", "", std::nullopt},
  };
  for (const auto& c : cases) {
    answer([&](ds::DesktopResponse& r) {
      r.mutable_switch_input_mode()->set_input_mode(c.mode);
      if (c.last) r.mutable_switch_input_mode()->set_last_romanization_mode(*c.last);
    });
    const auto answer = rules.switchInputMode(InputModeSwitch::toggleTps(), "tl", "poj");
    // An assertion and not an expectation, so that the comparisons below run only when answer and
    // expected agree on having a value.
    ASSERT_EQ(answer.has_value(), c.expected.has_value()) << c.mode;
    if (answer) {
      EXPECT_EQ(answer->mode, c.expected->first) << c.mode;
      EXPECT_EQ(answer->last_romanization_mode, c.expected->second) << c.mode;
    }
  }
  // The loop asks for the same toggle in each round, so the last request stands for them all. The
  // pick that follows shows the other form, where the mode is sent by name.
  EXPECT_TRUE(core.requests.back().switch_input_mode().toggle_tps());
  rules.switchInputMode(InputModeSwitch::pick(InputMode::poj), "tl", "tl");
  EXPECT_EQ(core.requests.back().switch_input_mode().pick(), "poj");
}

// The reply holds an action, a navigation or a slot, and each is mapped to its own kind.
// Unspecified and unknown numbers give nothing. In the slot case the direction is there just to
// reach the third field of the initializer: the reply names none.
TEST_F(KeyRulesTest, SymbolPickerIntents) {
  struct Case {
    const char* name;
    std::function<void(ds::SymbolPickerReply&)> fill;
    std::optional<SymbolPickerIntent> expected;
  };
  using Kind = SymbolPickerIntent::Kind;
  const Case cases[] = {
      {"close", [](auto& r) { r.set_action(ds::SYMBOL_PICKER_ACTION_CLOSE); }, SymbolPickerIntent{Kind::close}},
      {"confirm", [](auto& r) { r.set_action(ds::SYMBOL_PICKER_ACTION_CONFIRM); }, SymbolPickerIntent{Kind::confirm}},
      {"pass through", [](auto& r) { r.set_action(ds::SYMBOL_PICKER_ACTION_CLOSE_AND_PASS_THROUGH); },
       SymbolPickerIntent{Kind::closeAndPassThrough}},
      {"unspecified action", [](auto& r) { r.set_action(ds::SYMBOL_PICKER_ACTION_UNSPECIFIED); }, std::nullopt},
      {"page down", [](auto& r) { r.set_navigate(ds::CANDIDATE_NAVIGATION_PAGE_DOWN); },
       SymbolPickerIntent{Kind::navigate, CandidateNavigation::pageDown}},
      {"previous", [](auto& r) { r.set_navigate(ds::CANDIDATE_NAVIGATION_PREVIOUS_CANDIDATE); },
       SymbolPickerIntent{Kind::navigate, CandidateNavigation::previousCandidate}},
      {"navigate 9", [](auto& r) { r.set_navigate(static_cast<ds::CandidateNavigation>(9)); }, std::nullopt},
      {"slot", [](auto& r) { r.set_pick_slot(4); }, SymbolPickerIntent{Kind::pickSlot, CandidateNavigation::down, 4}},
      {"no intent", [](auto&) { }, std::nullopt},
  };
  for (const auto& c : cases) {
    answer([&](ds::DesktopResponse& r) { c.fill(*r.mutable_symbol_picker()); });
    EXPECT_EQ(rules.symbolPickerIntent(KeyEventSnapshot{}, store), c.expected) << c.name;
    // This question carries the settings, which come from the configured runtime. That is why the
    // test below, which takes the runtime away, expects no request at all.
    EXPECT_TRUE(core.requests.back().has_settings()) << c.name;
  }
}

// Without a runtime there are no settings to put into the request. The rules give up before
// sending, so the core does not get a question it would have to answer without them.
TEST_F(KeyRulesTest, WithoutTheConfiguredCoreTheSymbolPickerKeySendsNothing) {
  runtime.reset();
  EXPECT_EQ(rules.symbolPickerIntent(KeyEventSnapshot{}, store), std::nullopt);
  EXPECT_TRUE(core.requests.empty());
}

// The first reply carries a list but says that nothing changed, so the list is disregarded and the
// caller has nothing to store. The second is returned in the order the core gave, with the newest
// symbol in front. The shell does not reorder or merge the lists itself.
TEST_F(KeyRulesTest, ARecentListIsAnsweredOnlyWhenTheCoreSaysItChanged) {
  answer([](ds::DesktopResponse& r) {
    r.mutable_note_recent_symbol()->set_changed(false);
    r.mutable_note_recent_symbol()->add_recent_symbols("，");
  });
  EXPECT_EQ(rules.notingRecentSymbol("，", {"，"}), std::nullopt);
  answer([](ds::DesktopResponse& r) {
    r.mutable_note_recent_symbol()->set_changed(true);
    r.mutable_note_recent_symbol()->add_recent_symbols("。");
    r.mutable_note_recent_symbol()->add_recent_symbols("，");
  });
  EXPECT_EQ(rules.notingRecentSymbol("。", {"，"}), (std::vector<std::string>{"。", "，"}));
  EXPECT_EQ(core.requests.back().note_recent_symbol().symbol(), "。");
  // Unlike the picker's key question, this one depends on nothing but the symbol and the list, so
  // it is sent without settings.
  EXPECT_FALSE(core.requests.back().has_settings());
}

}  // namespace
}  // namespace palvo::shell
