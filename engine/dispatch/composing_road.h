// The `composing` member: the user-data stores lent to the composing engine while user data is open, the
// learned phrase and usage of a commit queued to the stores, and the next-word handshake on the answer.
// `fetch_at_pos` is answered by fetch at a position (fetch_at_position.h).
#pragma once

#include "composing.pb.h"
#include "engine/composing/handle.h"
#include "engine/dispatch/roads.h"
#include "engine/nextword/handshake.h"

namespace palvo::userdata::handle {
class UserDataHandle;
}

namespace palvo::dispatch {

RoadResult serve_composing(const RequestContext& context, const engine::ComposingRequest& request,
                           engine::ComposingResponse& answer);

// The same road on an engine, a user-data handle and a next-word handler of the caller's (tests); the
// `fetch_at_pos` method is not served here.
RoadResult serve_composing_on(composing::EngineHandle& engine, const userdata::handle::UserDataHandle& user_data,
                              const nextword::NextWordHandler& next_word, const RequestContext& context,
                              const engine::ComposingRequest& request, engine::ComposingResponse& answer);

}  // namespace palvo::dispatch
