#pragma once
// The preedit of an answer: the raw buffer, the text the client marks (nailed words, then the shown buffer)
// and the caret inside it in UTF-16 code units, the unit of the platform's marked-text calls.
#include <optional>

#include "composing.pb.h"
#include "engine/composing/engine_state.h"
#include "engine/composing/lexicon_access.h"
#include "envelope.pb.h"

namespace palvo::composing::transition {

// Whether the cached conversion may be shown under this request's settings.
bool conversion_usable(const EngineState& state, const engine::AppConfig& config);

// Idle (no state): empty texts and caret 0. `lexicon` may be null (no compound joins).
engine::ComposingResponse::Preedit phase_preedit(const std::optional<EngineState>& state,
                                                 const engine::AppConfig& config, const LexiconAccess* lexicon);

}  // namespace palvo::composing::transition
