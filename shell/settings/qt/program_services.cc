/*
 * Copies the caller's stores, the core's switcher and the installed version into one services
 * value; whatever is not assigned here keeps its default.
 */
#include "shell/settings/qt/program_services.h"

#include "shell/app/bundle.h"
#include "shell/settings/input_mode_switch.h"

namespace palvo::shell::settings::qt {

SettingsWindowServices programServices(platform::PreferenceStore& preferences, strings::DisplayLanguageStore& language,
                                       platform::ShortcutRegistry& registry, ShortcutConflicts& conflicts,
                                       GlobalShortcutGate& gate, platform::DesktopServices& desktop) {
  SettingsWindowServices services{preferences, language, coreInputModeSwitcher(), systemLinkOpener(),
                                  AppVersion::installed()};
  // Only addresses are stored from here on, so the registry, the conflicts and the gate must
  // outlive the returned services.
  services.shortcutRegistry = &registry;
  services.shortcutConflicts = &conflicts;
  services.composingShortcuts = [](const platform::PreferenceStore& store) { return composingShortcuts(store); };
  services.recorders = {[](const platform::KeyEvent& event) { return KeyRules().press(snapshotOf(event)); }, &gate,
                        [&desktop] { desktop.beep(); }};
  // The desktop and the language store are captured by reference. The title is looked up at each
  // call, so it follows a language change made after start.
  services.chooseFontFile = [&desktop, &language] {
    const auto title = language.resolver().text(strings::StringKey::desktopCustomFontAdd);
    return desktop.chooseFileToOpen({std::string(title), {"ttf", "otf", "ttc"}, std::nullopt});
  };
  return services;
}

}  // namespace palvo::shell::settings::qt
