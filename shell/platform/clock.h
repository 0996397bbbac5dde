// Time as the shell reads it: the wall clock for dates that are stored or sent to the core, and the continuous
// clock (which keeps counting while the computer sleeps) for delays.
#pragma once

#include <chrono>
#include <cstdint>

namespace palvo::shell::platform {

// Millisecond wall time; wide enough for the "distant past" default of stored dates.
using WallTime = std::chrono::sys_time<std::chrono::milliseconds>;
// Time on the continuous clock, counted from an arbitrary origin.
using ContinuousTime = std::chrono::time_point<std::chrono::steady_clock, std::chrono::milliseconds>;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual WallTime now() const = 0;
  virtual ContinuousTime continuous_now() const = 0;

  std::int64_t now_ms() const { return now().time_since_epoch().count(); }
};

}  // namespace palvo::shell::platform
