/*
 * Turns a system time into whole milliseconds since the Unix epoch and reads the real-time clock
 * in that form, giving 0 when the reading fails.
 */
#include "desktop/core/engine/clock.h"

#include <limits>

namespace palvo_desktop_core::engine::clock {

std::int64_t millis_since_epoch(const std::timespec& time) {
  if (time.tv_sec < 0) return 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const auto seconds = static_cast<std::int64_t>(time.tv_sec);
  const std::int64_t extra = static_cast<std::int64_t>(time.tv_nsec) / 1'000'000;
  // Tested by division, because the multiplication below could itself overflow.
  if (seconds > (kMax - extra) / 1000) return kMax;
  return seconds * 1000 + extra;
}

std::int64_t SystemClock::now_ms() const {
  std::timespec now{};
  if (::timespec_get(&now, TIME_UTC) != TIME_UTC) return 0;
  return millis_since_epoch(now);
}

}  // namespace palvo_desktop_core::engine::clock
