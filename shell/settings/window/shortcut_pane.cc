#include "shell/settings/window/shortcut_pane.h"

namespace palvo::shell::settings {

using strings::StringKey;
namespace m = platform::modifier;

const std::array<ShortcutActionGroup, 3>& shortcutActionGroups() {
  static const std::array<ShortcutActionGroup, 3> groups = {{
      {StringKey::settingsOutputScriptRoman,
       {ShortcutAction::toggleRomanization, ShortcutAction::toggleTranslateSwapped,
        ShortcutAction::cycleCandidateDisplayMode}},
      {StringKey::settingsTpsMode, {ShortcutAction::toggleTps, ShortcutAction::showTpsKeyboard}},
      {StringKey::commonOther,
       {ShortcutAction::showSymbolPicker, ShortcutAction::showTelexGuide, ShortcutAction::openLastSettingsPane}},
  }};
  return groups;
}

StringKey shortcutLabelKey(ShortcutAction action) {
  return strings::stringKey(labelKey(action)).value_or(StringKey::desktopShortcutOpenSettings);
}

bool GlobalShortcutPolicy::isAShippedDefault(const platform::Shortcut& shortcut) {
  for (const auto action : kShortcutActions)
    if (defaultShortcut(action) == shortcut) return true;
  return false;
}

ShortcutPaneModel::ShortcutPaneModel(SettingsStore store, platform::ShortcutRegistry& registry,
                                     ShortcutConflicts& conflicts, TableSource table)
    : store_(store), registry_(registry), conflicts_(conflicts), table_(std::move(table)) {
  reload();
}

void ShortcutPaneModel::reload() {
  auto fetched = table_ ? table_(store_.preferences()) : std::nullopt;
  shortcuts_ = fetched ? std::move(*fetched) : ComposingShortcuts{};
}

std::optional<ComposingKeyChord> ShortcutPaneModel::globalChord(ShortcutAction action) const {
  const auto shortcut = registry_.shortcut(registryName(action));
  if (!shortcut) return std::nullopt;
  const auto translation = conflicts_.translation(*shortcut);
  if (!translation) return std::nullopt;
  if (const auto* chord = std::get_if<ComposingKeyChord>(&*translation)) return *chord;
  return std::nullopt;
}

void ShortcutPaneModel::recordComposing(const std::optional<ComposingKeyChord>& chord,
                                        const ComposingShortcuts::Field& field) {
  std::string value;
  if (chord) {
    for (const auto& other : shortcuts_.fieldsHolding(*chord, &field)) store_.setText(other.settingsKey, "");
    conflicts_.clear(conflicts_.globalActionsHolding(*chord));
    value = chord->rawValue;
  }
  store_.setText(field.settingsKey, value);
  reload();
}

void ShortcutPaneModel::recordGlobal(const std::optional<platform::Shortcut>& shortcut, ShortcutAction action) {
  if (shortcut) {
    // The system's own rule (no key that types text on its own) stays in force; the recorder already refused
    // such keys with a beep, so this stores every shortcut that gets here.
    conflicts_.record(action, *shortcut, &shortcuts_, store_.preferences());
  } else {
    registry_.setShortcut(registryName(action), std::nullopt);
  }
  reload();
}

void ShortcutPaneModel::restoreDefaults() {
  std::vector<std::string> field_keys;
  for (const auto& row : shortcuts_.rows)
    for (const auto& field : row.fields) field_keys.push_back(field.settingsKey);
  store_.resetComposingShortcuts(field_keys);
  for (const auto action : kShortcutActions) registry_.reset(registryName(action));
  reload();
}

std::optional<ComposingKeyChord::Rejection> ShortcutPaneModel::globalRejection(const RecordedShortcutKey& key) const {
  using Rejection = ComposingKeyChord::Rejection;
  if (!key.globalShortcut) return Rejection::notAGlobalKey;
  const std::uint64_t held = key.globalShortcut->modifiers & (m::control | m::option | m::command);
  if (held == m::command) return Rejection::belongsToHost;
  // A key that types text on its own would be taken from typing whenever Palvo has the keyboard.
  if (!isRecordableGlobalShortcut(*key.globalShortcut)) return Rejection::notAGlobalKey;
  // The desktop does not tell which shortcuts it uses itself, so nothing is refused as taken by the system.
  return std::nullopt;
}

}  // namespace palvo::shell::settings
