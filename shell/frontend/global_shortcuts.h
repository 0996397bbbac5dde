// The global shortcuts: the eight actions with their registry names, default chords and labels; their key-up
// handlers and arming; the rules that keep one chord from being bound twice among them or in both the global
// and the composing registry; and the composing-shortcut table the core describes.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop_shell.pb.h"
#include "shell/controller/key_rules.h"
#include "shell/controller/session_coordinator.h"
#include "shell/platform/preference_shortcut_registry.h"
#include "shell/platform/preference_store.h"
#include "shell/platform/shortcut_registry.h"

namespace palvo::shell {

inline constexpr std::array<ShortcutAction, 8> kShortcutActions = {
    ShortcutAction::toggleRomanization,        ShortcutAction::toggleTps,
    ShortcutAction::toggleTranslateSwapped,    ShortcutAction::cycleCandidateDisplayMode,
    ShortcutAction::showSymbolPicker,          ShortcutAction::showTelexGuide,
    ShortcutAction::showTpsKeyboard,           ShortcutAction::openLastSettingsPane,
};

std::string_view registryName(ShortcutAction action);
platform::Shortcut defaultShortcut(ShortcutAction action);
std::string_view labelKey(ShortcutAction action);
// Declares every action's entry with its default.
void declareShortcuts(platform::ShortcutRegistry& registry);

// A shortcut the user may record for a global action: not a key that types text on its own (a letter, a digit,
// Space or Return with no modifier or Shift alone), which would be taken from every application.
bool isRecordableGlobalShortcut(const platform::Shortcut& shortcut);

struct ShortcutHotkeys {
  // Every action but showSymbolPicker, whose chord the controller matches in the focused client only.
  static std::vector<ShortcutAction> carbonActions();
  static std::vector<std::string> allNames();
  // Key-up handlers on the registry, then every hot key disabled until the coordinator arms them.
  // `showSettings` runs after the openLastSettingsPane action.
  static std::vector<platform::Observation> registerHandlers(platform::ShortcutRegistry& registry,
                                                             ComposingSessionCoordinator& coordinator,
                                                             std::function<void()> showSettings);
};

// The composing-shortcut table of the core.
struct ComposingShortcuts {
  struct Field {
    std::string settingsKey;
    std::optional<ComposingKeyChord> chord;
    std::optional<ComposingKeyChord> shippedChord;
    std::optional<ComposingKeyChord> storedChord;
    friend bool operator==(const Field&, const Field&) = default;
  };
  struct Row {
    std::string name;
    std::string label;  // a string key
    std::uint32_t group = 0;
    std::vector<Field> fields;
    std::string fixedKeys;
    friend bool operator==(const Row&, const Row&) = default;
  };
  std::vector<Row> rows;
  std::string slotKeys, navigationKeys, caretChords;

  // None when an entry's label is not a string key or an entry has no fields.
  static std::optional<ComposingShortcuts> from(const desktop_shell::ComposingShortcutsReply& reply);
  std::vector<Row> rowsInGroup(std::uint32_t group) const;
  // Every field whose chord in effect or stored chord is `chord`, but the one whose settings key is `excluding`'s.
  std::vector<Field> fieldsHolding(const ComposingKeyChord& chord, const Field* excluding = nullptr) const;
};

// Asks the core for the table; none without a configured runtime or on any failure.
std::optional<ComposingShortcuts> composingShortcuts(const platform::PreferenceStore& store,
                                                     const DesktopCoreBridge::Transport& transport = DesktopCoreBridge::send,
                                                     const KeyRules::Runtime& runtime = DesktopCoreRuntime::configured);

class ShortcutConflicts {
 public:
  using Translation = std::optional<std::variant<ComposingKeyChord, ComposingKeyChord::Rejection>>;
  using TableSource = std::function<std::optional<ComposingShortcuts>(const platform::PreferenceStore&)>;

  ShortcutConflicts(platform::ShortcutRegistry& registry, KeyRules keyRules) : registry_(registry), keyRules_(std::move(keyRules)) {}

  Translation translation(const platform::Shortcut& shortcut) const;
  static std::vector<ShortcutAction> defaultsShadowedByRecordings(
      const std::function<std::optional<platform::Shortcut>(ShortcutAction)>& shortcutFor);
  void clear(std::span<const ShortcutAction> actions);
  // The start-up pass between the two registries.
  void resolveAcrossRegistries(platform::PreferenceStore& settings, const TableSource& table);
  void resolve(ShortcutAction after);
  void resolveComposingRows(ShortcutAction after, const ComposingShortcuts& table, platform::PreferenceStore& settings);
  std::vector<ShortcutAction> globalActionsHolding(const ComposingKeyChord& chord) const;

  // The shortcuts page's recording of a global shortcut: refused (false) for keys that type text on their own;
  // otherwise stored, then the conflicts resolved against the other actions and the table on screen.
  bool record(ShortcutAction action, const platform::Shortcut& shortcut, const ComposingShortcuts* table,
              platform::PreferenceStore& settings);

 private:
  platform::ShortcutRegistry& registry_;
  KeyRules keyRules_;
};

// Start-up's shortcut steps: removing defaults shadowed by recordings, then the pass across registries.
void reconcileShortcutsAtStartUp(ShortcutConflicts& conflicts, platform::ShortcutRegistry& registry,
                                 platform::PreferenceStore& settings, const ShortcutConflicts::TableSource& table);

// The global shortcuts on the key road, before composing: a key-down that makes an armed entry's shortcut is
// taken, and so is its key-up, which runs the entry's handlers.
class GlobalShortcutKeyRoad {
 public:
  explicit GlobalShortcutKeyRoad(platform::PreferenceShortcutRegistry& registry) : registry_(registry) {}
  bool take(const platform::KeyEvent& event);

 private:
  platform::PreferenceShortcutRegistry& registry_;
  std::optional<std::pair<std::uint16_t, std::string>> held_;  // key code and entry of the key taken on its way down
};

}  // namespace palvo::shell
