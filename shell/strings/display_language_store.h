// The display language in force: the user's choice (or the system's language) turned into the language shown,
// kept current when the preference changes, with the resolver everything that shows text reads.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/platform/desktop_services.h"
#include "shell/platform/handle.h"
#include "shell/settings/settings_store.h"
#include "shell/strings/display_language.h"
#include "shell/strings/string_resolver.h"

namespace palvo::shell::strings {

class DisplayLanguageStore {
 public:
  using SubtagSource = std::function<std::string()>;

  // Reads "displayLanguage" (absent: system; a text naming no language: hanji) and observes it from now on.
  // `device_language_subtag` is asked again at every apply: nothing watches the device language itself.
  DisplayLanguageStore(settings::SettingsStore settings, SubtagSource device_language_subtag);
  DisplayLanguageStore(const DisplayLanguageStore&) = delete;
  DisplayLanguageStore& operator=(const DisplayLanguageStore&) = delete;

  const StringResolver& resolver() const { return resolver_; }
  DisplayLanguage selected() const { return selected_; }

  // Runs on the main thread once the effective language has changed (not when only the choice changed).
  void setLanguageDidChange(std::function<void()> callback) { language_did_change_ = std::move(callback); }

  // Stores the user's pick and applies it at once; the preference observer then applies it again to no effect.
  void setLanguage(DisplayLanguage language);
  // Reads the preference again (and the device language with it) and applies what it finds.
  void refresh();
  // The picker's label: each language in its own script; `system` in the current display language.
  std::string_view selectionLabel(DisplayLanguage language) const;

  // The device's subtag: the language code of the user's first preferred language, lower-cased; empty when the
  // desktop names no language or the first names no language code.
  static std::string languageSubtag(const std::vector<std::string>& preferred_languages);
  static SubtagSource systemLanguageSubtag(const platform::DesktopServices& desktop);

 private:
  DisplayLanguage storedChoice() const;
  void apply(DisplayLanguage selected);

  settings::SettingsStore settings_;
  SubtagSource device_language_subtag_;
  DisplayLanguage selected_ = DisplayLanguage::system;
  StringResolver resolver_;
  std::function<void()> language_did_change_;
  platform::Observation observation_;  // last: dropped first, so no handler outlives the fields it reads
};

}  // namespace palvo::shell::strings
