#include "shell/strings/display_language_store.h"

namespace palvo::shell::strings {

DisplayLanguageStore::DisplayLanguageStore(settings::SettingsStore settings, SubtagSource device_language_subtag)
    : settings_(settings), device_language_subtag_(std::move(device_language_subtag)) {
  selected_ = stored_choice();
  resolver_ = StringResolver{effective_language(selected_, device_language_subtag_ ? device_language_subtag_() : "")};
  // The observation belongs to this store and dropping it cancels handlers not yet run, so `this` stays valid.
  observation_ = settings_.observe_changes(settings::keys::displayLanguage.name, [this] { refresh(); });
}

DisplayLanguage DisplayLanguageStore::stored_choice() const {
  return display_language(settings_.text(settings::keys::displayLanguage)).value_or(DisplayLanguage::hanji);
}

void DisplayLanguageStore::set_language(DisplayLanguage language) {
  settings_.set_text(settings::keys::displayLanguage.name, raw_value(language));
  apply(language);
}

void DisplayLanguageStore::refresh() { apply(stored_choice()); }

void DisplayLanguageStore::apply(DisplayLanguage selected) {
  const DisplayLanguage effective =
      effective_language(selected, device_language_subtag_ ? device_language_subtag_() : "");
  if (selected_ != selected) selected_ = selected;
  if (effective == resolver_.language) return;
  resolver_ = StringResolver{effective};
  if (language_did_change_) language_did_change_();
}

std::string_view DisplayLanguageStore::selection_label(DisplayLanguage language) const {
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

std::string DisplayLanguageStore::language_subtag(const std::vector<std::string>& preferred_languages) {
  if (preferred_languages.empty()) return "";
  std::string subtag;
  for (char c : preferred_languages.front()) {
    if (c == '-' || c == '_' || c == '.' || c == '@') break;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c < 'a' || c > 'z') return "";
    subtag += c;
  }
  return subtag;
}

DisplayLanguageStore::SubtagSource DisplayLanguageStore::system_language_subtag(
    const platform::DesktopServices& desktop) {
  return [&desktop] { return language_subtag(desktop.preferredLanguages()); };
}

}  // namespace palvo::shell::strings
