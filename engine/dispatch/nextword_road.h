// The next-word payload, and the one next-word handler that the composing road's handshake calls as well.
#pragma once

#include <cstdint>
#include <expected>

#include "engine/dispatch/roads.h"
#include "engine/nextword/types.h"
#include "envelope.pb.h"
#include "nextword.pb.h"

namespace palvo::dispatch {

namespace user_data {

// Answers one next-word request on the process's next-word engine with this request's sources
// (nextword_services.h): user rows and dictionary continuations for predict_next, the learned associations
// queued to the user association store. Engine refusals come back unchanged.
std::expected<engine::NextWordResponse, nextword::NextWordError> handle_nextword(const engine::NextWordRequest& request,
                                                                                 const engine::AppConfig& config,
                                                                                 std::uint64_t generation);

}  // namespace user_data

// The `nextword` member under the envelope's generation. A fault the engine caught is FAIL_INTERNAL; every other
// refusal FAIL_INVARIANT.
RoadResult serve_nextword(const RequestContext& context, const engine::NextWordRequest& request,
                          engine::NextWordResponse& answer);

// How a next-word error reaches the dispatcher's mapping.
DispatchError nextword_failure(nextword::NextWordError error);

}  // namespace palvo::dispatch
