/*
 * Builds the ordered list of settings the core accepts and answers lookups by name.
 * `key_path_settings` assembles it from four groups, `whitelist` keeps the one shared copy, and
 * `find_setting` hashes names to entries of that copy. The index holds views and pointers into the
 * list, so the list must stay unchanged and in place once it has been built.
 */
#include "desktop/core/key_path.h"

#include <unordered_map>

#include "desktop/core/engine_settings.h"

namespace palvo_desktop_core::settings::key_path {

std::string_view KeyPathSetting::name() const {
  if (const Text* t = text()) return t->name;
  return std::get<Switch>(value_).key.name;
}

std::vector<KeyPathSetting> key_path_settings() {
  namespace k = settings_keys;
  namespace n = setting_names;
  std::vector<KeyPathSetting> out;
  // 4 texts with defaults, 11 plain switches, 24 dictionary rows and 10 chords make 49, so the
  // vector does not reallocate while it fills.
  out.reserve(49);
  for (const auto& [name, fallback] : {std::pair{n::kInputMode, n::kInputModeDefault},
                                       std::pair{n::kToneInputScheme, n::kToneInputSchemeDefault},
                                       std::pair{n::kCandidateDisplayMode, n::kCandidateDisplayModeDefault},
                                       std::pair{n::kSyllableSeparator, n::kSyllableSeparatorDefault}}) {
    out.emplace_back(KeyPathSetting::Text{std::string(name), std::string(fallback)});
  }
  for (const SettingsKey& key :
       {k::kIsTranslateSwapped, k::kOutputBothScripts, k::kAutoSpaceEnabled, k::kCandidateWindowEnabled,
        k::kLiteralRomanCandidateEnabled, k::kNasalMarkerUppercaseEnabled, k::kKhinsiannInHanjiEnabled,
        k::kCAffricateEnabled, k::kFHyphenEnabled, k::kCustomDictEnabled, k::kMoeDictEnabled}) {
    out.emplace_back(KeyPathSetting::Switch{key});
  }
  for (const DictionarySourceToggle& row : dictionary_source_toggles()) {
    out.emplace_back(KeyPathSetting::Switch{row.key});
  }
  for (std::string_view name : kComposingChordSettings) {
    // No default is given, because an absent chord has to stay distinct from a stored one: the
    // bindings answer absence with the shipped chord and an empty text with no chord.
    out.emplace_back(KeyPathSetting::Text{std::string(name), std::nullopt});
  }
  return out;
}

const std::vector<KeyPathSetting>& whitelist() {
  static const std::vector<KeyPathSetting> list = key_path_settings();
  return list;
}

const KeyPathSetting* find_setting(std::string_view name) {
  // Built with the list; 49 names hash faster than a walk on every snapshot entry.
  static const std::unordered_map<std::string_view, const KeyPathSetting*> index = [] {
    std::unordered_map<std::string_view, const KeyPathSetting*> map;
    for (const KeyPathSetting& setting : whitelist()) map.emplace(setting.name(), &setting);
    return map;
  }();
  const auto found = index.find(name);
  return found != index.end() ? found->second : nullptr;
}

}  // namespace palvo_desktop_core::settings::key_path
