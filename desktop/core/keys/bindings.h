// The composing key bindings: the chord of each action slot under the user's settings, rebuilt from the
// settings document whenever needed, and the settings the key decision reads besides the chords.
#pragma once

#include <map>
#include <optional>

#include "desktop/core/keys/action.h"
#include "desktop/core/keys/chord.h"
#include "desktop/core/keys/key_event.h"
#include "desktop/core/keys/slot_key_set.h"
#include "desktop/core/settings_document.h"

namespace palvo_desktop_core::keys::bindings {

using action::ChordSlot;
using action::ComposingAction;

// What the document holds for one slot.
struct StoredChord {
  enum class State { NothingStored, EmptyOrInvalid, Chord };
  State state = State::NothingStored;
  std::optional<ComposingKeyChord> chord;  // for State::Chord
};

StoredChord stored_composing_chord(const SettingsDocument& document, ChordSlot slot);

using SlotChords = std::map<ChordSlot, ComposingKeyChord>;

// Leaves each chord with one slot: the later holder wins, slots at their default walked before customised ones.
void remove_duplicates(SlotChords& chords);

struct ComposingKeyBindings {
  SlotChords chords;  // unbound slots are absent; no two slots hold equal chords
  InputMode input_mode = InputMode::Tl;
  bool telex = false;
  bool candidate_window_enabled = true;
  bool f_hyphen = false;

  static ComposingKeyBindings from_document(const SettingsDocument& document);

  std::optional<ComposingAction> action_for(const KeyEventSnapshot& event) const;
  const ComposingKeyChord* chord_for(ChordSlot slot) const;
  // tpsDigits in phonetic-symbol input, digits under Telex, bareKeysWithoutF with the f-hyphen switch, else bareKeys.
  CandidateSlotKeySet slot_key_set() const;
};

}  // namespace palvo_desktop_core::keys::bindings

namespace palvo_desktop_core {
using keys::bindings::ComposingKeyBindings;
}
