/*
 * Reads preferences as typed values, removes groups of them for the resets, and migrates retired
 * keys. Each typed read fetches the stored object by name, asks it for the wanted kind and falls
 * back when it gets null; enumerations then pass through their raw-value tables, so unknown text
 * falls back as well. Mode switching hands the raw stored texts to a callback and writes back its
 * answer. The resets walk fixed name lists, except for composing shortcuts, whose names the caller
 * supplies.
 */
#include "shell/settings/settings_store.h"

#include <algorithm>

namespace palvo::shell::settings {
namespace {

// Dereferences the parsed default unchecked, so a key passed here must have a default that its
// table contains, as "qwerty" must be in kKeyboardLayouts. Changing a default or a raw value means
// keeping the two in step.
template <class E, std::size_t N>
E read_choice(const platform::PreferenceStore& store, const TextKey& key, const RawValues<E, N>& values) {
  // The defaults are raw values themselves.
  return values.read(store.object(key.name), *values.fromRawValue(key.defaultValue));
}

}  // namespace

// These literals must match the names in settings_key.h exactly, or the reset leaves the real key
// stored. "displayLanguage" is not listed, so the chosen language survives this reset.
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

// The result points into a constant array that lives as long as the program, so callers may keep
// it and must not free it. The match is exact and case-sensitive.
const BoolKey* findBooleanKey(std::string_view name) {
  const auto found = std::find_if(keys::kBooleans.begin(), keys::kBooleans.end(),
                                  [&](const BoolKey& key) { return key.name == name; });
  return found == keys::kBooleans.end() ? nullptr : &*found;
}

// Only keys with a default are searched: "fontType" is found, while "customFontFile" gives null.
const TextKey* findTextKey(std::string_view name) {
  const auto found =
      std::find_if(keys::kTexts.begin(), keys::kTexts.end(), [&](const TextKey& key) { return key.name == name; });
  return found == keys::kTexts.end() ? nullptr : &*found;
}

const OptionalTextKey* findComposingShortcutKey(std::string_view name) {
  const auto found = std::find_if(keys::composingShortcuts.begin(), keys::composingShortcuts.end(),
                                  [&](const OptionalTextKey& key) { return key.name == name; });
  return found == keys::composingShortcuts.end() ? nullptr : &*found;
}

bool SettingsStore::boolean(const BoolKey& key) const {
  const auto stored = store_.object(key.name);
  // The local `stored` stays in scope until the value is copied out, so the pointer taken from it
  // is not used after its source is gone.
  const bool* value = stored ? stored->boolean() : nullptr;
  return value ? *value : key.defaultValue;
}

std::string SettingsStore::text(const TextKey& key) const {
  const auto stored = store_.object(key.name);
  const std::string* value = stored ? stored->text() : nullptr;
  return value ? *value : std::string(key.defaultValue);
}

std::optional<std::string> SettingsStore::text(const OptionalTextKey& key) const {
  const auto stored = store_.object(key.name);
  // A stored empty text is returned as an empty string, not as none; callers that treat both alike
  // must check for it.
  if (const std::string* value = stored ? stored->text() : nullptr) return *value;
  if (key.defaultValue) return std::string(*key.defaultValue);
  return std::nullopt;
}

platform::WallTime SettingsStore::date(const DateKey& key) const {
  const auto stored = store_.object(key.name);
  const platform::WallTime* value = stored ? stored->date() : nullptr;
  return value ? *value : key.defaultValue;
}

// A stored empty list and a missing one look the same to the caller, unlike in bytes(), where none
// is distinct from an empty value.
platform::PreferenceList SettingsStore::textList(std::string_view name) const {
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

InputMode SettingsStore::inputMode() const { return read_choice(store_, keys::inputMode, kInputModes); }
KeyboardLayout SettingsStore::keyboardLayout() const {
  return read_choice(store_, keys::keyboardLayout, kKeyboardLayouts);
}
ToneInputScheme SettingsStore::toneInputScheme() const {
  return read_choice(store_, keys::toneInputScheme, kToneInputSchemes);
}
SyllableSeparator SettingsStore::syllableSeparator() const {
  return read_choice(store_, keys::syllableSeparator, kSyllableSeparators);
}
CandidateDisplayMode SettingsStore::candidateDisplayMode() const {
  return read_choice(store_, keys::candidateDisplayMode, kCandidateDisplayModes);
}

// The shell:: qualifier is needed here and in the next method: the bare name would find the member
// itself, which takes no arguments.
CandidateSlotKeySet SettingsStore::candidateSlotKeySet() const { return shell::candidateSlotKeySet(store_); }

KeyboardLayout SettingsStore::effectiveKeyboardLayout() const { return shell::effectiveKeyboardLayout(store_); }

// A custom or installed type counts only with its file or family name. With "custom" and no file,
// the last branch runs, "custom" matches no built-in raw value, and the result is the system font
// with kind builtIn.
StoredFontSelection SettingsStore::storedFontSelection() const {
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
    // A missing face does not reject the family; it is passed on as an empty string.
    selection.face = text(keys::installedFontFace).value_or("");
  } else {
    selection.choice = kCandidateFontChoices.fromRawValue(type).value_or(CandidateFontChoice::system);
  }
  return selection;
}

SettingsPane SettingsStore::selectedSettingsPane() const {
  // Two fallbacks apply: a missing text becomes "general" inside text(), and a stored text that
  // names no pane becomes general through value_or.
  return kSettingsPanes.fromRawValue(text(keys::selectedSettingsPane)).value_or(SettingsPane::general);
}

std::optional<InputMode> SettingsStore::switchInputMode(InputModeSwitch change, const InputModeSwitcher& ask_core) {
  if (!ask_core) return std::nullopt;
  // Reads without the key's default, so the core can tell an absent mode from a stored one;
  // text(keys::inputMode) would report "tl" for both.
  const auto stored_text = [&](std::string_view name) -> std::optional<std::string> {
    const auto stored = store_.object(name);
    if (const std::string* value = stored ? stored->text() : nullptr) return *value;
    return std::nullopt;
  };
  const auto answer =
      ask_core(change, stored_text(keys::inputMode.name), stored_text(keys::lastRomanizationMode.name));
  if (!answer) return std::nullopt;
  // An answer without a romanisation leaves the previously stored one untouched.
  if (answer->last_romanization_mode) {
    store_.set(keys::lastRomanizationMode.name, kInputModes.rawValue(*answer->last_romanization_mode));
  }
  store_.set(keys::inputMode.name, kInputModes.rawValue(answer->mode));
  return answer->mode;
}

void SettingsStore::resetGeneralSettings() {
  for (std::string_view name : kGeneralSettingsResetKeys) store_.remove(name);
}

// The font page's keys, such as "fontType", are not in this list, so the picked font is kept.
void SettingsStore::resetAppearanceSettings() {
  for (std::string_view name : kAppearanceSettingsResetKeys) store_.remove(name);
}

// "customDictEnabled" is not in the list and keeps its stored value.
void SettingsStore::resetDictionarySources() {
  for (std::string_view name : kDictionarySourceResetKeys) store_.remove(name);
}

// The names are removed as given, without checking them against keys::composingShortcuts; an empty
// span changes nothing.
void SettingsStore::resetComposingShortcuts(std::span<const std::string> field_settings_keys) {
  for (const std::string& name : field_settings_keys) store_.remove(name);
}

void RetiredSettingsCleanup::carryOverHyphenlessRoman(platform::PreferenceStore& store) {
  constexpr std::string_view kRetired = "hyphenlessRomanEnabled";
  const auto retired = store.object(kRetired);
  // Once the old key is gone, later runs stop here, so calling this again is harmless.
  if (!retired) return;
  const bool* on = retired->boolean();
  // Any stored separator object blocks the carry-over, even one of the wrong kind. A retired value
  // that is false or not a boolean writes nothing and is only removed below.
  if (on && *on && !store.object(keys::syllableSeparator.name)) {
    store.set(keys::syllableSeparator.name, kSyllableSeparators.rawValue(SyllableSeparator::noSeparator));
  }
  // Removal comes after the write: if the process stops in between, the old key is still there,
  // and the next run finds the separator set and just removes it.
  store.remove(kRetired);
}

// The names in the loop are dropped without carrying their values anywhere; only the hyphenless
// setting has a successor.
void RetiredSettingsCleanup::run(platform::PreferenceStore& store) {
  carryOverHyphenlessRoman(store);
  for (std::string_view name : retiredDefaultsNames) store.remove(name);
}

}  // namespace palvo::shell::settings
