// The core's rule for changing the input mode, asked over the shell protocol: the settings store stores what it
// answers.
#pragma once

#include <optional>
#include <string>

#include "shell/app/desktop_core_bridge.h"
#include "shell/settings/settings_store.h"

namespace palvo::shell::settings {

// Sends the switch with the stored texts (an absent text goes as the empty text) and reads the answer: the new
// mode must be "tl", "poj" or "tps", and a last romanisation mode, when present, "tl" or "poj"; anything else, or
// no answer, gives nothing.
std::optional<InputModeSwitchAnswer> switchInputModeInCore(
    InputModeSwitch change, const std::optional<std::string>& input_mode,
    const std::optional<std::string>& last_romanization_mode,
    const DesktopCoreBridge::Transport& transport = DesktopCoreBridge::send);

// The switcher the settings store is given in the running program.
InputModeSwitcher coreInputModeSwitcher(DesktopCoreBridge::Transport transport = DesktopCoreBridge::send);

}  // namespace palvo::shell::settings
