// The settings window's services as the running program fills them in: the core answers the recorder's
// presses, the composing-shortcut table and the input-mode switch; the desktop beeps, opens links and chooses
// font files. The program adds the font objects, the update service and the user-data pages' factories.
#pragma once

#include "shell/platform/desktop_services.h"
#include "shell/settings/qt/settings_window.h"

namespace palvo::shell::settings::qt {

SettingsWindowServices programServices(platform::PreferenceStore& preferences, strings::DisplayLanguageStore& language,
                                       platform::ShortcutRegistry& registry, ShortcutConflicts& conflicts,
                                       GlobalShortcutGate& gate, platform::DesktopServices& desktop);

}  // namespace palvo::shell::settings::qt
