/*
 * Checks how global shortcuts and composing shortcuts share key chords, and how key events become
 * actions. A scripted core turns a shortcut into a chord text, which is matched against the chords
 * of a hand-made composing table; the losing side is then cleared in the registry or in the
 * preferences. The start-up tests go through reconcileShortcutsAtStartUp, while the recording
 * tests call resolve and record directly. The hot-key tests build on the same fixture and add a
 * coordinator, which has to be claimed and armed with one token before the key road takes a key.
 */
#include "shell/frontend/global_shortcuts.h"

#include <gtest/gtest.h>

#include "shell/controller/testing/scripted_core.h"
#include "shell/platform/preference_shortcut_registry.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell {
namespace {

namespace ds = desktop_shell;
namespace m = platform::modifier;
using platform::Shortcut;

constexpr std::uint64_t kCtrlCmd = m::control | m::command;
// These are key codes, not characters. Zero is a real key here (kKeyA), so a zero code must not be
// read as "no key".
constexpr std::uint16_t kKeyP = 35, kKeyX = 7, kKeyN = 45, kKeyA = 0, kKey1 = 18, kSpace = 49, kReturn = 36,
                        kBacktick = 50, kF5 = 96, kComma = 43;

// A core that translates chords the way the real one does for these keys: a key that types romanisation with
// no command modifier is refused, everything else becomes the chord "<modifier letters>|<hex code points>".
ds::DesktopResponse chordAnswer(const ds::ChordRequest& request) {
  ds::DesktopResponse response;
  auto& reply = *response.mutable_chord();
  const std::uint64_t flags = request.modifier_flags();
  if (!request.has_key() || request.key().empty()) {
    reply.set_rejection(ds::CHORD_REJECTION_NO_KEY);
    return response;
  }
  const char first = request.key()[0];
  // Shift and Caps Lock do not count: Shift with a letter still types text, so such a chord is
  // refused below.
  const bool commandLike = flags & (m::control | m::option | m::command);
  if (!commandLike && (std::isalnum(static_cast<unsigned char>(first)) || first == '-')) {
    reply.set_rejection(ds::CHORD_REJECTION_TYPES_ROMANIZATION);
    return response;
  }
  // The letters go in the fixed order d, c, o, s whatever the order of the flags, so equal chords
  // give equal text. Control + command + P becomes "dc|50", and control + space becomes "c|20".
  // The tables in the tests spell their chords the same way, and a different order here would make
  // them miss.
  std::string raw;
  if (flags & m::command) raw += 'd';
  if (flags & m::control) raw += 'c';
  if (flags & m::option) raw += 'o';
  if (flags & m::shift) raw += 's';
  raw += '|';
  char hex[16];
  // Upper-casing gives "n" and "N" the same code, 4E; whether Shift was held is told by the "s"
  // alone.
  std::snprintf(hex, sizeof hex, "%X", std::toupper(static_cast<unsigned char>(first)));
  raw += hex;
  reply.mutable_chord()->set_raw(raw);
  reply.mutable_chord()->set_display(raw);
  return response;
}

ds::Chord wireChord(const std::string& raw) {
  ds::Chord chord;
  chord.set_raw(raw);
  chord.set_display(raw);
  return chord;
}

// The three chords of one composing field: the one in effect, the shipped default and the one the
// user stored. An absent one stays unset in the reply, which is how a field without a stored chord
// differs from one that has it.
struct FieldSpec {
  std::string key;
  std::optional<std::string> chord, shipped, stored;
};

// Builds a reply with a single action that carries all the given fields. An empty list gives an
// action without fields, which ComposingShortcuts::from turns down.
ds::ComposingShortcutsReply table(const std::vector<FieldSpec>& fields, const std::string& label = "i18n_desktop_actionNextCandidate") {
  ds::ComposingShortcutsReply reply;
  auto& action = *reply.add_actions();
  action.set_name("nextCandidate");
  action.set_label_key(label);
  for (const auto& spec : fields) {
    auto& field = *action.add_fields();
    field.set_settings_key(spec.key);
    if (spec.chord) *field.mutable_chord() = wireChord(*spec.chord);
    if (spec.shipped) *field.mutable_shipped_chord() = wireChord(*spec.shipped);
    if (spec.stored) *field.mutable_stored_chord() = wireChord(*spec.stored);
  }
  return reply;
}

class ShortcutConflictsTest : public ::testing::Test {
 protected:
  // The members are complete when this body runs, so the registry can take its declarations here.
  // Only chord requests get an answer from this override.
  ShortcutConflictsTest() {
    core.override_answer = [](const ds::DesktopRequest& request) -> std::optional<ds::DesktopResponse> {
      if (request.has_chord()) return chordAnswer(request.chord());
      return std::nullopt;
    };
    declareShortcuts(registry);
  }

  std::optional<Shortcut> shortcut(ShortcutAction action) { return registry.shortcut(registryName(action)); }
  // Runs the start-up pass with a fixed table in place of one read from the preferences. With
  // nullopt there is no composing table, so only the rules among the global shortcuts themselves
  // can act. It can be called repeatedly to play several starts over the same stored preferences.
  void startUp(std::optional<ds::ComposingShortcutsReply> reply) {
    reconcileShortcutsAtStartUp(conflicts, registry, preferences,
                                [reply](const platform::PreferenceStore&) -> std::optional<ComposingShortcuts> {
                                  if (!reply) return std::nullopt;
                                  return ComposingShortcuts::from(*reply);
                                });
  }
  // Gives nullopt both for a missing key and for a value that is not text. The tests rely on this
  // to tell a field that was never written from one whose stored text was replaced.
  std::optional<std::string> storedText(const std::string& key) {
    const auto value = preferences.object(key);
    if (!value || !value->text()) return std::nullopt;
    return *value->text();
  }

  // The order of these members matters: the loop uses the clock, the preferences use the loop, the
  // registry uses the preferences, and the conflicts use the registry and the core. Each must be
  // declared after what it refers to.
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore preferences{loop};
  platform::PreferenceShortcutRegistry registry{preferences};
  testing::ScriptedCore core;
  ShortcutConflicts conflicts{registry, KeyRules(core.transport(), [] { return nullptr; })};
};

TEST_F(ShortcutConflictsTest, ARecordingTakesItsChordFromTheDefaultItShadows) {
  // Control + command + P is the default of toggleTps, so the recording and that default now
  // collide.
  registry.setShortcut("toggleRomanization", Shortcut{kKeyP, kCtrlCmd});
  startUp(std::nullopt);
  EXPECT_EQ(shortcut(ShortcutAction::toggleRomanization), (Shortcut{kKeyP, kCtrlCmd}));
  EXPECT_EQ(shortcut(ShortcutAction::toggleTps), std::nullopt);
  // Removed for good: the next start does not bring the default back.
  startUp(std::nullopt);
  EXPECT_EQ(shortcut(ShortcutAction::toggleTps), std::nullopt);
  EXPECT_EQ(shortcut(ShortcutAction::cycleCandidateDisplayMode), defaultShortcut(ShortcutAction::cycleCandidateDisplayMode));
}

TEST_F(ShortcutConflictsTest, AShortcutThatTypesRomanizationIsClearedWithoutATable) {
  // Without modifiers this key reaches the core as a plain letter and is refused as romanisation,
  // which is what clears it.
  registry.setShortcut("showTelexGuide", Shortcut{kKeyX, 0});
  startUp(std::nullopt);
  EXPECT_EQ(shortcut(ShortcutAction::showTelexGuide), std::nullopt);
  // The bare backtick is no romanisation: the default stays.
  EXPECT_EQ(shortcut(ShortcutAction::toggleTranslateSwapped), (Shortcut{kBacktick, 0}));
}

TEST_F(ShortcutConflictsTest, ConflictsAcrossTheRegistries) {
  struct Case {
    const char* what;
    // The case name in `what` is printed on failure, since all the cases share the same
    // expectations.
    std::optional<Shortcut> recordedTps;  // toggleTps recorded, or left at its default (control + command + P)
    FieldSpec field;
    bool tpsKeepsShortcut;
    std::optional<std::string> fieldAfter;  // the stored text afterwards
  };
  // In the third case the field's chord dc|50 differs from its shipped dc|4E, so it is the user's
  // choice and the default of toggleTps yields. In the second case both are dc|50, so the field
  // yields instead. In the fourth case c|4E is in effect, but the stored dc|4E is enough to
  // collide with the recorded control + command + N.
  const Case cases[] = {
      {"a recording wins over a composing field holding its chord", Shortcut{kKeyN, kCtrlCmd},
       {"composingShortcut.nextCandidate", "dc|4E", std::nullopt, std::nullopt}, true, ""},
      {"a default wins over the field's shipped chord", std::nullopt,
       {"composingShortcut.nextCandidate", "dc|50", "dc|50", std::nullopt}, true, ""},
      {"a default gives way to the user's own composing chord", std::nullopt,
       {"composingShortcut.nextCandidate", "dc|50", "dc|4E", "dc|50"}, false, std::nullopt},
      {"a stored chord counts though another is in effect", Shortcut{kKeyN, kCtrlCmd},
       {"composingShortcut.nextCandidate", "c|4E", std::nullopt, "dc|4E"}, true, ""},
      {"no field holds the chord", std::nullopt,
       {"composingShortcut.nextCandidate", "c|20", "c|20", std::nullopt}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    // The cases share one fixture, so what the last one left must go first: a written field text,
    // and a toggleTps that was recorded or cleared. The reset brings the default back.
    preferences.remove("composingShortcut.nextCandidate");
    registry.reset("toggleTps");
    if (c.recordedTps) registry.setShortcut("toggleTps", *c.recordedTps);
    // Read before the start-up pass, so that keeping a shortcut means keeping the same one and not
    // merely having one.
    const auto before = shortcut(ShortcutAction::toggleTps);
    startUp(table({c.field}));
    EXPECT_EQ(shortcut(ShortcutAction::toggleTps).has_value(), c.tpsKeepsShortcut) << c.what;
    if (c.tpsKeepsShortcut) {
      EXPECT_EQ(shortcut(ShortcutAction::toggleTps), before) << c.what;
    }
    // In the third case nullopt is expected because the table's stored chord exists only in the
    // reply; the preferences never held it and must not be written.
    EXPECT_EQ(storedText("composingShortcut.nextCandidate"), c.fieldAfter) << c.what;
  }
}

TEST_F(ShortcutConflictsTest, AFailedTranslationTakesPartInNoRule) {
  // Replaces the fixture's answer, so every translation now fails. With a working core the bare X
  // would be cleared and the field's dc|50 would collide with the default of toggleTps; without
  // chords to compare, nothing may be changed.
  core.override_answer = [](const ds::DesktopRequest&) -> std::optional<ds::DesktopResponse> {
    ds::DesktopResponse failed;
    failed.set_error(palvo::engine::FAIL_INTERNAL);
    return failed;
  };
  registry.setShortcut("showTelexGuide", Shortcut{kKeyX, 0});
  startUp(table({{"composingShortcut.nextCandidate", "dc|50", "dc|50", std::nullopt}}));
  EXPECT_EQ(shortcut(ShortcutAction::showTelexGuide), (Shortcut{kKeyX, 0}));
  EXPECT_EQ(shortcut(ShortcutAction::toggleTps), defaultShortcut(ShortcutAction::toggleTps));
  EXPECT_EQ(storedText("composingShortcut.nextCandidate"), std::nullopt);
}

TEST_F(ShortcutConflictsTest, ResolveAfterARecording) {
  conflicts.resolve(ShortcutAction::toggleRomanization);  // default: nobody else holds it
  registry.setShortcut("toggleRomanization", std::nullopt);
  conflicts.resolve(ShortcutAction::toggleRomanization);  // no shortcut: nothing changes
  EXPECT_EQ(shortcut(ShortcutAction::toggleTps), defaultShortcut(ShortcutAction::toggleTps));
  // The registry is written before resolve is called, because resolve gets only the action and has
  // to find its new shortcut there.
  registry.setShortcut("showTpsKeyboard", Shortcut{kKeyP, kCtrlCmd});
  conflicts.resolve(ShortcutAction::showTpsKeyboard);
  EXPECT_EQ(shortcut(ShortcutAction::toggleTps), std::nullopt);
  EXPECT_EQ(shortcut(ShortcutAction::showTpsKeyboard), (Shortcut{kKeyP, kCtrlCmd}));
}

TEST_F(ShortcutConflictsTest, RecordingRefusesKeysThatTypeTextOnTheirOwn) {
  struct Case {
    Shortcut shortcut;
    bool accepted;
  };
  const Case cases[] = {
      {{kKeyA, 0}, false},         {{kKeyA, m::shift}, false},   {{kKey1, 0}, false},
      {{82, 0}, false},            {{kSpace, 0}, false},         {{kReturn, 0}, false},
      {{76, 0}, false},            {{kKeyA, m::control}, true},  {{kSpace, m::option}, true},
      {{kBacktick, 0}, true},      {{kF5, 0}, true},             {{kReturn, m::command}, true},
  };
  for (const Case& c : cases) {
    // An accepted recording from the case before would otherwise remain, and a refusal has to
    // leave the default in place.
    registry.reset("toggleTranslateSwapped");
    EXPECT_EQ(conflicts.record(ShortcutAction::toggleTranslateSwapped, c.shortcut, nullptr, preferences), c.accepted)
        << c.shortcut.keyCode << " " << c.shortcut.modifiers;
    EXPECT_EQ(shortcut(ShortcutAction::toggleTranslateSwapped),
              c.accepted ? c.shortcut : defaultShortcut(ShortcutAction::toggleTranslateSwapped));
  }
}

TEST_F(ShortcutConflictsTest, RecordingClearsOtherHoldersAndComposingFields) {
  const auto composing = ComposingShortcuts::from(table({{"composingShortcut.nextCandidate", "dc|50", "dc|50", std::nullopt}}));
  ASSERT_TRUE(composing);
  // One call clears both kinds of holder: the default of toggleTps and the composing field, even
  // though dc|50 is that field's shipped chord. A start-up pass is not needed.
  EXPECT_TRUE(conflicts.record(ShortcutAction::cycleCandidateDisplayMode, Shortcut{kKeyP, kCtrlCmd}, &*composing, preferences));
  EXPECT_EQ(shortcut(ShortcutAction::toggleTps), std::nullopt);
  EXPECT_EQ(storedText("composingShortcut.nextCandidate"), "");
  // Looks the chord up from the other side: after the recording just one global action may still
  // hold dc|50.
  const auto holding = conflicts.globalActionsHolding(ComposingKeyChord{"dc|50", ""});
  EXPECT_EQ(holding, std::vector{ShortcutAction::cycleCandidateDisplayMode});
}

TEST(ComposingShortcutsTable, AnEntryWithAnUnknownLabelOrNoFieldsGivesNoTable) {
  EXPECT_TRUE(ComposingShortcuts::from(table({{"k", "c|20", std::nullopt, std::nullopt}})));
  // The field is the same as in the accepted table above, so the label alone makes the difference.
  EXPECT_FALSE(ComposingShortcuts::from(table({{"k", "c|20", std::nullopt, std::nullopt}}, "i18n_no_such_key")));
  EXPECT_FALSE(ComposingShortcuts::from(table({})));
}

TEST(ComposingShortcutsTable, FieldsHoldingAChordLeaveTheExcludedOneOut) {
  const auto composing = ComposingShortcuts::from(table({{"first", "c|20", std::nullopt, std::nullopt},
                                                         {"second", "o|20", std::nullopt, "c|20"},
                                                         {"third", "s|20", std::nullopt, std::nullopt}}));
  ASSERT_TRUE(composing);
  // The first field has c|20 in effect and the second only has it stored; both count. The third
  // has neither.
  const ComposingKeyChord chord{"c|20", ""};
  std::vector<std::string> keys;
  for (const auto& field : composing->fieldsHolding(chord)) keys.push_back(field.settingsKey);
  EXPECT_EQ(keys, (std::vector<std::string>{"first", "second"}));
  // This is a copy, so the field to leave out has to be recognised by its contents and not by its
  // address.
  const auto excluded = composing->rows[0].fields[0];
  keys.clear();
  for (const auto& field : composing->fieldsHolding(chord, &excluded)) keys.push_back(field.settingsKey);
  EXPECT_EQ(keys, (std::vector<std::string>{"second"}));
}

class HotkeysTest : public ShortcutConflictsTest {
 protected:
  struct Target : ShortcutActionTarget {
    void performShortcutAction(ShortcutAction action) override { performed.push_back(action); }
    std::vector<ShortcutAction> performed;
  };
  platform::KeyEvent event(platform::KeyEvent::Type type, std::uint16_t code, std::uint64_t modifiers) {
    platform::KeyEvent e;
    e.type = type;
    e.keyCode = code;
    e.modifiers = modifiers;
    return e;
  }
  // Claiming comes first, and arming uses the same token: the shortcuts belong to the session that
  // owns input.
  void arm() {
    coordinator.claim(ComposingSessionToken{7});
    coordinator.armShortcuts(target, ComposingSessionToken{7});
  }

  ComposingSessionCoordinator coordinator;
  std::shared_ptr<Target> target = std::make_shared<Target>();
  int settingsShown = 0;
  // Declared after the coordinator and the counter, which the registration uses. Held as a member
  // so that the handlers stay with the fixture through each test.
  std::vector<platform::Observation> handlers =
      ShortcutHotkeys::registerHandlers(registry, coordinator, [this] { ++settingsShown; });
  GlobalShortcutKeyRoad road{registry};
};

TEST_F(HotkeysTest, TakenOnlyWhileArmedAndRunOnKeyUp) {
  // Set before arming, since this callback is what enables the registry names when the session
  // arms its shortcuts and disables them when it loses input.
  coordinator.shortcutAvailabilityDidChange = [this](bool on) { registry.setEnabled(ShortcutHotkeys::allNames(), on); };
  using Type = platform::KeyEvent::Type;
  EXPECT_FALSE(road.take(event(Type::keyDown, kKeyP, kCtrlCmd | m::capsLock)));
  arm();
  // Caps Lock is left out of the comparison, so this matches the default control + command + P.
  EXPECT_TRUE(road.take(event(Type::keyDown, kKeyP, kCtrlCmd | m::capsLock)));
  EXPECT_TRUE(road.take(event(Type::keyDown, kKeyP, kCtrlCmd)));  // a repeat
  EXPECT_TRUE(target->performed.empty());
  // The release is matched by key code alone. The two key-downs before it ran nothing, and
  // together with this release they count as one press.
  EXPECT_TRUE(road.take(event(Type::keyUp, kKeyP, 0)));  // the modifiers may be let go first
  EXPECT_EQ(target->performed, std::vector{ShortcutAction::toggleTps});
  // Other keys pass, and so does the bare backtick with Shift.
  EXPECT_FALSE(road.take(event(Type::keyDown, kKeyA, 0)));
  // Shift does count, unlike Caps Lock: the shortcut is the backtick without modifiers.
  EXPECT_FALSE(road.take(event(Type::keyDown, kBacktick, m::shift)));
  EXPECT_TRUE(road.take(event(Type::keyDown, kBacktick, 0)));
  EXPECT_TRUE(road.take(event(Type::keyUp, kBacktick, 0)));
  EXPECT_EQ(target->performed.back(), ShortcutAction::toggleTranslateSwapped);
  // The symbol picker's chord is no hot key.
  EXPECT_FALSE(road.take(event(Type::keyDown, kComma, kCtrlCmd)));
  // Another owner disarms them.
  coordinator.claim(ComposingSessionToken{8});
  // The new claim is enough to switch the hot keys off, although the new owner has not armed
  // anything.
  EXPECT_FALSE(road.take(event(Type::keyDown, kKeyP, kCtrlCmd)));
}

TEST_F(HotkeysTest, OpenLastSettingsPaneShowsTheSettingsAfterTheAction) {
  coordinator.shortcutAvailabilityDidChange = [this](bool on) { registry.setEnabled(ShortcutHotkeys::allNames(), on); };
  arm();
  using Type = platform::KeyEvent::Type;
  // No shortcut is recorded here, so the chord is the default that declareShortcuts gave this
  // action.
  EXPECT_TRUE(road.take(event(Type::keyDown, 1, kCtrlCmd)));
  EXPECT_TRUE(road.take(event(Type::keyUp, 1, kCtrlCmd)));
  // The target gets the action as for the other shortcuts, and the settings callback runs in
  // addition to it, once.
  EXPECT_EQ(target->performed, std::vector{ShortcutAction::openLastSettingsPane});
  EXPECT_EQ(settingsShown, 1);
}

}  // namespace
}  // namespace palvo::shell
