/*
 * Serves the global actions from one static table and settles the clashes that arise when a chord
 * is claimed twice. At start-up, reconcileShortcutsAtStartUp first drops defaults that another
 * action's recording has taken, then compares what is left with the composing table. When a
 * shortcut is recorded later, record stores it and the new one wins over both the other actions
 * and the composing fields. The two sides keep chords in different types, so they can be compared
 * only through ShortcutConflicts::translation. At typing time, GlobalShortcutKeyRoad::take matches
 * a key-down against the armed entries and runs the registry's handlers on its key-up.
 */
#include "shell/frontend/global_shortcuts.h"

#include <algorithm>

#include "shell/app/debug_logger.h"
#include "shell/platform/preference_shortcut_registry.h"
#include "shell/strings/string_key.h"

namespace palvo::shell {
namespace {

namespace m = platform::modifier;
namespace ds = desktop_shell;
constexpr std::uint64_t kControlCommand = m::control | m::command;

struct ActionRow {
  ShortcutAction action;
  std::string_view name;
  platform::Shortcut shortcut;
  std::string_view label;
};

// Key codes: C 8, P 35, backtick 50, H 4, comma 43, slash 44, J 38, S 1.
constexpr ActionRow kRows[] = {
    {ShortcutAction::toggleRomanization, "toggleRomanization", {8, kControlCommand},
     "i18n_desktop_shortcutToggleRomanization"},
    {ShortcutAction::toggleTps, "toggleTps", {35, kControlCommand}, "i18n_desktop_shortcutToggleTps"},
    {ShortcutAction::toggleTranslateSwapped, "toggleTranslateSwapped", {50, 0}, "i18n_common_toggleTranslateSwapped"},
    {ShortcutAction::cycleCandidateDisplayMode, "cycleCandidateDisplayMode", {4, kControlCommand},
     "i18n_desktop_shortcutCycleCandidateDisplayMode"},
    {ShortcutAction::showSymbolPicker, "showSymbolPicker", {43, kControlCommand},
     "i18n_desktop_shortcutShowSymbolPicker"},
    {ShortcutAction::showTelexGuide, "showTelexGuide", {44, kControlCommand}, "i18n_desktop_shortcutShowTelexGuide"},
    {ShortcutAction::showTpsKeyboard, "showTpsKeyboard", {38, kControlCommand}, "i18n_desktop_shortcutShowTpsKeyboard"},
    {ShortcutAction::openLastSettingsPane, "openLastSettingsPane", {1, kControlCommand},
     "i18n_desktop_shortcutOpenSettings"},
};

// The enumerator's value is the index, with no search and no bounds check, so kRows must hold one
// row per action in the order of the enumerators. A row inserted or moved on its own would give
// other actions the wrong name, default and label.
const ActionRow& row(ShortcutAction action) { return kRows[static_cast<std::size_t>(action)]; }

// The named and keypad keys, by key code, as the one-character key text of a chord request.
struct NamedKey {
  std::uint16_t code;
  std::string_view text;
};
// ShortcutConflicts::translation looks here before it asks for the menu key equivalent, so a main
// key and its keypad twin can give the same text: codes 36 and 76 both yield "\r", and keypad code
// 83 yields "1".
constexpr NamedKey kNamedKeyCharacters[] = {
    {36, "\r"},           {76, "\r"},           {48, "\t"},           {53, "\x1B"},         {51, "\x08"},
    {117, "\x7F"},        {82, "0"},            {83, "1"},            {84, "2"},            {85, "3"},
    {86, "4"},            {87, "5"},            {88, "6"},            {89, "7"},            {91, "8"},
    {92, "9"},            {65, "."},            {75, "/"},            {81, "="},            {78, "-"},
    {67, "*"},            {69, "+"},            {115, "\uF729"},      {119, "\uF72B"},      {114, "\uF746"},
    {71, "\uF739"},       {123, "\uF702"},      {124, "\uF703"},      {126, "\uF700"},      {125, "\uF701"},
    {116, "\uF72C"},      {121, "\uF72D"},
};

// Presence comes in as its own argument because a protobuf getter returns a default message for an
// unset field, which would otherwise turn into a chord with default values.
std::optional<ComposingKeyChord> chordOf(const ds::ComposingShortcutField& field, bool present,
                                         const ds::Chord& chord) {
  (void)field;
  if (!present) return std::nullopt;
  return ComposingKeyChord{chord.raw(), chord.display()};
}

// Compares raw values only, so a different display text does not hide a clash. The stored chord
// counts even where the chord in effect differs from it; the shipped chord alone does not.
bool holds(const ComposingShortcuts::Field& field, const ComposingKeyChord& chord) {
  return (field.chord && field.chord->rawValue == chord.rawValue) ||
         (field.storedChord && field.storedChord->rawValue == chord.rawValue);
}

}  // namespace

std::string_view registryName(ShortcutAction action) { return row(action).name; }
platform::Shortcut defaultShortcut(ShortcutAction action) { return row(action).shortcut; }
std::string_view labelKey(ShortcutAction action) { return row(action).label; }

// Runs over the same rows that defaultShortcut reads, so the declared default and the one the
// conflict rules compare with cannot drift apart.
void declareShortcuts(platform::ShortcutRegistry& registry) {
  for (const auto& r : kRows) registry.declare(r.name, r.shortcut);
}

bool isRecordableGlobalShortcut(const platform::Shortcut& shortcut) {
  // One of these modifiers is enough to accept any key. Shift is not among them, so a key with
  // Shift alone goes through the same tests as a bare key.
  if (shortcut.modifiers & (m::control | m::option | m::command)) return true;
  if (shortcut.keyCode == 36 || shortcut.keyCode == 76) return false;                            // Return, Enter
  // Keypad digits are told by key code, before the text test. The codes have a gap: 90 is not a
  // digit here, and 91 and 92 are tested apart.
  if ((shortcut.keyCode >= 82 && shortcut.keyCode <= 89) || shortcut.keyCode == 91 || shortcut.keyCode == 92) return false;  // keypad digits
  const auto text = shortcut.menuKeyEquivalent();
  // A key without a text equivalent, or with one longer than a single byte, is accepted. So is
  // single-byte punctuation, which lets the bare backtick default of toggleTranslateSwapped be
  // recorded again.
  if (!text || text->size() != 1) return true;
  const char c = (*text)[0];
  return !((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ');
}

// Both allNames and registerHandlers build on this list, so the entries that get a handler are
// exactly those that registerHandlers disables.
std::vector<ShortcutAction> ShortcutHotkeys::carbonActions() {
  std::vector<ShortcutAction> actions;
  for (const auto action : kShortcutActions)
    if (action != ShortcutAction::showSymbolPicker) actions.push_back(action);
  return actions;
}

std::vector<std::string> ShortcutHotkeys::allNames() {
  std::vector<std::string> names;
  for (const auto action : carbonActions()) names.emplace_back(registryName(action));
  return names;
}

std::vector<platform::Observation> ShortcutHotkeys::registerHandlers(platform::ShortcutRegistry& registry,
                                                                     ComposingSessionCoordinator& coordinator,
                                                                     std::function<void()> showSettings) {
  std::vector<platform::Observation> handlers;
  for (const auto action : carbonActions()) {
    // The coordinator is captured by reference and must outlive the handlers, while showSettings
    // is copied into each of them and may be empty.
    handlers.push_back(registry.onKeyUp(registryName(action), [&coordinator, action, showSettings] {
      coordinator.performShortcutAction(action);
      if (action == ShortcutAction::openLastSettingsPane && showSettings) showSettings();
    }));
  }
  const auto names = allNames();
  registry.setEnabled(names, false);
  return handlers;
}

std::optional<ComposingShortcuts> ComposingShortcuts::from(const ds::ComposingShortcutsReply& reply) {
  ComposingShortcuts table;
  for (const auto& action : reply.actions()) {
    // One bad entry rejects the whole table, not just its row, so callers get either a complete
    // table or none.
    if (!strings::stringKey(action.label_key()) || action.fields().empty()) return std::nullopt;
    Row r;
    r.name = action.name();
    r.label = action.label_key();
    r.group = action.group();
    r.fixedKeys = action.fixed_keys();
    for (const auto& field : action.fields()) {
      r.fields.push_back(Field{field.settings_key(), chordOf(field, field.has_chord(), field.chord()),
                               chordOf(field, field.has_shipped_chord(), field.shipped_chord()),
                               chordOf(field, field.has_stored_chord(), field.stored_chord())});
    }
    table.rows.push_back(std::move(r));
  }
  table.slotKeys = reply.slot_keys();
  table.navigationKeys = reply.navigation_keys();
  table.caretChords = reply.caret_chords();
  return table;
}

std::vector<ComposingShortcuts::Row> ComposingShortcuts::rowsInGroup(std::uint32_t group) const {
  std::vector<Row> out;
  for (const auto& r : rows)
    if (r.group == group) out.push_back(r);
  return out;
}

// Returns copies taken from this table, so a caller may write settings while it walks the result.
// Such writes do not show up in the table, which keeps its chords until a new one is built.
std::vector<ComposingShortcuts::Field> ComposingShortcuts::fieldsHolding(const ComposingKeyChord& chord,
                                                                         const Field* excluding) const {
  std::vector<Field> out;
  for (const auto& r : rows) {
    for (const auto& field : r.fields) {
      // Fields are told apart by settings key, not by address, so a copy of a field works as
      // `excluding` too.
      if (excluding && field.settingsKey == excluding->settingsKey) continue;
      if (holds(field, chord)) out.push_back(field);
    }
  }
  return out;
}

std::optional<ComposingShortcuts> composingShortcuts(const platform::PreferenceStore& store,
                                                     const DesktopCoreBridge::Transport& transport,
                                                     const KeyRules::Runtime& runtime) {
  const auto configured = runtime ? runtime() : nullptr;
  // Covers both an empty runtime function and one that returns null.
  if (!configured) return std::nullopt;
  ds::DesktopRequest request;
  // The request has no parameters. Calling the mutable accessor is what marks this message as
  // present and so tells the core which request it is.
  request.mutable_composing_shortcuts();
  const auto answer =
      DesktopCoreBridge::roundtrip(std::move(request), DesktopCoreRuntime::settingsSnapshot(configured->settings, store),
                                   "composingShortcuts", ds::DesktopResponse::kComposingShortcuts, transport);
  if (!answer) return std::nullopt;
  return ComposingShortcuts::from(answer->composing_shortcuts());
}

// The result has three states: nothing when the key rules give no answer, a chord that can be
// compared with composing fields, or a rejection with its reason. Callers must check which
// alternative is held before reading it.
ShortcutConflicts::Translation ShortcutConflicts::translation(const platform::Shortcut& shortcut) const {
  std::optional<std::string> key;
  for (const auto& named : kNamedKeyCharacters) {
    if (named.code == shortcut.keyCode) key = std::string(named.text);
  }
  if (!key) key = shortcut.menuKeyEquivalent();
  return keyRules_.chord(key, shortcut.modifiers);
}

std::vector<ShortcutAction> ShortcutConflicts::defaultsShadowedByRecordings(
    const std::function<std::optional<platform::Shortcut>(ShortcutAction)>& shortcutFor) {
  // Takes every shortcut once up front, so both loops below judge the same state.
  std::vector<std::pair<ShortcutAction, std::optional<platform::Shortcut>>> current;
  for (const auto action : kShortcutActions) current.emplace_back(action, shortcutFor(action));
  std::vector<platform::Shortcut> recordings;
  for (const auto& [action, shortcut] : current) {
    // A recording is any shortcut that differs from the action's own default, so an action
    // recorded back to its default counts as a default.
    if (shortcut && !(*shortcut == defaultShortcut(action))) recordings.push_back(*shortcut);
  }
  std::vector<ShortcutAction> shadowed;
  for (const auto& [action, shortcut] : current) {
    // For example, with toggleTps recorded as key 8 with Control and Command, toggleRomanization,
    // still on that same default, is reported and toggleTps is not. Two equal recordings are both
    // left alone here, since neither is a default.
    if (shortcut && *shortcut == defaultShortcut(action) && std::ranges::find(recordings, *shortcut) != recordings.end()) {
      shadowed.push_back(action);
    }
  }
  return shadowed;
}

void ShortcutConflicts::clear(std::span<const ShortcutAction> actions) {
  for (const auto action : actions) registry_.setShortcut(registryName(action), std::nullopt);
}

void ShortcutConflicts::resolveAcrossRegistries(platform::PreferenceStore& settings, const TableSource& table) {
  std::vector<std::pair<ShortcutAction, Translation>> translations;
  for (const auto action : kShortcutActions) {
    const auto shortcut = registry_.shortcut(registryName(action));
    if (!shortcut) continue;
    // Translated before anything is cleared; the loops below work from this list and look up the
    // registry again where the current state matters.
    translations.emplace_back(action, translation(*shortcut));
  }
  std::vector<ShortcutAction> romanizing;
  for (const auto& [action, translated] : translations) {
    if (translated && std::holds_alternative<ComposingKeyChord::Rejection>(*translated) &&
        std::get<ComposingKeyChord::Rejection>(*translated) == ComposingKeyChord::Rejection::typesRomanization) {
      romanizing.push_back(action);
    }
  }
  // Comes before the table is fetched, so shortcuts rejected for typing romanization are removed
  // even when no table is available.
  clear(romanizing);
  const auto composing = table ? table(settings) : std::nullopt;
  if (!composing) return;
  for (const auto& [action, translated] : translations) {
    if (!translated || !std::holds_alternative<ComposingKeyChord>(*translated)) continue;
    const auto& chord = std::get<ComposingKeyChord>(*translated);
    const auto shortcut = registry_.shortcut(registryName(action));
    if (!shortcut) continue;  // cleared by an earlier field of this pass
    const bool recording = !(*shortcut == defaultShortcut(action));
    for (const auto& field : composing->fieldsHolding(chord)) {
      // A recorded global shortcut takes the chord from the field. A default takes it only where
      // the field also ships with that chord. Where the field holds it through a change from its
      // shipped chord, the global default gives way: openLastSettingsPane on its default is
      // cleared if a field shipped with another chord now stores that one.
      if (recording) {
        settings.set(field.settingsKey, "");
      } else if (field.shippedChord && field.shippedChord->rawValue == chord.rawValue) {
        settings.set(field.settingsKey, "");
      } else {
        clear(std::array{action});
      }
    }
  }
}

// The action named by `after` keeps its shortcut and every other action with an equal one loses
// it, default or recorded. Without a shortcut there is nothing to compare, so two unset actions
// never count as a clash.
void ShortcutConflicts::resolve(ShortcutAction after) {
  const auto shortcut = registry_.shortcut(registryName(after));
  if (!shortcut) return;
  std::vector<ShortcutAction> others;
  for (const auto action : kShortcutActions) {
    if (action == after) continue;
    if (const auto other = registry_.shortcut(registryName(action)); other && *other == *shortcut) others.push_back(action);
  }
  clear(others);
}

// Unlike the start-up pass, this does not weigh defaults against recordings: every field that
// holds the chord is emptied.
void ShortcutConflicts::resolveComposingRows(ShortcutAction after, const ComposingShortcuts& table,
                                             platform::PreferenceStore& settings) {
  const auto shortcut = registry_.shortcut(registryName(after));
  if (!shortcut) return;
  const auto translated = translation(*shortcut);
  if (!translated || !std::holds_alternative<ComposingKeyChord>(*translated)) return;
  for (const auto& field : table.fieldsHolding(std::get<ComposingKeyChord>(*translated))) settings.set(field.settingsKey, "");
}

// Changes nothing. An action whose shortcut is unset, untranslatable or rejected cannot match a
// composing chord and is left out.
std::vector<ShortcutAction> ShortcutConflicts::globalActionsHolding(const ComposingKeyChord& chord) const {
  std::vector<ShortcutAction> out;
  for (const auto action : kShortcutActions) {
    const auto shortcut = registry_.shortcut(registryName(action));
    if (!shortcut) continue;
    const auto translated = translation(*shortcut);
    if (translated && std::holds_alternative<ComposingKeyChord>(*translated) &&
        std::get<ComposingKeyChord>(*translated).rawValue == chord.rawValue) {
      out.push_back(action);
    }
  }
  return out;
}

bool ShortcutConflicts::record(ShortcutAction action, const platform::Shortcut& shortcut, const ComposingShortcuts* table,
                               platform::PreferenceStore& settings) {
  if (!isRecordableGlobalShortcut(shortcut)) return false;
  // Must come before the two steps below, because both read the action's new shortcut back from
  // the registry. A refused shortcut returns above, before anything has changed.
  registry_.setShortcut(registryName(action), shortcut);
  resolve(action);
  if (table) resolveComposingRows(action, *table, settings);
  return true;
}

void reconcileShortcutsAtStartUp(ShortcutConflicts& conflicts, platform::ShortcutRegistry& registry,
                                 platform::PreferenceStore& settings, const ShortcutConflicts::TableSource& table) {
  // Runs first so that a default already lost to another action's recording takes no part in the
  // pass against the composing fields. The registry passed in must be the one `conflicts` was
  // built on, since the lookup reads this one while clear writes the other.
  conflicts.clear(ShortcutConflicts::defaultsShadowedByRecordings(
      [&registry](ShortcutAction action) { return registry.shortcut(registryName(action)); }));
  conflicts.resolveAcrossRegistries(settings, table);
}

bool GlobalShortcutKeyRoad::take(const platform::KeyEvent& event) {
  using Type = platform::KeyEvent::Type;
  if (event.type == Type::keyDown) {
    if (held_ && event.keyCode == held_->first) return true;  // its repeats
    // Another key going down drops the held one. If key 8 was taken and key 35 then goes down, the
    // later key-up of 8 is not taken and its handlers do not run.
    held_.reset();
    const auto entry = registry_.armedEntry(event);
    if (!entry || !event.keyCode) return false;
    held_.emplace(*event.keyCode, *entry);
    return true;
  }
  // Only the key code is compared, so letting go of the modifiers before the key still runs the
  // handlers.
  if (event.type == Type::keyUp && held_ && event.keyCode == held_->first) {
    // The name is copied because the reset destroys the stored one, and the reset comes before the
    // handlers so that a handler leading back into take finds no key held.
    const std::string name = held_->second;
    held_.reset();
    registry_.runKeyUpHandlers(name);
    return true;
  }
  return false;
}

}  // namespace palvo::shell
