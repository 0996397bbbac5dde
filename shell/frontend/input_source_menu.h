// The menu under the input-source indicator: the two input-mode switches, the candidate display cycle and the
// on-screen phonetic keyboard (acting as their global shortcuts do, in the controller that owns input), then the
// settings, update-check and about commands; labels in the display language, the user's recorded global
// shortcuts shown beside them. On IBus the menu becomes the engine's properties.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/controller/session_coordinator.h"
#include "shell/platform/menu.h"
#include "shell/platform/shortcut_registry.h"
#include "shell/settings/settings_store.h"
#include "shell/strings/display_language_store.h"

namespace palvo::shell {

struct InputSourceMenuRow {
  std::string label;
  std::string keyEquivalent;  // may be empty
  std::uint64_t modifiers = 0;
  std::function<void()> action;
};

// Groups without rows are dropped; a separator stands between the groups that remain.
platform::Menu renderInputSourceMenu(const std::vector<std::vector<InputSourceMenuRow>>& groups);

class ControllerMenu {
 public:
  struct Commands {
    // Shows the settings window, on `pane` when given (the pane is stored first), else on the one selected last.
    std::function<void(std::optional<settings::SettingsPane> pane)> openSettings;
    std::function<void()> checkForUpdates;  // the manual check
  };

  ControllerMenu(strings::DisplayLanguageStore& language, platform::ShortcutRegistry& shortcuts,
                 ComposingSessionCoordinator& coordinator, Commands commands)
      : language_(language), shortcuts_(shortcuts), coordinator_(coordinator), commands_(std::move(commands)) {}

  // Built anew in the current display language.
  platform::Menu menu();
  // The road of a global hot key and of the menu's mode items alike.
  void performGlobalShortcut(ShortcutAction action);

 private:
  strings::DisplayLanguageStore& language_;
  platform::ShortcutRegistry& shortcuts_;
  ComposingSessionCoordinator& coordinator_;
  Commands commands_;
};

}  // namespace palvo::shell
