// What one committed word teaches the stores (`UserDataStores::record_usage`, declared in stores.h) and the
// plain pick of the engine's record-usage request. Both only queue writes and never report to the caller.
#pragma once

#include <string_view>

#include "engine/userdata/stores.h"

namespace palvo::userdata::usage_recording {

// The store setups' `write_pick`: one plain pick of (display text, canonical TL) on the frequency store.
void write_pick(const stores::UserDataStores& stores, std::string_view display_text, std::string_view canonical_tl);

}  // namespace palvo::userdata::usage_recording
