/*
 * Reads the system's wall and boot-time clocks, both cut to whole milliseconds.
 */
#include "shell/platform/system_clock.h"

#include <time.h>

namespace palvo::shell::platform {

WallTime SystemClock::now() const {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

ContinuousTime SystemClock::continuous_now() const {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  // Division drops the rest: 12 s and 345,678,901 ns give 12,345 ms.
  return ContinuousTime(std::chrono::milliseconds(static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000));
}

}  // namespace palvo::shell::platform
