// The shortcut recorder's states and the shortcuts pane's conflict rules, against a scripted core.
#include <gtest/gtest.h>

#include "shell/controller/testing/scripted_core.h"
#include "shell/platform/preference_shortcut_registry.h"
#include "shell/settings/window/shortcut_pane.h"
#include "shell/settings/window/shortcut_recorder.h"
#include "window_fixture.h"

namespace palvo::shell::settings {
namespace {

namespace ds = desktop_shell;
namespace m = platform::modifier;
using platform::KeyEvent;
using platform::Shortcut;

constexpr std::uint16_t kEscape = 53, kKeyJ = 38, kKeyN = 45, kKeyP = 35;

KeyEvent key(std::uint16_t code, std::uint64_t modifiers = 0, bool repeat = false) {
  KeyEvent event;
  event.keyCode = code;
  event.modifiers = modifiers;
  event.isRepeat = repeat;
  return event;
}

// The display text differs from the raw one by its leading sign, so "c|N" is shown as "⌃c|N" and a
// test can tell which of the two the recorder displays.
ComposingKeyChord chord(std::string raw) { return {raw, "⌃" + raw}; }

// Recorders are locals of the tests and keep a pointer to the gate and callbacks into this
// fixture, so they are destroyed before the members they use.
struct RecorderTest : ::testing::Test {
  std::vector<bool> gate_states;
  GlobalShortcutGate gate{[this](bool enabled) { gate_states.push_back(enabled); }};
  // What the scripted core says about the next press. Empty means that the core gave no answer.
  std::optional<KeyPress> answer;
  int beeps = 0;
  // Counts only the presses that reach the core, which is how the tests see that a key was
  // filtered out before it.
  int presses = 0;
  std::vector<std::optional<RecordedShortcutKey>> recorded;
  // Each recorder made here shares the same gate, counters and list, so two of them can compete as
  // two fields of one window would.
  std::unique_ptr<ShortcutRecorder> make() {
    auto recorder = std::make_unique<ShortcutRecorder>(ShortcutRecorder::Environment{
        [this](const KeyEvent&) {
          ++presses;
          return answer;
        },
        &gate, [this] { ++beeps; }});
    // An entry without a value records that the owner was told of a cleared chord, which is
    // different from not being told at all.
    recorder->setOnRecord([this](std::optional<RecordedShortcutKey> key) { recorded.push_back(std::move(key)); });
    return recorder;
  }
  strings::StringResolver english{strings::DisplayLanguage::english};
};

TEST_F(RecorderTest, IdleShowsTheChordOrNoneAndRecordingShowsNothing) {
  // Makes the gate enabled beforehand, so that finding it disabled during the recording can only
  // come from the recorder.
  gate.setAvailable(true);
  auto recorder = make();
  EXPECT_EQ(recorder->displayedText(english), "None");
  EXPECT_FALSE(recorder->showsClearButton());
  recorder->setChord(chord("c|N"));
  EXPECT_EQ(recorder->displayedText(english), "⌃c|N");
  EXPECT_TRUE(recorder->showsClearButton());
  // The same raw value with another display text leaves the shown text alone.
  recorder->setChord(ComposingKeyChord{"c|N", "other"});
  EXPECT_EQ(recorder->displayedText(english), "⌃c|N");

  // A field outside a window refuses to start, and the next call shows that the refusal leaves it
  // able to start later.
  EXPECT_FALSE(recorder->startRecording(/*in_window=*/false));
  EXPECT_TRUE(recorder->startRecording(true));
  EXPECT_EQ(recorder->displayedText(english), "");
  EXPECT_FALSE(recorder->showsClearButton());
  EXPECT_FALSE(gate.isEnabled());
  // The active recorder is shared by the whole class, not kept per field. Ending the recording
  // must clear it as well as release the gate.
  EXPECT_EQ(ShortcutRecorder::activeRecorder(), recorder.get());
  recorder->endRecording();
  EXPECT_TRUE(gate.isEnabled());
  EXPECT_EQ(ShortcutRecorder::activeRecorder(), nullptr);
}

TEST_F(RecorderTest, TheCoreDecidesEachPress) {
  auto recorder = make();
  recorder->setChord(chord("old"));
  recorder->startRecording(true);
  // The beeps and recordings are running totals after the step, not changes made by it. The count
  // therefore stays at 1 after the single refusal in the first step.
  struct Step {
    std::optional<KeyPress> answer;
    KeyEvent event;
    bool stillRecording;
    int beeps;
    std::size_t recordings;
  };
  // The repeat step carries an answer that would be accepted, so its zero recordings prove that
  // the event was dropped before the core was asked.
  const Step steps[] = {
      {KeyPress{KeyPress::Kind::refused, std::nullopt, ComposingKeyChord::Rejection::typesRomanization}, key(kKeyJ),
       true, 1, 0},
      {KeyPress{KeyPress::Kind::blank, std::nullopt, std::nullopt}, key(51), true, 1, 0},
      {std::nullopt, key(kKeyJ), true, 1, 0},  // no answer: swallowed, still recording
      {KeyPress{KeyPress::Kind::recorded, chord("c|J"), std::nullopt}, key(kKeyJ, m::control, /*repeat=*/true), true,
       1, 0},  // a repeat never reaches the core
      {KeyPress{KeyPress::Kind::blur, std::nullopt, std::nullopt}, key(kEscape), false, 1, 0},
  };
  int expected_presses = 0;
  for (const auto& step : steps) {
    answer = step.answer;
    // While recording, each of these keys is swallowed, including the one that ends the recording,
    // so none of them reaches the text behind it.
    EXPECT_EQ(recorder->keyDown(step.event), ShortcutRecorder::Event::swallow);
    // Four of the five steps ask the core. The repeat is the exception.
    if (!step.event.isRepeat) ++expected_presses;
    EXPECT_EQ(presses, expected_presses);
    EXPECT_EQ(recorder->isRecording(), step.stillRecording);
    EXPECT_EQ(beeps, step.beeps);
    EXPECT_EQ(recorded.size(), step.recordings);
  }
  EXPECT_EQ(recorder->chord(), chord("old"));  // blur leaves the chord
  // Idle keys pass on untouched.
  EXPECT_EQ(recorder->keyDown(key(kKeyJ)), ShortcutRecorder::Event::passOn);
  EXPECT_EQ(presses, expected_presses);

  // An accepted press replaces the chord, ends the recording and tells the owner with the registry's shortcut.
  recorder->startRecording(true);
  answer = KeyPress{KeyPress::Kind::recorded, chord("c|J"), std::nullopt};
  recorder->keyDown(key(kKeyJ, m::control));
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(recorder->chord(), chord("c|J"));
  // Both ASSERTs guard what follows: the first the index, the second the access to the optional
  // entry.
  ASSERT_EQ(recorded.size(), 1u);
  ASSERT_TRUE(recorded[0]);
  EXPECT_EQ(recorded[0]->chord, chord("c|J"));
  // The shortcut comes from the key code and modifiers of the event, while the chord comes from
  // the core's answer.
  EXPECT_EQ(recorded[0]->globalShortcut, (Shortcut{kKeyJ, m::control}));
}

TEST_F(RecorderTest, AdditionalRejectionBeepsAndKeepsRecording) {
  auto recorder = make();
  // This check runs on a press that the core has already accepted, so the owner can be stricter
  // than the core but cannot admit what the core refuses.
  recorder->setAdditionalRejection([](const RecordedShortcutKey& key) -> std::optional<ComposingKeyChord::Rejection> {
    // The shortcut is optional, so it is tested before its modifiers are read. The comparison is
    // exact: Command together with another modifier would pass.
    if (key.globalShortcut && key.globalShortcut->modifiers == m::command) return ComposingKeyChord::Rejection::belongsToHost;
    return std::nullopt;
  });
  recorder->startRecording(true);
  answer = KeyPress{KeyPress::Kind::recorded, chord("d|P"), std::nullopt};
  recorder->keyDown(key(kKeyP, m::command));
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(recorder->isRecording());
  // The refused chord is dropped completely. The field had none before and still has none, and the
  // owner hears nothing.
  EXPECT_FALSE(recorder->chord());
  EXPECT_TRUE(recorded.empty());
}

TEST_F(RecorderTest, MouseUpsClearingAndTheWaysOut) {
  gate.setAvailable(true);
  auto recorder = make();
  recorder->setChord(chord("c|N"));
  recorder->startRecording(true);
  // A release inside the enlarged bounds belongs to the field and keeps the recording going. One
  // outside ends it and is passed on, so that whatever was clicked can still react.
  EXPECT_EQ(recorder->mouseUp(/*within_grown_bounds=*/true), ShortcutRecorder::Event::swallow);
  EXPECT_TRUE(recorder->isRecording());
  EXPECT_EQ(recorder->mouseUp(false), ShortcutRecorder::Event::passOn);
  EXPECT_FALSE(recorder->isRecording());

  // Clearing tells the owner with nothing and does not start recording; without a chord it does nothing.
  EXPECT_TRUE(recorder->clear());
  EXPECT_FALSE(recorder->isRecording());
  ASSERT_EQ(recorded.size(), 1u);
  // The entry exists but is empty, which is how the owner learns that the chord was removed.
  EXPECT_FALSE(recorded[0]);
  EXPECT_FALSE(recorder->clear());
  EXPECT_EQ(recorded.size(), 1u);

  // Without an answer from the core, a bare Escape still ends the recording; with a modifier it does not.
  answer.reset();
  recorder->startRecording(true);
  // The core's answer is empty here, so the recorder falls back on its own rule, which accepts
  // Escape only without modifiers.
  recorder->keyDown(key(kEscape, m::shift));
  EXPECT_TRUE(recorder->isRecording());
  recorder->keyDown(key(kEscape));
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_TRUE(gate.isEnabled());

  // A second field that starts recording takes over; the gate stays suspended until the last one ends.
  auto other = make();
  recorder->startRecording(true);
  other->startRecording(true);
  // Starting the second field has to end the first, since there is room for only one active
  // recorder.
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(ShortcutRecorder::activeRecorder(), other.get());
  EXPECT_FALSE(gate.isEnabled());

  // A recorder destroyed while recording gives the global shortcuts back.
  other.reset();
  EXPECT_TRUE(gate.isEnabled());
  EXPECT_EQ(ShortcutRecorder::activeRecorder(), nullptr);
}

TEST(GlobalShortcutGate, OnOnlyWhileAvailableAndNotSuspended) {
  std::vector<bool> applied;
  GlobalShortcutGate gate([&](bool enabled) { applied.push_back(enabled); });
  // The callback runs once per call, even when the state stays the same, and not on construction.
  // The four calls give off, off, on and off: on appears only after resume(), when the gate is
  // both available and not suspended.
  gate.suspend();
  gate.setAvailable(true);  // a session takes input while recording: stays off
  gate.resume();
  gate.setAvailable(false);
  EXPECT_EQ(applied, (std::vector<bool>{false, false, true, false}));
}

// A core that makes chords "<modifier letters>|<key code>" for presses and translations alike.
ds::DesktopResponse chordAnswer(const ds::ChordRequest& request) {
  ds::DesktopResponse response;
  auto& reply = *response.mutable_chord();
  // The letters have a fixed order, so Command and Control with key text "38" give "dc|38", and
  // Control alone gives "c|38". Shift and Option add nothing, so shortcuts that differ only in
  // those get the same raw text.
  std::string raw;
  if (request.modifier_flags() & m::command) raw += 'd';
  if (request.modifier_flags() & m::control) raw += 'c';
  raw += '|' + request.key();
  reply.mutable_chord()->set_raw(raw);
  reply.mutable_chord()->set_display(raw);
  return response;
}

ds::Chord wire(const std::string& raw) {
  ds::Chord chord;
  chord.set_raw(raw);
  chord.set_display(raw);
  return chord;
}

// Two parts play the core: the scripted transport answers chord requests, and table() answers for
// the composing rows. The registry, the conflicts and the pane are declared in that order because
// each later one uses the earlier ones.
struct ShortcutPaneTest : ::testing::Test, testing::WindowFixture {
  // The body runs after the members are built, so the shortcuts are declared in a registry that
  // the pane already holds.
  ShortcutPaneTest() {
    core.override_answer = [](const ds::DesktopRequest& request) -> std::optional<ds::DesktopResponse> {
      if (request.has_chord()) return chordAnswer(request.chord());
      return std::nullopt;
    };
    declareShortcuts(registry);
  }
  // The core's table: the stored chord wins over the shipped one; an empty stored text means no chord.
  std::optional<ComposingShortcuts> table(const platform::PreferenceStore& prefs) {
    // Read on each call, so a test can take the table away later. The change shows in the pane
    // only after a reload.
    if (!core_answers_table) return std::nullopt;
    ds::ComposingShortcutsReply reply;
    const auto add = [&](const char* name, const char* label, int group,
                         std::vector<std::pair<std::string, std::string>> fields) {
      auto& action = *reply.add_actions();
      action.set_name(name);
      action.set_label_key(label);
      action.set_group(static_cast<std::uint32_t>(group));
      // The shipped chord is sent in each case, while the effective chord depends on the store.
      // With nothing stored, the second confirm field gets "|Space". With an empty text stored, it
      // gets no chord at all.
      for (const auto& [settings_key, shipped] : fields) {
        auto& field = *action.add_fields();
        field.set_settings_key(settings_key);
        *field.mutable_shipped_chord() = wire(shipped);
        const auto stored = prefs.object(settings_key);
        // A stored value that is not a text counts as nothing stored, so the shipped chord
        // applies.
        if (stored && stored->text()) {
          if (!stored->text()->empty()) {
            *field.mutable_stored_chord() = wire(*stored->text());
            *field.mutable_chord() = wire(*stored->text());
          }
        } else {
          *field.mutable_chord() = wire(shipped);
        }
      }
    };
    // Two actions with three fields are enough: the second action has two fields, so a chord can
    // also be taken from a field that is not the first of its row.
    add("nextCandidate", "i18n_desktop_actionNextCandidate", 0, {{"composingShortcut.nextCandidate", "|Tab"}});
    add("confirmHighlighted", "i18n_desktop_actionConfirmHighlighted", 1,
        {{"composingShortcut.confirmHighlighted", "|Return"}, {"composingShortcut.confirmHighlighted.second", "|Space"}});
    return ComposingShortcuts::from(reply);
  }
  // Returns a reference into the pane's current rows, so look the field up again after a change
  // instead of keeping the result. An unknown key throws, which fails the test with the key's
  // name.
  const ComposingShortcuts::Field& field(const std::string& settings_key) {
    for (const auto& row : pane.shortcuts().rows)
      for (const auto& f : row.fields)
        if (f.settingsKey == settings_key) return f;
    throw std::runtime_error("no field " + settings_key);
  }
  std::optional<Shortcut> shortcut(ShortcutAction action) { return registry.shortcut(registryName(action)); }

  // Has to be declared before the pane, whose table callback reads it.
  bool core_answers_table = true;
  platform::PreferenceShortcutRegistry registry{preferences};
  shell::testing::ScriptedCore core;
  // Global shortcuts are turned into chords through the scripted core, so chordAnswer() decides
  // when a global shortcut and a composing chord are the same.
  ShortcutConflicts conflicts{registry, KeyRules(core.transport(), [] { return nullptr; })};
  ShortcutPaneModel pane{store, registry, conflicts,
                         [this](const platform::PreferenceStore& prefs) { return table(prefs); }};
};

TEST_F(ShortcutPaneTest, ARecordedComposingChordLeavesEveryOtherPlace) {
  ASSERT_EQ(pane.shortcuts().rows.size(), 2u);
  // "Next Candidate" takes the chord of the second confirm field, which becomes empty (not its shipped chord).
  pane.recordComposing(ComposingKeyChord{"|Space", "Space"}, field("composingShortcut.nextCandidate"));
  EXPECT_EQ(text("composingShortcut.nextCandidate"), "|Space");
  // The empty text is stored on purpose. Removing the key would let the shipped "|Space" come
  // back, and two fields would hold the same chord.
  EXPECT_EQ(text("composingShortcut.confirmHighlighted.second"), "");
  EXPECT_FALSE(field("composingShortcut.confirmHighlighted.second").chord);
  EXPECT_EQ(field("composingShortcut.nextCandidate").chord, (ComposingKeyChord{"|Space", ""}));

  // A composing chord that a global shortcut makes takes it from the global action.
  const std::string held = pane.globalChord(ShortcutAction::toggleTps)->rawValue;
  // The chord held by toggleTps is the raw text that chordAnswer() built from its shortcut, so
  // recording the same text in a composing field makes the two collide.
  pane.recordComposing(ComposingKeyChord{held, held}, field("composingShortcut.confirmHighlighted"));
  EXPECT_FALSE(shortcut(ShortcutAction::toggleTps));
  EXPECT_FALSE(pane.globalChord(ShortcutAction::toggleTps));

  // Clearing stores the empty text.
  pane.recordComposing(std::nullopt, field("composingShortcut.nextCandidate"));
  EXPECT_EQ(text("composingShortcut.nextCandidate"), "");
}

TEST_F(ShortcutPaneTest, ARecordedGlobalShortcutMovesAndEmptiesComposingFields) {
  // Copied before recording, because the recording takes the shortcut away from toggleTps.
  const Shortcut taken = *shortcut(ShortcutAction::toggleTps);
  pane.recordGlobal(taken, ShortcutAction::toggleRomanization);
  EXPECT_EQ(shortcut(ShortcutAction::toggleRomanization), taken);
  EXPECT_FALSE(shortcut(ShortcutAction::toggleTps));

  // A global shortcut whose chord a composing field holds empties that field.
  const std::string chord_of_j = pane.globalChord(ShortcutAction::showTpsKeyboard)->rawValue;
  // Written directly to the preferences, past the pane, so the reload below is needed before the
  // pane knows that this field holds the chord.
  preferences.set("composingShortcut.nextCandidate", chord_of_j);
  pane.reload();
  // One recording has two losers: the global action that owned the shortcut and the composing
  // field that holds its chord.
  pane.recordGlobal(defaultShortcut(ShortcutAction::showTpsKeyboard), ShortcutAction::showTelexGuide);
  EXPECT_FALSE(shortcut(ShortcutAction::showTpsKeyboard));
  EXPECT_EQ(text("composingShortcut.nextCandidate"), "");

  // Clearing removes the shortcut for good; the reset brings back every default and the shipped chords.
  pane.recordGlobal(std::nullopt, ShortcutAction::openLastSettingsPane);
  EXPECT_FALSE(shortcut(ShortcutAction::openLastSettingsPane));
  pane.restoreDefaults();
  // This includes the actions that lost their shortcuts above, both those that were displaced and
  // the one that was cleared.
  for (const auto action : kShortcutActions) EXPECT_EQ(shortcut(action), defaultShortcut(action));
  // The reset removes the keys instead of storing the shipped chords. The second confirm field
  // then shows "|Space" again because nothing stored overrides it.
  EXPECT_FALSE(preferences.object("composingShortcut.nextCandidate"));
  EXPECT_FALSE(preferences.object("composingShortcut.confirmHighlighted.second"));
  EXPECT_EQ(field("composingShortcut.confirmHighlighted.second").chord, (ComposingKeyChord{"|Space", ""}));
}

TEST_F(ShortcutPaneTest, GlobalRecordingRules) {
  using R = ComposingKeyChord::Rejection;
  // The chord is the same in each call, so the results differ only through the shortcut.
  const auto reject = [&](std::optional<Shortcut> s) { return pane.globalRejection({chord("x"), s}); };
  EXPECT_EQ(reject(std::nullopt), R::notAGlobalKey);
  // Command alone or with Shift is refused, but adding Control to Command makes the same key
  // acceptable.
  EXPECT_EQ(reject(Shortcut{kKeyP, m::command}), R::belongsToHost);
  EXPECT_EQ(reject(Shortcut{kKeyP, m::command | m::shift}), R::belongsToHost);
  EXPECT_EQ(reject(Shortcut{kKeyP, m::control | m::command}), std::nullopt);
  EXPECT_EQ(reject(Shortcut{kKeyJ, 0}), R::notAGlobalKey);   // a letter alone types text
  EXPECT_EQ(reject(Shortcut{96, 0}), std::nullopt);          // F5 alone
  EXPECT_TRUE(GlobalShortcutPolicy::isAShippedDefault(defaultShortcut(ShortcutAction::toggleTps)));
  EXPECT_FALSE(GlobalShortcutPolicy::isAShippedDefault(Shortcut{kKeyN, m::control | m::option}));
}

TEST_F(ShortcutPaneTest, WithoutTheCoreTheComposingRowsAreEmptyAndGlobalsShowNoChord) {
  // Both sources have to be silenced: the table feeds the composing rows, and the chord answers
  // feed the texts of the global shortcuts.
  core_answers_table = false;
  core.override_answer = [](const ds::DesktopRequest&) -> std::optional<ds::DesktopResponse> { return std::nullopt; };
  // The rows loaded earlier would otherwise still be there.
  pane.reload();
  EXPECT_TRUE(pane.shortcuts().rows.empty());
  EXPECT_FALSE(pane.globalChord(ShortcutAction::toggleTps));
  // The shortcut itself lives in the registry and needs no core. Only its chord text is lost.
  EXPECT_TRUE(shortcut(ShortcutAction::toggleTps));
}

}  // namespace
}  // namespace palvo::shell::settings
