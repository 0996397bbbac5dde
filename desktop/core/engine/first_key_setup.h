// First-key setup: before the first key can be converted, the engine gets its four dictionary artefacts and the
// user's data stores. Runs once per process, at the first prepare; later prepares answer the kept statistics.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "desktop/core/desktop_runtime.h"
#include "desktop/core/engine/bridge.h"

namespace palvo_desktop_core::dictionary_artifacts {

// The four artefacts in the dictionaries directory, in the order they are checked and installed.
struct DictionaryArtifacts {
  std::string trie;       // "dictionary.fst"
  std::string records;    // "dictionary.bin"
  std::string association;// "association.bin"
  std::string syllables;  // "syllables.fst"

  static DictionaryArtifacts in(const std::string& directory);
  std::array<const std::string*, 4> in_order() const { return {&trie, &records, &association, &syllables}; }
};

// The first artefact that is missing or empty.
struct DictionaryArtifactsError {
  std::string path;
  // "dictionary artefact missing or empty: {path}"
  std::string display() const;
};

// Each must exist (links followed), be a regular file and hold at least one byte; a directory counts as missing.
std::expected<void, DictionaryArtifactsError> check(const DictionaryArtifacts& artifacts);

}  // namespace palvo_desktop_core::dictionary_artifacts

namespace palvo_desktop_core::runtime {

struct LexiconStats {
  std::uint64_t dictionary_record_count = 0;
  std::uint64_t prefix_index_entry_count = 0;
  bool operator==(const LexiconStats&) const = default;
};

struct FirstKeySetup {
  std::optional<LexiconStats> lexicon;  // absent when the dictionaries were not installed
};

// The setup itself, run by `DesktopRuntime::prepare_for_first_key` the first time only.
FirstKeySetup run_first_key_setup(const DesktopRuntime& runtime, const EngineBridge& bridge);

// The runtime's bridge, or the engine dispatcher's when it has none.
const EngineBridge& engine_bridge_of(const DesktopRuntime& runtime);

}  // namespace palvo_desktop_core::runtime
