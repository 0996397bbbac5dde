// The settings the core accepts from the shell: 49 names, each with its kind and default, in the fixed order
// of the configure reply. Nothing outside this list is ever installed as the document in force.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/core/settings_key.h"

namespace palvo_desktop_core::settings::key_path {

class KeyPathSetting {
 public:
  struct Text {
    std::string name;
    std::optional<std::string> default_value;  // none for the chord settings
  };
  struct Switch {
    SettingsKey key;
  };
  enum class Kind { Switch, Text };

  KeyPathSetting(Text text) : value_(std::move(text)) {}
  KeyPathSetting(Switch value) : value_(value) {}

  std::string_view name() const;
  Kind kind() const { return std::holds_alternative<Switch>(value_) ? Kind::Switch : Kind::Text; }
  const Text* text() const { return std::get_if<Text>(&value_); }
  const Switch* switch_setting() const { return std::get_if<Switch>(&value_); }

 private:
  std::variant<Text, Switch> value_;
};

// The chord settings of the seven composing actions, in action order; only the last three have a second chord.
inline constexpr std::array<std::string_view, 10> kComposingChordSettings{
    "composingShortcut.nextCandidate",
    "composingShortcut.previousCandidate",
    "composingShortcut.pageForward",
    "composingShortcut.pageBackward",
    "composingShortcut.confirmHighlighted",
    "composingShortcut.confirmHighlighted.second",
    "composingShortcut.commitLiteral",
    "composingShortcut.commitLiteral.second",
    "composingShortcut.commitAlternateScript",
    "composingShortcut.commitAlternateScript.second",
};

// Builds the list afresh.
std::vector<KeyPathSetting> key_path_settings();

// The process-wide list, built once on first use (concurrent first users wait for the one build).
const std::vector<KeyPathSetting>& whitelist();

// The entry of that name, compared exactly; null when the core does not accept it.
const KeyPathSetting* find_setting(std::string_view name);

}  // namespace palvo_desktop_core::settings::key_path

namespace palvo_desktop_core {
using settings::key_path::KeyPathSetting;
}
