/*
 * Builds the display texts by passing key runs and arrows through the chord formatter, so fixed
 * keys look like rebindable ones.
 */
#include "desktop/core/keys/shortcut_labels.h"

#include "desktop/core/keys/chord.h"

namespace palvo_desktop_core::keys::shortcut_labels {

std::string slot_keys_run(CandidateSlotKeySet set) {
  std::string run;
  // A slot without a key adds an empty string, so nine slots of bareKeysWithoutF give the eight
  // characters "qwdzxvy;".
  for (std::uint8_t slot = 0; slot < slot_key_set::kSlotCount; ++slot) run += slot_key_set::label_for_slot(set, slot);
  return run;
}

std::string slot_keys_label(CandidateSlotKeySet set) {
  // Both digit rows pick slots in phonetic-symbol input.
  if (set == CandidateSlotKeySet::tpsDigits) return "1–9, Num 1–9";
  return ComposingKeyChord::display_of(slot_keys_run(set), false, false, false, false);
}

std::string caret_chords_label() {
  std::string label;
  for (const std::string_view arrow : {"←", "→", "↑", "↓"}) {
    label += ComposingKeyChord::make(arrow, false, false, true, false)->display();
    label += "  ";
  }
  // The loop ends with two spaces, so the corner arrows need no separator here.
  return label + "↖  ↘";
}

}  // namespace palvo_desktop_core::keys::shortcut_labels
