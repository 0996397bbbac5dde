// The user-data payload: open and usage recording, and every page method once the stores are ready, all on the
// process-wide user-data handle.
#pragma once

#include "engine/dispatch/roads.h"
#include "engine/userdata/handle.h"
#include "user_data.pb.h"

namespace palvo::dispatch {

// On the process's handle.
RoadResult serve_user_data(const RequestContext& context, const engine::UserDataRequest& request,
                           engine::UserDataResponse& answer);

// On `handle`: a refusal is FAIL_INVARIANT, a store failure FAIL_IO.
RoadResult serve_user_data_on(userdata::handle::UserDataHandle& handle, const engine::UserDataRequest& request,
                              engine::UserDataResponse& answer);

}  // namespace palvo::dispatch
