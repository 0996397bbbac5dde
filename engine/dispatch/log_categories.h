// The log categories the dispatcher's files write under.
#pragma once

#include <string_view>

namespace palvo::dispatch {

inline constexpr std::string_view kDispatchCategory = "dispatch";
inline constexpr std::string_view kUserDataCategory = "dispatch::user_data::with_stores";

}  // namespace palvo::dispatch
