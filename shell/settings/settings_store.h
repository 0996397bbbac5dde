// The shell's typed access to the preference store: reads that fall back to the key's default (a stored value of
// the wrong kind reads as absent), spelled choices, the values several windows derive, the input-mode switch,
// the resets behind the restore-defaults buttons (which remove keys, never write defaults) and single-key
// observation. It keeps no state besides the store, so any number of them over one store agree.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/platform/preference_store.h"
#include "shell/settings/settings_key.h"
#include "shell/app/engine_settings.h"

namespace palvo::shell::settings {

// The typing enumerations and their raw values are the shell's one definition, shared with the runtime.
using shell::CandidateDisplayMode;
using shell::CandidateSlotKeySet;
using shell::InputMode;
using shell::KeyboardLayout;
using shell::RawValues;
using shell::SyllableSeparator;
using shell::ToneInputScheme;

// A request to change the input mode.
struct InputModeSwitch {
  enum class Kind { pick, toggleRomanization, toggleTps };
  Kind kind = Kind::pick;
  InputMode mode = InputMode::tl;  // for `pick`

  static InputModeSwitch pick(InputMode mode) { return {Kind::pick, mode}; }
  static InputModeSwitch toggleRomanization() { return {Kind::toggleRomanization, InputMode::tl}; }
  static InputModeSwitch toggleTps() { return {Kind::toggleTps, InputMode::tl}; }
};

// A value of a choice and the text it is stored as.
template <class V>
struct Spelling {
  V value;
  std::string_view text;
};

// The built-in typefaces of the candidate window, stored by raw value under "fontType".
enum class CandidateFontChoice { system, openHuninn, iansui, genYoMin, genYoGothic };
inline constexpr RawValues<CandidateFontChoice, 5> kCandidateFontChoices{{{
    {CandidateFontChoice::system, "system"},
    {CandidateFontChoice::openHuninn, "openHuninn"},
    {CandidateFontChoice::iansui, "iansui"},
    {CandidateFontChoice::genYoMin, "genYoMin"},
    {CandidateFontChoice::genYoGothic, "genYoGothic"},
}}};

// The font the user picked, as stored; whether it can still be drawn is the font library's concern.
struct StoredFontSelection {
  enum class Kind { builtIn, customFile, installedFamily };
  Kind kind = Kind::builtIn;
  CandidateFontChoice choice = CandidateFontChoice::system;  // for builtIn
  std::string file_name;                                     // for customFile
  std::string family;                                        // for installedFamily
  std::string face;                                          // for installedFamily; empty when none was stored

  friend bool operator==(const StoredFontSelection&, const StoredFontSelection&) = default;
};

// The panes of the settings window, stored by raw value under "selectedSettingsPane".
enum class SettingsPane {
  general, appearance, shortcuts, dictionarySources, customDictionary, learningRecords, fontManagement, about
};
inline constexpr RawValues<SettingsPane, 8> kSettingsPanes{{{
    {SettingsPane::general, "general"},
    {SettingsPane::appearance, "appearance"},
    {SettingsPane::shortcuts, "shortcuts"},
    {SettingsPane::dictionarySources, "dictionarySources"},
    {SettingsPane::customDictionary, "customDictionary"},
    {SettingsPane::learningRecords, "learningRecords"},
    {SettingsPane::fontManagement, "fontManagement"},
    {SettingsPane::about, "about"},
}}};

// The core's answer to an input-mode switch: the new mode, and the romanisation to return to when it carries one.
struct InputModeSwitchAnswer {
  InputMode mode = InputMode::tl;
  std::optional<InputMode> last_romanization_mode;
};
// Asks the core with the stored texts of "inputMode" and "lastRomanizationMode" (absent stays absent); no answer
// when the core gives none.
using InputModeSwitcher = std::function<std::optional<InputModeSwitchAnswer>(
    InputModeSwitch change, std::optional<std::string> input_mode, std::optional<std::string> last_romanization)>;

class SettingsStore {
 public:
  explicit SettingsStore(platform::PreferenceStore& store) : store_(store) {}

  platform::PreferenceStore& preferences() const { return store_; }

  // Typed reads: the stored value when it has the key's kind, else the default. A stored text "true" is no boolean.
  bool boolean(const BoolKey& key) const;
  std::string text(const TextKey& key) const;
  std::optional<std::string> text(const OptionalTextKey& key) const;
  platform::WallTime date(const DateKey& key) const;
  platform::PreferenceList textList(std::string_view name) const;             // empty unless a list is stored
  std::optional<platform::PreferenceBytes> bytes(std::string_view name) const;  // none unless bytes are stored

  void set(const BoolKey& key, bool value) { store_.set(key.name, value); }
  void setText(std::string_view name, std::string_view value) { store_.set(name, value); }
  void setDate(const DateKey& key, platform::WallTime value) { store_.set(key.name, value); }
  void setTextList(std::string_view name, platform::PreferenceList value) { store_.set(name, std::move(value)); }
  void setBytes(std::string_view name, platform::PreferenceBytes value) { store_.set(name, std::move(value)); }
  void remove(std::string_view name) { store_.remove(name); }

  // The value of the first spelling whose text equals the stored text exactly, else `fallback`.
  template <class V>
  V spelledChoice(std::string_view name, std::span<const Spelling<V>> spellings, V fallback) const {
    const auto stored = store_.object(name);
    const std::string* text = stored ? stored->text() : nullptr;
    if (text) {
      for (const auto& spelling : spellings) {
        if (spelling.text == *text) return spelling.value;
      }
    }
    return fallback;
  }
  // Stores the text of the first spelling of `value`; removes the key when no spelling has that value.
  template <class V>
  void setSpelledChoice(const V& value, std::string_view name, std::span<const Spelling<V>> spellings) {
    for (const auto& spelling : spellings) {
      if (spelling.value == value) {
        store_.set(name, spelling.text);
        return;
      }
    }
    store_.remove(name);
  }

  // The enumerations of the typing preferences; an absent or unknown text reads as the key's default.
  InputMode inputMode() const;
  KeyboardLayout keyboardLayout() const;
  ToneInputScheme toneInputScheme() const;
  SyllableSeparator syllableSeparator() const;
  CandidateDisplayMode candidateDisplayMode() const;

  // tpsDigits in the phonetic-symbol mode, else digits under the Telex tone keys, else bareKeysWithoutF when f
  // types a hyphen, else bareKeys.
  CandidateSlotKeySet candidateSlotKeySet() const;
  // qwerty in the phonetic-symbol mode whatever is stored (its key layout is fixed), else the stored layout.
  KeyboardLayout effectiveKeyboardLayout() const;

  StoredFontSelection storedFontSelection() const;

  SettingsPane selectedSettingsPane() const;
  void setSelectedSettingsPane(SettingsPane pane) { store_.set(keys::selectedSettingsPane.name, kSettingsPanes.rawValue(pane)); }

  // Asks the core; stores "lastRomanizationMode" (when the answer carries one) before "inputMode", so observers of
  // "inputMode" find it written. Stores nothing and answers nothing when the core gives no answer.
  std::optional<InputMode> switchInputMode(InputModeSwitch change, const InputModeSwitcher& ask_core);

  void resetGeneralSettings();
  void resetAppearanceSettings();
  void resetDictionarySources();
  // Removes the settings key of every field of the composing-shortcut table the shortcuts pane shows, in order.
  void resetComposingShortcuts(std::span<const std::string> field_settings_keys);

  // The handler runs on the main loop after each change of exactly this key, never inside the change; the
  // observation lasts until the returned handle is dropped.
  [[nodiscard]] platform::Observation observeChanges(std::string_view name, std::function<void()> handler) {
    return store_.observe(name, std::move(handler));
  }
  template <class T>
  [[nodiscard]] platform::Observation observeChanges(const SettingsKey<T>& key, std::function<void()> handler) {
    return store_.observe(key.name, std::move(handler));
  }

 private:
  platform::PreferenceStore& store_;
};

// The keys removed by the resets, in the order they are removed.
extern const std::array<std::string_view, 16> kGeneralSettingsResetKeys;
extern const std::array<std::string_view, 16> kAppearanceSettingsResetKeys;
extern const std::array<std::string_view, 25> kDictionarySourceResetKeys;

// The one-time clean-up of retired keys that start-up runs on the standard store.
struct RetiredSettingsCleanup {
  // Keys that no version reads any more, removed in this order.
  static constexpr std::array<std::string_view, 3> retiredDefaultsNames = {
      "candidateSlotModifier", "associationRecordingEnabled", "frequencyRecordingEnabled"};
  // "hyphenlessRomanEnabled" true becomes the separator "none" unless a separator is already chosen; the old key
  // is removed in every case.
  static void carryOverHyphenlessRoman(platform::PreferenceStore& store);
  // Both steps, in order.
  static void run(platform::PreferenceStore& store);
};

}  // namespace palvo::shell::settings
