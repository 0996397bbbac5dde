// The core's typed view of the user's preferences: named values after the JSON model, of which only three
// shapes are ever stored (a boolean, a text, a list of texts). A document is built, then shared as
// `SharedSettingsDocument` and never written again, so any thread reads it without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/core/settings_key.h"
#include "lexicon.pb.h"

namespace palvo_desktop_core {

// The engine-facing reduction of a settings document (`SettingsDocument::engine_settings`); the engine
// configuration of every request is filled from it (engine_settings.h).
struct EngineSettings {
  bool hanji_first = false;
  bool full_width_punctuation = false;
  bool literal_roman_candidate = false;
  bool nasal_marker_uppercase = false;
  bool custom_dictionary = false;
  palvo::engine::DictionarySourceToggles dictionary_sources;
  bool hanji_conversion = false;
  bool c_affricate = false;
  bool f_hyphen = false;
  bool khinsiann_in_hanji = false;
  bool output_both_scripts = false;
  InputMode input_mode = InputMode::Tl;
  CandidateDisplayMode candidate_display_mode = CandidateDisplayMode::SideBySide;
  SyllableSeparator syllable_separator = SyllableSeparator::Hyphen;
};

}  // namespace palvo_desktop_core

namespace palvo_desktop_core::settings::document {

using Value = std::variant<bool, std::string, std::vector<std::string>>;

class SettingsDocument {
 public:
  // Advanced by one per stored value, held at its maximum once there. 0 for a new document.
  std::uint64_t revision() const { return revision_; }
  bool empty() const { return values_.empty(); }
  std::size_t size() const { return values_.size(); }

  // Reads never fail: an absent name, or a value of another shape, reads as the default.
  bool boolean(SettingsKey key) const;
  // The stored text, or nothing (absent or not a text).
  std::optional<std::string_view> text(std::string_view name) const;
  // The stored list of texts, or nothing.
  const std::vector<std::string>* string_list(std::string_view name) const;
  const Value* raw(std::string_view name) const;

  // Exact, case-sensitive choices; anything else reads as the first value of the enumeration.
  template <class Choice>
  Choice choice() const;

  // The engine-facing reduction of the document, worked out on the first read and kept: a key reads it several
  // times, and a document is no longer written once it is shared.
  const EngineSettings& engine_settings() const;
  palvo::engine::DictionarySourceToggles dictionary_sources() const;
  // Off in phonetic-symbol input and in the romanisation-only display; else "outputBothScripts".
  bool effective_output_both_scripts() const;

  // Writes, only while the document is being built: a later value under a name replaces the earlier one.
  void set_raw(std::string_view name, Value value);
  void set_string_list(std::string_view name, std::vector<std::string> texts);

  // Names in byte order, for diagnostics and tests.
  std::vector<std::string> names() const;

 private:
  // Made on the first read and kept; threads that race to make it keep the first one stored. A copy or a write
  // forgets it.
  class KeptEngineSettings {
   public:
    KeptEngineSettings() = default;
    KeptEngineSettings(const KeptEngineSettings&) noexcept {}
    KeptEngineSettings& operator=(const KeptEngineSettings&) noexcept {
      forget();
      return *this;
    }
    ~KeptEngineSettings() { forget(); }
    const EngineSettings& get(const SettingsDocument& document) const;
    void forget() noexcept { delete kept_.exchange(nullptr); }

   private:
    mutable std::atomic<const EngineSettings*> kept_{nullptr};
  };

  EngineSettings make_engine_settings() const;

  std::uint64_t revision_ = 0;
  std::map<std::string, Value, std::less<>> values_;  // std::string orders by unsigned bytes
  KeptEngineSettings engine_settings_;
};

template <>
InputMode SettingsDocument::choice<InputMode>() const;
template <>
CandidateDisplayMode SettingsDocument::choice<CandidateDisplayMode>() const;
template <>
SyllableSeparator SettingsDocument::choice<SyllableSeparator>() const;

}  // namespace palvo_desktop_core::settings::document

namespace palvo_desktop_core {
using settings::document::SettingsDocument;
using SharedSettingsDocument = std::shared_ptr<const SettingsDocument>;
}  // namespace palvo_desktop_core
