// The phonetics and letter-case payloads, served with the phonetics functions; neither touches any state.
#pragma once

#include "case.pb.h"
#include "engine/dispatch/roads.h"
#include "phonetics.pb.h"

namespace palvo::dispatch {

// A request without a method is the only failure: FAIL_INVARIANT after the phonetics layer's own warning.
RoadResult serve_phonetics(const RequestContext& context, const engine::PhoneticsRequest& request,
                           engine::PhoneticsResponse& answer);

// Runs in the configuration's input mode. No method, or a tone case of unknown kind, is a missing method.
RoadResult serve_case_transform(const RequestContext& context, const engine::CaseRequest& request,
                                engine::CaseResponse& answer);

}  // namespace palvo::dispatch
