// The fixed texts that explain the composing keys that cannot be rebound.
#pragma once

#include <string>

#include "desktop/core/keys/slot_key_set.h"

namespace palvo_desktop_core::keys::shortcut_labels {

// The labels of slots 0 to 8 run together: "qwdfzxvy;", "qwdzxvy;", "123456789".
std::string slot_keys_run(CandidateSlotKeySet set);
// "1–9, Num 1–9" for tpsDigits, else the run shown as a chord without modifiers.
std::string slot_keys_label(CandidateSlotKeySet set);
// "⌥←  ⌥→  ⌥↑  ⌥↓  ↖  ↘"
std::string caret_chords_label();

}  // namespace palvo_desktop_core::keys::shortcut_labels
