// The shortcuts pane: the composing chords the core describes and the eight global shortcuts, recorded so that
// one chord never means two things (a recording takes its chord away from every other place, across both
// kinds), and the reset of both to their defaults.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "shell/frontend/global_shortcuts.h"
#include "shell/settings/settings_store.h"
#include "shell/settings/window/shortcut_recorder.h"
#include "shell/strings/string_key.h"

namespace palvo::shell::settings {

struct ShortcutActionGroup {
  strings::StringKey title;
  std::vector<ShortcutAction> actions;
};
// Romanization, Phonetic Symbols, Other.
const std::array<ShortcutActionGroup, 3>& shortcutActionGroups();
strings::StringKey shortcutLabelKey(ShortcutAction action);

struct GlobalShortcutPolicy {
  // Whether `shortcut` is the default of any of the eight actions.
  static bool isAShippedDefault(const platform::Shortcut& shortcut);
};

class ShortcutPaneModel {
 public:
  using TableSource = std::function<std::optional<ComposingShortcuts>(const platform::PreferenceStore&)>;

  ShortcutPaneModel(SettingsStore store, platform::ShortcutRegistry& registry, ShortcutConflicts& conflicts,
                    TableSource table);

  // The core's table as last fetched; empty (no rows) when the core gave none.
  const ComposingShortcuts& shortcuts() const { return shortcuts_; }
  void reload();

  // The chord a global action's recorder shows: its shortcut as the core reads it; none without a shortcut or
  // when the core cannot translate it.
  std::optional<ComposingKeyChord> globalChord(ShortcutAction action) const;

  // A composing field recorded (or cleared: none stores the empty text, not the shipped chord).
  void recordComposing(const std::optional<ComposingKeyChord>& chord, const ComposingShortcuts::Field& field);
  // A global action recorded (or cleared).
  void recordGlobal(const std::optional<platform::Shortcut>& shortcut, ShortcutAction action);
  // The composing fields back to the core's shipped chords, the eight actions to their defaults.
  void restoreDefaults();

  // The extra check of a global recording; a rejection beeps and recording goes on.
  std::optional<ComposingKeyChord::Rejection> globalRejection(const RecordedShortcutKey& key) const;

 private:
  SettingsStore store_;
  platform::ShortcutRegistry& registry_;
  ShortcutConflicts& conflicts_;
  TableSource table_;
  ComposingShortcuts shortcuts_;
};

}  // namespace palvo::shell::settings
