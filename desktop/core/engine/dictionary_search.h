// The dictionary search of the settings window: the engine's lexicon is asked for matching entries, and the first
// few become hits with a stable key, source badges and outside-dictionary links. Takes no lock of the desktop
// core: it reads only the request's own settings document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/core/engine/bridge.h"
#include "desktop/core/settings_document.h"
#include "desktop_shell.pb.h"

namespace palvo_desktop_core::engine::dictionary_search {

struct DictionarySearchResult {
  std::string roman;
  std::string lookup_tl;  // the reading the outside links look up
  std::optional<std::string> hanji;
  std::vector<int> sources;                     // codes 1 to 13, in the engine's order
  std::variant<std::int64_t, std::string> id;   // system id, or custom-dictionary id

  // "system:42" or "custom:<id>".
  std::string key() const;
  // The badge string key of each source, each key once, in the order the sources first name it.
  std::vector<std::string> badge_keys() const;
};

inline constexpr std::uint32_t kSearchLimit = 20;
inline constexpr std::size_t kHitCount = 5;

// The engine's rows in order; a row without id is dropped. No answer: no results.
std::vector<DictionarySearchResult> search(std::string_view query, const SettingsDocument& document,
                                           const EngineBridge& bridge);

// The badge string key of a source code 1 to 13; none for any other value.
std::optional<std::string_view> badge_key(int source);

// `search`, then the first five results made into hits.
std::vector<palvo::desktop_shell::DictionarySearchHit> hits(std::string_view query, const SettingsDocument& document,
                                                            const EngineBridge& bridge);

}  // namespace palvo_desktop_core::engine::dictionary_search
