// The composing-shortcut table the shortcuts pane and the shell's conflict rules read: for each composing action
// the chord in force, the shipped one and the stored one, per slot, and the fixed keys beside them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/core/keys/chord.h"
#include "desktop/core/settings_document.h"

namespace palvo_desktop_core::keys::shortcut_table {

struct ComposingShortcutField {
  std::string settings_key;
  std::optional<ComposingKeyChord> chord;          // bound in the bindings of the same document
  std::optional<ComposingKeyChord> shipped_chord;
  std::optional<ComposingKeyChord> stored_chord;   // only a stored text that reads as a valid chord
};

struct ComposingShortcut {
  std::string name;
  std::string label_key;
  std::uint32_t group;
  std::vector<ComposingShortcutField> fields;
  std::string fixed_keys;  // commitAlternateScript only: shift with the slot keys, except under tpsDigits
};

struct ComposingShortcutTable {
  std::vector<ComposingShortcut> actions;  // all seven, in action order
  std::string slot_keys;
  std::string navigation_keys;
  std::string caret_chords;
};

inline constexpr std::string_view kNavigationKeys = "←  →  ↑  ↓  ⇞  ⇟";

ComposingShortcutTable composing_shortcut_table(const SettingsDocument& document);

}  // namespace palvo_desktop_core::keys::shortcut_table
