/*
 * Checks how a settings document becomes key bindings and how those bindings answer key events.
 * The helpers turn name and text pairs into a document and flatten the bound chords into a map of
 * display texts, so a case can compare the full set of bindings at once. Expected maps are written
 * as differences from the shipped set. Separate tests cover the state of a single stored chord,
 * the settings beside the chords, and event matching.
 */
#include "desktop/core/keys/bindings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "desktop/core/keys/tests/key_event_fixture.h"

namespace palvo_desktop_core::keys::bindings {
namespace {

using namespace test_keys;
using action::ChordField;
using enum action::ComposingAction;
using Stored = std::vector<std::pair<std::string, std::string>>;
// Slot settings key to the bound chord's display; unbound slots are left out.
using Bound = std::map<std::string, std::string>;

// Texts go in raw, so malformed chords reach the reading code just as valid ones do.
SettingsDocument document(const Stored& stored) {
  SettingsDocument doc;
  for (const auto& [name, text] : stored) doc.set_raw(name, text);
  return doc;
}

// Comparing the whole map also catches a slot that is bound when it should not be.
Bound bound(const ComposingKeyBindings& bindings) {
  Bound out;
  for (const auto& [slot, chord] : bindings.chords) out[action::settings_key_name(slot)] = chord.display();
  return out;
}

// The expected result when nothing is stored. Slots missing here, such as both of
// commitAlternateScript, ship unbound.
const Bound kShipped = {
    {"composingShortcut.nextCandidate", "⇥"},          {"composingShortcut.previousCandidate", "⇧⇥"},
    {"composingShortcut.pageForward", "]"},            {"composingShortcut.pageBackward", "["},
    {"composingShortcut.confirmHighlighted", "↩"},     {"composingShortcut.confirmHighlighted.second", "Space"},
    {"composingShortcut.commitLiteral", "⇧↩"},
};

// Removals come first, so a name given in both arguments ends up bound to the changed display.
Bound shipped_with(const Bound& changes, const std::vector<std::string>& removed = {}) {
  Bound out = kShipped;
  for (const auto& name : removed) out.erase(name);
  for (const auto& [name, display] : changes) out[name] = display;
  return out;
}

TEST(ComposingKeyBindings, ChordsFromStoredSettings) {
  struct Case {
    std::string what;
    Stored stored;
    Bound bound;
  };
  // In a stored chord the modifier letters stand before the bar and the key's hexadecimal code
  // point after it: "c|6E" displays as ⌃N and "|5D" as "]". When two slots want one chord, a
  // customised slot beats one at its default. In the last case "|005D" equals the shipped "]" of
  // pageForward, so that slot counts as default and loses the chord to commitAlternateScript.
  const Case cases[] = {
      {"nothing stored", {}, kShipped},
      {"an emptied slot stays unbound",
       {{"composingShortcut.confirmHighlighted.second", ""}},
       shipped_with({}, {"composingShortcut.confirmHighlighted.second"})},
      {"both confirm slots emptied: return comes back by the fallback",
       {{"composingShortcut.confirmHighlighted", ""}, {"composingShortcut.confirmHighlighted.second", ""}},
       shipped_with({}, {"composingShortcut.confirmHighlighted.second"})},
      {"return given to the other script: confirm keeps nothing",
       {{"composingShortcut.confirmHighlighted", ""},
        {"composingShortcut.confirmHighlighted.second", ""},
        {"composingShortcut.commitAlternateScript", "|D"}},
       shipped_with({{"composingShortcut.commitAlternateScript", "↩"}},
                    {"composingShortcut.confirmHighlighted", "composingShortcut.confirmHighlighted.second"})},
      {"commit-literal emptied: shift-return comes back",
       {{"composingShortcut.commitLiteral", ""}},
       kShipped},
      {"a refused or unreadable stored chord leaves its slot unbound",
       {{"composingShortcut.pageForward", "|61"}, {"composingShortcut.pageBackward", "nonsense"}},
       shipped_with({}, {"composingShortcut.pageForward", "composingShortcut.pageBackward"})},
      {"a customised slot takes the chord from a slot at its default",
       {{"composingShortcut.nextCandidate", "|5D"}},
       shipped_with({{"composingShortcut.nextCandidate", "]"}}, {"composingShortcut.pageForward"})},
      {"space bound to the other script leaves confirm with return only",
       {{"composingShortcut.commitAlternateScript.second", "|20"}},
       shipped_with({{"composingShortcut.commitAlternateScript.second", "Space"}},
                    {"composingShortcut.confirmHighlighted.second"})},
      {"two customised slots: the later one keeps the chord",
       {{"composingShortcut.pageForward", "c|6E"}, {"composingShortcut.commitLiteral.second", "c|6E"}},
       shipped_with({{"composingShortcut.commitLiteral.second", "⌃N"}}, {"composingShortcut.pageForward"})},
      {"a shipped chord stored again is still at its default",
       {{"composingShortcut.pageForward", "|005D"}, {"composingShortcut.commitAlternateScript", "|5D"}},
       shipped_with({{"composingShortcut.commitAlternateScript", "]"}}, {"composingShortcut.pageForward"})},
  };
  for (const Case& c : cases) {
    // The case text is printed on failure, since the maps alone do not tell which rule broke.
    EXPECT_EQ(bound(ComposingKeyBindings::from_document(document(c.stored))), c.bound) << c.what;
  }
  // A stored value that is not a text reads as nothing stored.
  SettingsDocument boolean;
  boolean.set_raw("composingShortcut.nextCandidate", true);
  // Tab therefore stays bound to nextCandidate, whereas an empty text would have unbound it.
  EXPECT_EQ(bound(ComposingKeyBindings::from_document(boolean)), kShipped);
}

TEST(ComposingKeyBindings, StoredChordStates) {
  using State = StoredChord::State;
  // This slot ships with Space, which shows that the function reports what is stored and not the
  // default.
  const action::ChordSlot slot{confirmHighlighted, ChordField::Second};
  EXPECT_EQ(stored_composing_chord(document({}), slot).state, State::NothingStored);
  // An emptied slot and a refused chord share one state. The "|61" below is a plain "a", which is
  // not accepted as a chord.
  EXPECT_EQ(stored_composing_chord(document({{"composingShortcut.confirmHighlighted.second", ""}}), slot).state,
            State::EmptyOrInvalid);
  EXPECT_EQ(stored_composing_chord(document({{"composingShortcut.confirmHighlighted.second", "|61"}}), slot).state,
            State::EmptyOrInvalid);
  const StoredChord stored =
      stored_composing_chord(document({{"composingShortcut.confirmHighlighted.second", "co|0063"}}), slot);
  // A fatal check, because the next line dereferences the chord.
  ASSERT_EQ(stored.state, State::Chord);
  // The raw value is normalised: the leading zeros of "0063" are gone.
  EXPECT_EQ(stored.chord->raw_value(), "co|63");
}

TEST(ComposingKeyBindings, SettingsBesideTheChords) {
  // An empty document gives the defaults that the later steps depart from.
  const auto plain = ComposingKeyBindings::from_document(document({}));
  EXPECT_EQ(plain.input_mode, InputMode::Tl);
  EXPECT_FALSE(plain.telex);
  EXPECT_TRUE(plain.candidate_window_enabled);
  EXPECT_FALSE(plain.f_hyphen);
  EXPECT_EQ(plain.slot_key_set(), CandidateSlotKeySet::bareKeys);

  // The scheme name is matched by exact case, so "Telex" leaves telex off.
  EXPECT_TRUE(ComposingKeyBindings::from_document(document({{"toneInputScheme", "telex"}})).telex);
  EXPECT_FALSE(ComposingKeyBindings::from_document(document({{"toneInputScheme", "Telex"}})).telex);

  // One document gathers settings step by step, which shows their precedence: telex gives digits
  // although the f-hyphen is still on, and tps input then gives tpsDigits although telex is still
  // on.
  SettingsDocument doc;
  doc.set_raw("fHyphenEnabled", true);
  doc.set_raw("candidateWindowEnabled", false);
  auto b = ComposingKeyBindings::from_document(doc);
  EXPECT_FALSE(b.candidate_window_enabled);
  EXPECT_EQ(b.slot_key_set(), CandidateSlotKeySet::bareKeysWithoutF);
  doc.set_raw("toneInputScheme", std::string("telex"));
  EXPECT_EQ(ComposingKeyBindings::from_document(doc).slot_key_set(), CandidateSlotKeySet::digits);
  doc.set_raw("inputMode", std::string("tps"));
  EXPECT_EQ(ComposingKeyBindings::from_document(doc).slot_key_set(), CandidateSlotKeySet::tpsDigits);
}

// Matching needs the same key text and exactly the same modifiers, apart from the spellings of one
// key that the cases list.
TEST(ComposingKeyBindings, ActionForAKeyEvent) {
  using Action = std::optional<action::ComposingAction>;
  const auto shipped = ComposingKeyBindings::from_document(document({}));
  struct Case {
    Event event;
    Action action;
  };
  // Shift-tab is tried both as "\x19" and as a shifted tab, and keypad Enter has to act as return
  // does.
  const Case cases[] = {
      {key("\t"), nextCandidate},
      {key("\x19").shift(), previousCandidate},  // shift-tab as the platform reports it
      {key("\t").shift(), previousCandidate},
      {key("]"), pageForward},
      {key("["), pageBackward},
      {key("\r"), confirmHighlighted},
      {key(" "), confirmHighlighted},
      {key("\x03"), confirmHighlighted},  // keypad Enter
      {key("\r").shift(), commitLiteral},
      {key("\t").control(), std::nullopt},  // an extra modifier matches nothing
      {key("]").shift(), std::nullopt},
      {key("x").ignoring("\t"), nextCandidate},  // the text ignoring modifiers decides
      {key("a"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(shipped.action_for(c.event), c.action) << c.event.e.characters.value_or("");
  // An event without any text must match nothing rather than fail.
  Event no_text;
  EXPECT_EQ(shipped.action_for(no_text), std::nullopt);

  // C4 is the code point of "Ä", so the stored key is upper case and both cases of the typed
  // letter must find it. Emptying nextCandidate leaves Tab without an action.
  const auto rebound = ComposingKeyBindings::from_document(
      document({{"composingShortcut.commitAlternateScript", "c|C4"}, {"composingShortcut.nextCandidate", ""}}));
  EXPECT_EQ(rebound.action_for(key("ä").control()), commitAlternateScript);  // keys are compared fully lower-cased
  EXPECT_EQ(rebound.action_for(key("Ä").control()), commitAlternateScript);
  EXPECT_EQ(rebound.action_for(key("\t")), std::nullopt);
}

}  // namespace
}  // namespace palvo_desktop_core::keys::bindings
