/*
 * Runs next-word requests with sources gathered for that one request and translates the engine's
 * errors into dispatch errors. The road takes the configuration and generation from its context,
 * and writes the answer only on success.
 */
#include "engine/dispatch/nextword_road.h"

#include "engine/dispatch/nextword_services.h"
#include "engine/nextword/requests.h"

namespace palvo::dispatch {

namespace user_data {

std::expected<engine::NextWordResponse, nextword::NextWordError> handle_nextword(const engine::NextWordRequest& request,
                                                                                 const engine::AppConfig& config,
                                                                                 std::uint64_t generation) {
  // Must be a named local: the services borrow a raw pointer from it, so it has to live until the
  // handler returns.
  const NextWordSources sources;
  return nextword::handle_nextword(request, config, generation, sources.services());
}

}  // namespace user_data

// Without a default label, compilers can warn about an unhandled kind; until it gets a case, it
// ends as invariant.
DispatchError nextword_failure(nextword::NextWordError error) {
  switch (error.kind) {
    case nextword::NextWordErrorKind::Internal: return DispatchError::internal(std::move(error.text));
    case nextword::NextWordErrorKind::MissingMethod:
    case nextword::NextWordErrorKind::MissingDecisionInput:
    case nextword::NextWordErrorKind::InvalidSource:
    case nextword::NextWordErrorKind::PredictNextNotExpanded: break;
  }
  return DispatchError::invariant(std::move(error.text));
}

RoadResult serve_nextword(const RequestContext& context, const engine::NextWordRequest& request,
                          engine::NextWordResponse& answer) {
  auto served = user_data::handle_nextword(request, context.config, context.generation);
  if (!served) return std::unexpected(nextword_failure(std::move(served.error())));
  answer = std::move(*served);
  return {};
}

}  // namespace palvo::dispatch
