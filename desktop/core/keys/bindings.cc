/*
 * Turns the settings document into a map from slots to chords and matches key events against it.
 * `from_document` reads each slot, lets `remove_duplicates` settle chords claimed twice, and only
 * then restores the commit actions that were left with nothing. That order matters: the restoring
 * step looks at which chords are still held, and it must not bring back a duplicate. `action_for`
 * relies on the result, where a chord belongs to at most one slot.
 */
#include "desktop/core/keys/bindings.h"

#include <vector>

namespace palvo_desktop_core::keys::bindings {
namespace {

using action::ChordField;

bool at_default(ChordSlot slot, const SlotChords& chords) {
  // A slot without a shipped chord is at its default only while it is unbound.
  const std::optional<ComposingKeyChord> shipped = action::shipped_chord(slot);
  const auto bound = chords.find(slot);
  if (!shipped) return bound == chords.end();
  return bound != chords.end() && bound->second == *shipped;
}

bool holds(const SlotChords& chords, const ComposingKeyChord& chord) {
  for (const auto& [slot, held] : chords) {
    if (held == chord) return true;
  }
  return false;
}

}  // namespace

StoredChord stored_composing_chord(const SettingsDocument& document, ChordSlot slot) {
  const std::optional<std::string_view> text = document.text(action::settings_key_name(slot));
  if (!text) return {};  // absent, or not a text
  const auto read = ComposingKeyChord::translate_raw(*text);
  // Covers both failures: text that does not parse as a chord, and a chord whose key `make`
  // refuses. Unlike an absent setting, this leaves the slot unbound instead of giving it the
  // shipped chord.
  if (!read || !*read) return {StoredChord::State::EmptyOrInvalid, std::nullopt};
  return {StoredChord::State::Chord, **read};
}

void remove_duplicates(SlotChords& chords) {
  // The order is fixed before anything is erased, so removing a chord cannot change which slots
  // count as default.
  std::vector<ChordSlot> order;
  for (const bool defaults : {true, false}) {
    for (const ChordSlot& slot : action::all_fields()) {
      if (at_default(slot, chords) == defaults && chords.contains(slot)) order.push_back(slot);
    }
  }
  std::map<ComposingKeyChord, ChordSlot> holder;
  for (const ChordSlot& slot : order) {
    const ComposingKeyChord& chord = chords.at(slot);
    const auto [found, inserted] = holder.try_emplace(chord, slot);
    if (!inserted) {
      // The earlier holder loses. If the user puts Tab on pageForward, nextCandidate is walked
      // first with its shipped Tab and then loses it to pageForward. Between two customised slots,
      // the later one in slot order wins.
      chords.erase(found->second);
      found->second = slot;
    }
  }
}

ComposingKeyBindings ComposingKeyBindings::from_document(const SettingsDocument& document) {
  ComposingKeyBindings bindings;
  bindings.input_mode = document.choice<InputMode>();
  bindings.telex = document.text(setting_names::kToneInputScheme) == "telex";
  bindings.candidate_window_enabled = document.boolean(settings_keys::kCandidateWindowEnabled);
  bindings.f_hyphen = document.boolean(settings_keys::kFHyphenEnabled);

  for (const ChordSlot& slot : action::all_fields()) {
    const StoredChord stored = stored_composing_chord(document, slot);
    switch (stored.state) {
      case StoredChord::State::Chord: bindings.chords.emplace(slot, *stored.chord); break;
      case StoredChord::State::EmptyOrInvalid: break;
      case StoredChord::State::NothingStored:
        if (auto shipped = action::shipped_chord(slot)) bindings.chords.emplace(slot, std::move(*shipped));
        break;
    }
  }
  remove_duplicates(bindings.chords);

  // The two commit actions keep a chord unless the user gave theirs to another slot.
  for (const ComposingAction commit : {ComposingAction::confirmHighlighted, ComposingAction::commitLiteral}) {
    const ChordSlot primary{commit, ChordField::Primary};
    // Either field is enough to keep the action reachable. If both are unbound, the shipped
    // primary returns, unless another slot holds it: Shift-Return given to pageForward stays
    // there, and commitLiteral may remain without a chord.
    if (bindings.chords.contains(primary) || bindings.chords.contains({commit, ChordField::Second})) continue;
    const ComposingKeyChord shipped = *action::shipped_chord(primary);
    if (!holds(bindings.chords, shipped)) bindings.chords.emplace(primary, shipped);
  }
  return bindings;
}

std::optional<ComposingAction> ComposingKeyBindings::action_for(const KeyEventSnapshot& event) const {
  if (chords.empty()) return std::nullopt;
  const std::optional<std::string>& text = event.key_text();
  if (!text) return std::nullopt;
  const std::string key = ComposingKeyChord::normalized(*text);
  // The map is in slot order, which is action order, then field order.
  for (const auto& [slot, chord] : chords) {
    // Modifiers must match exactly, so Tab does not trigger a Shift-Tab binding or the reverse.
    if (chord.key() == key && chord.shift() == event.shift && chord.control() == event.control &&
        chord.option() == event.option && chord.command() == event.command) {
      return slot.action;
    }
  }
  return std::nullopt;
}

const ComposingKeyChord* ComposingKeyBindings::chord_for(ChordSlot slot) const {
  const auto found = chords.find(slot);
  return found == chords.end() ? nullptr : &found->second;
}

CandidateSlotKeySet ComposingKeyBindings::slot_key_set() const {
  // Input mode is tested first, so a stored Telex scheme has no effect on slot keys in
  // phonetic-symbol input.
  if (input_mode == InputMode::Tps) return CandidateSlotKeySet::tpsDigits;
  if (telex) return CandidateSlotKeySet::digits;
  if (f_hyphen) return CandidateSlotKeySet::bareKeysWithoutF;
  return CandidateSlotKeySet::bareKeys;
}

}  // namespace palvo_desktop_core::keys::bindings
