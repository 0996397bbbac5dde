/*
 * Keeps the chosen language and the resolver for the shown language in step with the preference. A
 * pick and a preference change both end in apply(), which asks for the device subtag again and
 * runs the callback only if the shown language differs.
 */
#include "shell/strings/display_language_store.h"

namespace palvo::shell::strings {

DisplayLanguageStore::DisplayLanguageStore(settings::SettingsStore settings, SubtagSource device_language_subtag)
    : settings_(settings), device_language_subtag_(std::move(device_language_subtag)) {
  selected_ = storedChoice();
  resolver_ = StringResolver{effectiveLanguage(selected_, device_language_subtag_ ? device_language_subtag_() : "")};
  // The observation belongs to this store and dropping it cancels handlers not yet run, so `this` stays valid.
  observation_ = settings_.observeChanges(settings::keys::displayLanguage, [this] { refresh(); });
}

DisplayLanguage DisplayLanguageStore::storedChoice() const {
  // The fallback covers a stored text that matches no raw value exactly, such as "JA".
  return displayLanguage(settings_.text(settings::keys::displayLanguage)).value_or(DisplayLanguage::hanji);
}

void DisplayLanguageStore::setLanguage(DisplayLanguage language) {
  settings_.setText(settings::keys::displayLanguage.name, rawValue(language));
  apply(language);
}

void DisplayLanguageStore::refresh() { apply(storedChoice()); }

void DisplayLanguageStore::apply(DisplayLanguage selected) {
  const DisplayLanguage effective =
      effectiveLanguage(selected, device_language_subtag_ ? device_language_subtag_() : "");
  if (selected_ != selected) selected_ = selected;
  // The choice is already recorded here: going from system to english on an "en" device changes
  // selected_ but runs no callback.
  if (effective == resolver_.language) return;
  resolver_ = StringResolver{effective};
  // The resolver is replaced first, so the callback reads texts in the new language.
  if (language_did_change_) language_did_change_();
}

std::string_view DisplayLanguageStore::selectionLabel(DisplayLanguage language) const {
  switch (language) {
    case DisplayLanguage::system: return resolver_.text(StringKey::settingsDisplayLanguageAutomatic);
    case DisplayLanguage::hanji: return "漢字";
    case DisplayLanguage::tailo: return "Tâi-lô";
    case DisplayLanguage::poj: return "Pe̍h-ōe-jī";
    case DisplayLanguage::japanese: return "日本語";
    case DisplayLanguage::english: return "English";
  }
  return "";
}

std::string DisplayLanguageStore::languageSubtag(const std::vector<std::string>& preferred_languages) {
  if (preferred_languages.empty()) return "";
  std::string subtag;
  for (char c : preferred_languages.front()) {
    // Region, encoding and modifier are cut off: "en_US.UTF-8" gives "en" and "JA-jp" gives "ja".
    if (c == '-' || c == '_' || c == '.' || c == '@') break;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // A non-letter before the first separator discards the whole subtag, so "e1-US" gives "".
    if (c < 'a' || c > 'z') return "";
    subtag += c;
  }
  return subtag;
}

DisplayLanguageStore::SubtagSource DisplayLanguageStore::systemLanguageSubtag(
    const platform::DesktopServices& desktop) {
  // The lambda holds a reference, so `desktop` must outlive every copy of the returned source.
  return [&desktop] { return languageSubtag(desktop.preferredLanguages()); };
}

}  // namespace palvo::shell::strings
