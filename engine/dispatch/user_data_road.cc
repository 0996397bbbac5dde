/*
 * Hands a user-data request to the user-data module and translates its outcome for the dispatcher.
 * The process-wide entry only chooses the handle, so both entries share one path.
 */
#include "engine/dispatch/user_data_road.h"

#include "engine/userdata/requests.h"

namespace palvo::dispatch {

RoadResult serve_user_data_on(userdata::handle::UserDataHandle& handle, const engine::UserDataRequest& request,
                              engine::UserDataResponse& answer) {
  using Failure = userdata::requests::PageFailure;
  auto served = userdata::requests::serve(handle, request);
  if (!served) {
    Failure& failure = served.error();
    switch (failure.kind) {
      case Failure::Kind::StoreFailed: return std::unexpected(DispatchError::io(std::move(failure.text)));
      // Leaves the switch for the invariant error below it.
      case Failure::Kind::Refused: break;
    }
    return std::unexpected(DispatchError::invariant(std::move(failure.text)));
  }
  // Written only on success; a failure leaves the caller's answer as it was.
  answer = std::move(*served);
  return {};
}

RoadResult serve_user_data(const RequestContext&, const engine::UserDataRequest& request,
                           engine::UserDataResponse& answer) {
  return serve_user_data_on(userdata::handle::UserDataHandle::process(), request, answer);
}

}  // namespace palvo::dispatch
