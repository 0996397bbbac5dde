// Carries out what a key means: turns one composing key intent into engine calls through the composing manager,
// refreshes or closes the candidate list, commits candidates, places and arms the automatic space, and decides
// whether the key is consumed or passed through to the application. Everything the shell must do is recorded,
// in order, on the request's surface. Keeps no state of its own between requests.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "desktop/core/composing/manager.h"
#include "desktop/core/composing/outcomes.h"
#include "desktop/core/composing/presentation.h"
#include "desktop/core/composing/recording_surface.h"
#include "desktop/core/keys/intent.h"
#include "desktop/core/keys/key_event.h"

namespace palvo_desktop_core::composing::intent_executor {

class IntentExecutor {
 public:
  IntentExecutor(ComposingManager& manager, CandidateSource& candidates)
      : manager_(&manager), candidates_(&candidates) {}

  // True when the key is consumed. A change between phonetic-symbol input and a romanisation while a
  // composition is open commits that composition first, once; the session layer needs no commit of its own
  // for the mode change: it hands over the key's intent and this step does it.
  bool perform_intent(const keys::intent::ComposingKeyIntent& intent, const KeyEventSnapshot& snapshot,
                      const SettingsDocument& document, RecordingSurface& surface);

  // Fetches the candidates for the composition and replaces or clears the candidate source.
  void refresh_list(const SettingsDocument& document);
  void commit_candidate(std::optional<std::size_t> index, bool alternate, const SettingsDocument& document,
                        RecordingSurface& surface);
  // True when `text` was placed in place of the preceding automatic space.
  bool swap_auto_space(std::string_view text, const SettingsDocument& document, RecordingSurface& surface);
  void append_auto_space(bool enabled, bool earns, RecordingSurface& surface);
  void close_list(RecordingSurface& surface);
  void close_open_list(RecordingSurface& surface);

 private:
  void refresh(const SettingsDocument& document, RecordingSurface& surface);
  // The shared "send" step: one composing request, its answer applied; nothing without an answer.
  std::optional<ComposingTransition> send_and_apply(palvo::engine::ComposingRequest method,
                                                    std::string_view action, std::string_view operation,
                                                    const EngineSettings& settings, RecordingSurface& surface);
  void tps_key(std::string_view key, const SettingsDocument& document, RecordingSurface& surface);
  void commit_then_insert(std::string_view text, const SettingsDocument& document, RecordingSurface& surface);
  bool pass_through(const KeyEventSnapshot& snapshot, const SettingsDocument& document, RecordingSurface& surface);
  // After a whole-composition commit: close the list and place the automatic space the commit earned.
  void commit(const std::optional<CompositionCommit>& committed, const SettingsDocument& document,
              RecordingSurface& surface);

  ComposingManager* manager_;
  CandidateSource* candidates_;
};

// Auto spacing: "autoSpaceEnabled", or output in both scripts in effect.
bool auto_spacing(const SettingsDocument& document);

// The answer of the pass-through swap query: whether the text the key would insert (full-width where the
// settings ask for it) attaches as punctuation while auto spacing is on. The panel is not consulted.
bool pass_through_may_swap(const KeyEventSnapshot& snapshot, const SettingsDocument& document,
                           const EngineBridge& bridge);

}  // namespace palvo_desktop_core::composing::intent_executor

namespace palvo_desktop_core {
using composing::intent_executor::IntentExecutor;
}  // namespace palvo_desktop_core
