/*
 * Builds the input source menu from scratch on each call, so labels and key equivalents follow the
 * current language and recorded shortcuts. ControllerMenu::menu collects rows in groups and
 * renderInputSourceMenu flattens them into one item list. The row actions capture the
 * ControllerMenu itself, which must therefore outlive any menu it returned.
 */
#include "shell/frontend/input_source_menu.h"

#include "shell/frontend/global_shortcuts.h"
#include "shell/strings/string_key.h"

namespace palvo::shell {

platform::Menu renderInputSourceMenu(const std::vector<std::vector<InputSourceMenuRow>>& groups) {
  platform::Menu menu;
  bool first = true;
  for (const auto& group : groups) {
    // Empty groups are skipped before the separator is added, so none appears at the top, at the
    // end or twice in a row.
    if (group.empty()) continue;
    if (!first) menu.items.push_back(platform::MenuItem::separator());
    first = false;
    for (const auto& row : group) {
      platform::MenuItem item;
      item.label = row.label;
      item.keyEquivalent = row.keyEquivalent;
      item.modifiers = row.modifiers;
      item.action = row.action;
      menu.items.push_back(std::move(item));
    }
  }
  return menu;
}

platform::Menu ControllerMenu::menu() {
  // Comes before any label is looked up, since every row takes its text from the resolver.
  language_.refresh();
  auto text = [this](std::string_view key) {
    const auto stringKey = strings::stringKey(key);
    // An unknown key is shown as it stands rather than leaving a blank label.
    return stringKey ? std::string(language_.resolver().text(*stringKey)) : std::string(key);
  };
  auto row = [&](std::string_view key, std::optional<ShortcutAction> shortcut, std::function<void()> action) {
    InputSourceMenuRow r{text(key), {}, 0, std::move(action)};
    if (shortcut) {
      // A shortcut with none of the chord modifiers is left off the row, which then shows no key
      // equivalent.
      if (const auto recorded = shortcuts_.shortcut(registryName(*shortcut));
          recorded && (recorded->modifiers & platform::modifier::chordMask) != 0) {
        r.keyEquivalent = recorded->menuKeyEquivalent().value_or("");
        r.modifiers = recorded->modifiers;
      }
    }
    return r;
  };
  auto global = [this](ShortcutAction action) { return [this, action] { performGlobalShortcut(action); }; };
  const std::vector<std::vector<InputSourceMenuRow>> groups = {
      {row("i18n_desktop_shortcutToggleRomanization", ShortcutAction::toggleRomanization,
           global(ShortcutAction::toggleRomanization)),
       row("i18n_desktop_shortcutToggleTps", ShortcutAction::toggleTps, global(ShortcutAction::toggleTps)),
       row("i18n_desktop_shortcutCycleCandidateDisplayMode", ShortcutAction::cycleCandidateDisplayMode,
           global(ShortcutAction::cycleCandidateDisplayMode)),
       row("i18n_desktop_shortcutShowTpsKeyboard", ShortcutAction::showTpsKeyboard,
           global(ShortcutAction::showTpsKeyboard))},
      {row("i18n_desktop_menuSettings", ShortcutAction::openLastSettingsPane,
           [this] { commands_.openSettings(std::nullopt); })},
      {row("i18n_desktop_updateCheckNow", std::nullopt,
           [this] {
             commands_.openSettings(settings::SettingsPane::general);
             // The general pane is opened first, and the check is skipped when no command is set.
             if (commands_.checkForUpdates) commands_.checkForUpdates();
           }),
       row("i18n_home_aboutKeyboard", std::nullopt, [this] { commands_.openSettings(settings::SettingsPane::about); })},
  };
  return renderInputSourceMenu(groups);
}

// Keeps the order of the key-up handlers in ShortcutHotkeys::registerHandlers: the coordinator
// acts first, then the settings open. The symbol picker is ignored here, just as it gets no
// handler there.
void ControllerMenu::performGlobalShortcut(ShortcutAction action) {
  if (action == ShortcutAction::showSymbolPicker) return;
  coordinator_.performShortcutAction(action);
  if (action == ShortcutAction::openLastSettingsPane) commands_.openSettings(std::nullopt);
}

}  // namespace palvo::shell
