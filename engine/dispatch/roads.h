// The engine roads: one handler per payload member of the engine Request. A road reads its request member and
// fills the answer member of the same number; on failure it returns a DispatchError and the dispatcher answers
// the request's id, the kind's code and no payload, with the member's log line.
//
// To plug a road in, declare its handler in the road's own header and name it in `engine_roads()` (roads.cc).
// A member without a handler is answered FAIL_INVARIANT.
#pragma once

#include <cstdint>

#include "engine/dispatch/dispatch_error.h"
#include "envelope.pb.h"

namespace palvo::dispatch {

// What every road may read of the envelope; it lives for the one request.
struct RequestContext {
  std::uint32_t id = 0;
  std::uint64_t generation = 0;
  const engine::AppConfig& config;  // the snapshot, or an all-default AppConfig when the request had none
};

template <class In, class Out>
using Road = RoadResult (*)(const RequestContext& context, const In& request, Out& answer);

struct Roads {
  Road<engine::PhoneticsRequest, engine::PhoneticsResponse> phonetics = nullptr;
  Road<engine::ComposingRequest, engine::ComposingResponse> composing = nullptr;
  Road<engine::LexiconRequest, engine::LexiconResponse> lexicon = nullptr;
  Road<engine::NextWordRequest, engine::NextWordResponse> nextword = nullptr;
  Road<engine::CaseRequest, engine::CaseResponse> case_transform = nullptr;
  Road<engine::UserDataRequest, engine::UserDataResponse> user_data = nullptr;
};

// The roads of this build.
const Roads& engine_roads();

// Serves the request's member (it must have one) through `roads`; fills `answer`'s member on success.
RoadResult route(const Roads& roads, const RequestContext& context, const engine::Request& request,
                 engine::Response& answer);

// Writes the member's log line for a failed road.
void report_failure(engine::Request::PayloadCase member, std::uint32_t id, const DispatchError& error);

}  // namespace palvo::dispatch
