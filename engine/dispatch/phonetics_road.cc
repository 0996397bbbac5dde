/*
 * Passes each payload to its phonetics handler and moves a success into the answer; a failure
 * becomes a dispatch error that keeps the handler's text.
 */
#include "engine/dispatch/phonetics_road.h"

#include "engine/phonetics/requests.h"

namespace palvo::dispatch {

RoadResult serve_phonetics(const RequestContext&, const engine::PhoneticsRequest& request,
                           engine::PhoneticsResponse& answer) {
  auto served = phonetics::handle_phonetics(request);
  // The error's kind is not examined here, so any failure is reported as invariant.
  if (!served) return std::unexpected(DispatchError::invariant(std::move(served.error().text)));
  answer = std::move(*served);
  return {};
}

RoadResult serve_case_transform(const RequestContext& context, const engine::CaseRequest& request,
                                engine::CaseResponse& answer) {
  auto served = phonetics::handle_case_transform(request, context.config);
  if (!served) {
    switch (served.error().kind) {
      case phonetics::RequestErrorKind::MissingMethod:
        return std::unexpected(DispatchError::no_method(std::move(served.error().text)));
    }
    // Reached only by an error kind that has no case in the switch above.
    return std::unexpected(DispatchError::invariant(std::move(served.error().text)));
  }
  answer = std::move(*served);
  return {};
}

}  // namespace palvo::dispatch
