// The desktop's mirror of the one composition the composing engine keeps: what the engine last said about it,
// under which input mode (and, for phonetic-symbol input, which settings) it was typed, and the calls that play
// engine answers into the shell, commit and cancel it, and tell the next-word engine about text typed outside it.
// One per process, inside the shared composing context, touched only under that context's lock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/core/composing/presentation.h"
#include "desktop/core/composing/surface.h"
#include "desktop/core/engine/bridge.h"
#include "desktop/core/engine/clock.h"
#include "desktop/core/engine/next_word.h"
#include "desktop/core/engine_settings.h"
#include "desktop/core/snapshot_settings.h"

namespace palvo_desktop_core::composing::manager {

// A commit of the whole composition: the commit result without its transition.
struct CompositionCommit {
  std::string document_text;
  palvo::engine::CommitOutcome outcome = palvo::engine::COMMIT_OUTCOME_UNSPECIFIED;
  bool wrote_romanization = false;
  bool earns_auto_space = false;
  bool leaves_trailing_auto_space = false;
  bool taught_next_word = false;
};

class ComposingManager {
 public:
  ComposingManager(std::shared_ptr<const SettingsProvider> settings, NextWordPort& next_word, const Clock& clock,
                   const EngineBridge& bridge);

  const std::string& raw_input() const { return raw_input_; }
  const std::string& display_text() const { return display_text_; }
  std::uint32_t caret_utf16() const { return caret_utf16_; }
  bool is_composing() const { return composing_; }
  std::optional<InputMode> composition_input_mode() const { return composition_input_mode_; }
  const std::optional<EngineSettings>& composition_settings() const { return composition_settings_; }
  // Where the candidate window is anchored in the marked text: the caret of a composition begun in
  // phonetic-symbol input, else the end of the display text; in UTF-16 units.
  std::uint32_t candidate_anchor_utf16() const;

  // The composing context's generation; the context changes it, the manager only reads it.
  std::uint64_t generation() const { return generation_; }
  void set_generation(std::uint64_t generation) { generation_ = generation; }
  // No composition, no recorded mode or settings, empty texts, caret 0 (owner change and release).
  void reset();

  SharedSettingsDocument document() const { return settings_->current(); }
  // The stored settings of a phonetic-symbol composition, else the engine settings of `document`.
  EngineSettings settings_of_composition(const SettingsDocument& document) const;
  EngineSettings settings_of_composition() const { return settings_of_composition(*document()); }

  void apply(const std::optional<ComposingTransition>& transition, const EngineSettings& settings,
             ComposingEffectExecutor& executor);
  void apply(const ComposingTransition& transition, const EngineSettings& settings, ComposingEffectExecutor& executor);
  // Steps 2 and 3 of `apply` alone: the state, without effects and without storing composition settings.
  void absorb(const ComposingTransition& transition, const EngineSettings& settings);

  // Cells for the candidates under the settings in force.
  presentation::Presentation presentation(const std::vector<ContinuousCandidate>& candidates,
                                          std::vector<PresentedCandidate> storage = {}) const;

  void cancel_composition(ComposingEffectExecutor& executor);
  // The commit when the engine finalized it; nothing without an answer (the composition stands) or when it did
  // not finalize.
  std::optional<CompositionCommit> commit_composition(ComposingEffectExecutor& executor);
  // Only digits, punctuation and symbols reach the next-word engine.
  void note_character_typed_outside_composition(std::string_view text);
  // Tells the next-word engine to forget its context under `settings`.
  void forget_context(const EngineSettings& settings);

  // One composing request under `settings` with this generation and the clock's now: the answer's transition
  // and, when it carries them, its candidates (read into `storage`).
  std::optional<ContinuousFetchResult> send(palvo::engine::ComposingRequest method, std::string_view operation,
                                            const EngineSettings& settings,
                                            std::vector<ContinuousCandidate> storage = {}) const;

  const EngineBridge& bridge() const { return *bridge_; }
  const Clock& clock() const { return *clock_; }

 private:
  std::shared_ptr<const SettingsProvider> settings_;
  NextWordPort* next_word_;
  const Clock* clock_;
  const EngineBridge* bridge_;

  std::string raw_input_;
  std::string display_text_;
  std::uint64_t generation_ = 1;
  std::uint32_t caret_utf16_ = 0;
  std::optional<EngineSettings> composition_settings_;
  bool composing_ = false;
  std::optional<InputMode> composition_input_mode_;
};

// UTF-16 code units of a UTF-8 text: a character outside the Basic Multilingual Plane counts two.
std::uint32_t utf16_length(std::string_view text);

// "append", "telexKey" ...: the manager's actions name themselves at debug level under this target.
void log_action(std::string_view name);

}  // namespace palvo_desktop_core::composing::manager

namespace palvo_desktop_core {
using composing::manager::ComposingManager;
using composing::manager::CompositionCommit;
}  // namespace palvo_desktop_core
