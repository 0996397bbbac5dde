#include "shell/strings/display_language_store.h"

#include <cstdlib>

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

std::string DisplayLanguageStore::system_language_subtag() {
  return language_subtag_from_environment([](const char* name) { return std::getenv(name); });
}

std::string DisplayLanguageStore::language_subtag_from_environment(
    const std::function<const char*(const char*)>& getenv) {
  const auto value = [&](const char* name) -> std::string_view {
    const char* found = getenv(name);
    return found ? std::string_view(found) : std::string_view();
  };
  // The locale in force decides whether LANGUAGE counts at all: under C or POSIX it is ignored.
  std::string_view locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = value(name);
    if (!locale.empty()) break;
  }
  const auto no_language = [](std::string_view tag) {
    return tag.empty() || tag == "C" || tag == "POSIX" || tag.starts_with("C.") || tag.starts_with("POSIX.");
  };
  std::string_view first = locale;
  if (!no_language(locale)) {
    std::string_view list = value("LANGUAGE");
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      const std::string_view entry = list.substr(0, colon);
      if (!entry.empty()) {
        first = entry;
        break;
      }
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  if (no_language(first)) return "";
  std::string subtag;
  for (char c : first) {
    if (c == '_' || c == '-' || c == '.' || c == '@') break;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c < 'a' || c > 'z') return "";
    subtag += c;
  }
  return subtag;
}

}  // namespace palvo::shell::strings
