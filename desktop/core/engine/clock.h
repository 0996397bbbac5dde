// The desktop core's clock: milliseconds since the Unix epoch, behind an interface so tests set the time.
// Header-only, so the runtime (which holds the clock) and the bridge's callers share one definition.
#pragma once

#include <cstdint>
#include <ctime>
#include <limits>

namespace palvo_desktop_core {

namespace engine::clock {

// Whole seconds x 1000 plus nanoseconds / 1,000,000; 0 before the epoch; saturates at the largest int64.
inline std::int64_t millis_since_epoch(const std::timespec& time) {
  if (time.tv_sec < 0) return 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  const auto seconds = static_cast<std::int64_t>(time.tv_sec);
  const std::int64_t extra = static_cast<std::int64_t>(time.tv_nsec) / 1'000'000;
  if (seconds > (kMax - extra) / 1000) return kMax;
  return seconds * 1000 + extra;
}

}  // namespace engine::clock

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_ms() const = 0;
};

// The system's real-time clock.
class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override {
    std::timespec now{};
    if (::timespec_get(&now, TIME_UTC) != TIME_UTC) return 0;
    return engine::clock::millis_since_epoch(now);
  }
};

}  // namespace palvo_desktop_core
