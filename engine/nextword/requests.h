// The dispatcher-facing side of next-word prediction: protocol messages in, protocol messages out. The dispatcher
// calls handle_nextword for the `nextword` payload and, through the handshake (handshake.h), for each next-word
// effect of a composing answer.
#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "engine/nextword/association_sources.h"
#include "engine/nextword/handle.h"
#include "engine/nextword/reading_services.h"
#include "engine/nextword/types.h"
#include "envelope.pb.h"
#include "nextword.pb.h"

namespace palvo::nextword {

// What one next-word request may use besides the engine. `user_associations` is null until user data is open.
struct NextWordServices {
  EngineHandle& engine;
  const ReadingServices& readings;
  const ContinuationSource& continuations;
  UserAssociations* user_associations = nullptr;
};

PredictionConfig prediction_config(const engine::AppConfig& config);

// The request's method as the engine's intent. No method, a decision member without its input, and an unexpanded
// predict_next become the refusals the engine reports after its generation check.
RequestMethod intent_from_request(const engine::NextWordRequest& request);

// The association look-up mask of a predict_next: no toggles gives 0 (no dictionary rows), all nine first
// switches give every source, otherwise one bit per switch that is on.
std::uint32_t association_source_mask(const engine::PredictNext& predict);

// Every method but predict_next passes unchanged; predict_next becomes filter_predictions with the dictionary
// continuations followed by `user_rows` (that order is the ranking's tie-break order).
engine::NextWordRequest expand_predict_next(const engine::NextWordRequest& request,
                                            std::vector<RawNextWordPrediction> user_rows,
                                            const ContinuationSource& continuations);

engine::DecideResult to_proto(const DecideResult& result);
engine::FilterResult to_proto(const FilterResult& result);
engine::NextWordResponse to_response(const NextWordResult& result);

// Gathers the user's rows for predict_next, expands it, lets the engine decide under `generation`, and queues the
// associations it learned when user data is open. Engine refusals come back unchanged and record nothing.
std::expected<engine::NextWordResponse, NextWordError> handle_nextword(const engine::NextWordRequest& request,
                                                                       const engine::AppConfig& config,
                                                                       std::uint64_t generation,
                                                                       const NextWordServices& services);

}  // namespace palvo::nextword
