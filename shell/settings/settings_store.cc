#include "shell/settings/settings_store.h"

#include <algorithm>

namespace palvo::shell::settings {
namespace {

template <class E, std::size_t N>
E read_choice(const platform::PreferenceStore& store, const TextKey& key, const RawValues<E, N>& values) {
  // The defaults are raw values themselves.
  return values.read(store.object(key.name), *values.fromRawValue(key.default_value));
}

}  // namespace

const std::array<std::string_view, 16> kGeneralSettingsResetKeys = {
    "inputMode",         "keyboardLayout",         "lastRomanizationMode", "tpsKeyboardShown",
    "telexGuideShown",   "toneInputScheme",        "cAffricateEnabled",    "fHyphenEnabled",
    "isTranslateSwapped", "outputBothScripts",     "autoSpaceEnabled",     "candidateWindowEnabled",
    "literalRomanCandidateEnabled", "syllableSeparator", "nasalMarkerUppercaseEnabled", "khinsiannInHanjiEnabled",
};

// The last twelve have no reader left; they are only cleared.
const std::array<std::string_view, 16> kAppearanceSettingsResetKeys = {
    "candidateAppearanceMode", "candidateLayout",       "candidateDisplayMode",   "candidateTextSize",
    "hanjiFontSize",           "romanFontSize",         "hanjiFontFamily",        "romanFontFamily",
    "candidateCornerRadius",   "candidateWindowPadding", "candidateHighlightFill", "candidateColorTheme",
    "candidateTextColor",      "candidateSelectedTextColor", "candidateBackgroundColor",
    "candidateSelectedBackgroundColor",
};

// "lkkDictEnabled" and "devDictEnabled" are cleared too although no pane offers them.
const std::array<std::string_view, 25> kDictionarySourceResetKeys = {
    "moeDictEnabled",
    "newwordDictEnabled",
    "kunggeDictEnabled",
    "sttiDictEnabled",
    "iPalvoDictEnabled",
    "taiwanJapanDictEnabled",
    "taiHuaDictEnabled",
    "taiwanPlantDictEnabled",
    "variantEnabled",
    "khiin",
    "khpooDictEnabled",
    "lkkDictEnabled",
    "devDictEnabled",
    "kautianAccentLukangEnabled",
    "kautianAccentSansiaEnabled",
    "kautianAccentTaipakEnabled",
    "kautianAccentGilanEnabled",
    "kautianAccentTainanEnabled",
    "kautianAccentKaohsiungEnabled",
    "kautianAccentKinmenEnabled",
    "kautianAccentMakungEnabled",
    "kautianAccentSintikEnabled",
    "kautianAccentTaichungEnabled",
    "kautianNameAppendixEnabled",
    "kautianAltReadingEnabled",
};

const BoolKey* find_boolean_key(std::string_view name) {
  const auto found = std::find_if(keys::kBooleans.begin(), keys::kBooleans.end(),
                                  [&](const BoolKey& key) { return key.name == name; });
  return found == keys::kBooleans.end() ? nullptr : &*found;
}

const TextKey* find_text_key(std::string_view name) {
  const auto found =
      std::find_if(keys::kTexts.begin(), keys::kTexts.end(), [&](const TextKey& key) { return key.name == name; });
  return found == keys::kTexts.end() ? nullptr : &*found;
}

const OptionalTextKey* find_composing_shortcut_key(std::string_view name) {
  const auto found = std::find_if(keys::composingShortcuts.begin(), keys::composingShortcuts.end(),
                                  [&](const OptionalTextKey& key) { return key.name == name; });
  return found == keys::composingShortcuts.end() ? nullptr : &*found;
}

bool SettingsStore::boolean(const BoolKey& key) const {
  const auto stored = store_.object(key.name);
  const bool* value = stored ? stored->boolean() : nullptr;
  return value ? *value : key.default_value;
}

std::string SettingsStore::text(const TextKey& key) const {
  const auto stored = store_.object(key.name);
  const std::string* value = stored ? stored->text() : nullptr;
  return value ? *value : std::string(key.default_value);
}

std::optional<std::string> SettingsStore::text(const OptionalTextKey& key) const {
  const auto stored = store_.object(key.name);
  if (const std::string* value = stored ? stored->text() : nullptr) return *value;
  if (key.default_value) return std::string(*key.default_value);
  return std::nullopt;
}

platform::WallTime SettingsStore::date(const DateKey& key) const {
  const auto stored = store_.object(key.name);
  const platform::WallTime* value = stored ? stored->date() : nullptr;
  return value ? *value : key.default_value;
}

platform::PreferenceList SettingsStore::text_list(std::string_view name) const {
  const auto stored = store_.object(name);
  const platform::PreferenceList* value = stored ? stored->list() : nullptr;
  return value ? *value : platform::PreferenceList{};
}

std::optional<platform::PreferenceBytes> SettingsStore::bytes(std::string_view name) const {
  const auto stored = store_.object(name);
  const platform::PreferenceBytes* value = stored ? stored->bytes() : nullptr;
  if (!value) return std::nullopt;
  return *value;
}

InputMode SettingsStore::input_mode() const { return read_choice(store_, keys::inputMode, kInputModes); }
KeyboardLayout SettingsStore::keyboard_layout() const {
  return read_choice(store_, keys::keyboardLayout, kKeyboardLayouts);
}
ToneInputScheme SettingsStore::tone_input_scheme() const {
  return read_choice(store_, keys::toneInputScheme, kToneInputSchemes);
}
SyllableSeparator SettingsStore::syllable_separator() const {
  return read_choice(store_, keys::syllableSeparator, kSyllableSeparators);
}
CandidateDisplayMode SettingsStore::candidate_display_mode() const {
  return read_choice(store_, keys::candidateDisplayMode, kCandidateDisplayModes);
}

CandidateSlotKeySet SettingsStore::candidate_slot_key_set() const { return candidateSlotKeySet(store_); }

KeyboardLayout SettingsStore::effective_keyboard_layout() const { return effectiveKeyboardLayout(store_); }

StoredFontSelection SettingsStore::stored_font_selection() const {
  const std::string type = text(keys::fontType);
  const std::string file = text(keys::customFontFile).value_or("");
  const std::string family = text(keys::installedFontFamily).value_or("");
  StoredFontSelection selection;
  if (type == "custom" && !file.empty()) {
    selection.kind = StoredFontSelection::Kind::customFile;
    selection.file_name = file;
  } else if (type == "installed" && !family.empty()) {
    selection.kind = StoredFontSelection::Kind::installedFamily;
    selection.family = family;
    selection.face = text(keys::installedFontFace).value_or("");
  } else {
    selection.choice = kCandidateFontChoices.fromRawValue(type).value_or(CandidateFontChoice::system);
  }
  return selection;
}

SettingsPane SettingsStore::selected_settings_pane() const {
  return kSettingsPanes.fromRawValue(text(keys::selectedSettingsPane)).value_or(SettingsPane::general);
}

std::optional<InputMode> SettingsStore::switch_input_mode(InputModeSwitch change, const InputModeSwitcher& ask_core) {
  if (!ask_core) return std::nullopt;
  const auto stored_text = [&](std::string_view name) -> std::optional<std::string> {
    const auto stored = store_.object(name);
    if (const std::string* value = stored ? stored->text() : nullptr) return *value;
    return std::nullopt;
  };
  const auto answer =
      ask_core(change, stored_text(keys::inputMode.name), stored_text(keys::lastRomanizationMode.name));
  if (!answer) return std::nullopt;
  if (answer->last_romanization_mode) {
    store_.set(keys::lastRomanizationMode.name, kInputModes.rawValue(*answer->last_romanization_mode));
  }
  store_.set(keys::inputMode.name, kInputModes.rawValue(answer->mode));
  return answer->mode;
}

void SettingsStore::reset_general_settings() {
  for (std::string_view name : kGeneralSettingsResetKeys) store_.remove(name);
}

void SettingsStore::reset_appearance_settings() {
  for (std::string_view name : kAppearanceSettingsResetKeys) store_.remove(name);
}

void SettingsStore::reset_dictionary_sources() {
  for (std::string_view name : kDictionarySourceResetKeys) store_.remove(name);
}

void SettingsStore::reset_composing_shortcuts(std::span<const std::string> field_settings_keys) {
  for (const std::string& name : field_settings_keys) store_.remove(name);
}

namespace retired_settings_cleanup {

void carry_over_hyphenless_roman(platform::PreferenceStore& store) {
  constexpr std::string_view kRetired = "hyphenlessRomanEnabled";
  const auto retired = store.object(kRetired);
  if (!retired) return;
  const bool* on = retired->boolean();
  if (on && *on && !store.object(keys::syllableSeparator.name)) {
    store.set(keys::syllableSeparator.name, kSyllableSeparators.rawValue(SyllableSeparator::noSeparator));
  }
  store.remove(kRetired);
}

void run(platform::PreferenceStore& store) {
  carry_over_hyphenless_roman(store);
  for (std::string_view name : kRetiredDefaultsNames) store.remove(name);
}

}  // namespace retired_settings_cleanup

}  // namespace palvo::shell::settings
