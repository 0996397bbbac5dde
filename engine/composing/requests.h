#pragma once
// A composing request message becomes an Intent.
#include <optional>

#include "composing.pb.h"
#include "engine/composing/api.h"

namespace palvo::composing::requests {

// None when the request has no method.
std::optional<Intent> to_intent(const engine::ComposingRequest& request);

ContinuousPick to_pick(const engine::CommitContinuous& message);
std::optional<CommitScript> to_script(int value);
std::optional<CaretDirection> to_direction(int value);

}  // namespace palvo::composing::requests
