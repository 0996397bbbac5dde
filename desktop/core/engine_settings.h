// What the engines are told of the user's preferences: the fixed record a settings document reduces to, the
// dictionary-source switches, and the engine configuration filled from them.
#pragma once

#include <span>
#include <string_view>

#include "desktop/core/settings_document.h"
#include "desktop/core/settings_key.h"
#include "envelope.pb.h"
#include "lexicon.pb.h"

namespace palvo_desktop_core {

// `EngineSettings` itself is declared with the settings document.

// One row of the dictionary-source table: the setting, the string key of its caption in the settings window,
// and the engine switch it feeds.
struct DictionarySourceToggle {
  SettingsKey key;
  std::string_view caption_key;
  void (*set)(palvo::engine::DictionarySourceToggles& toggles, bool on);
};

// The twenty-four rows in the order the whitelist and the settings window list them. The main source's own
// switch ("moeDictEnabled") is not a row: it is one of the plain boolean settings.
std::span<const DictionarySourceToggle> dictionary_source_toggles();

// The engine's names of the choices: "tl", "poj", "tps".
std::string_view input_mode_code(InputMode mode);
palvo::engine::CandidateDisplayMode to_engine(CandidateDisplayMode mode);
palvo::engine::SyllableSeparator to_engine(SyllableSeparator separator);

// The configuration snapshot of an engine request made under these settings.
palvo::engine::AppConfig app_config(const EngineSettings& settings);

}  // namespace palvo_desktop_core
