// The desktop core's clock: milliseconds since the Unix epoch, behind an interface so tests set the time.
#pragma once

#include <cstdint>
#include <ctime>

namespace palvo_desktop_core::engine::clock {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now_ms() const = 0;
};

// The system's real-time clock.
class SystemClock final : public Clock {
 public:
  std::int64_t now_ms() const override;
};

// Whole seconds x 1000 plus nanoseconds / 1,000,000; 0 before the epoch; saturates at the largest int64.
std::int64_t millis_since_epoch(const std::timespec& time);

}  // namespace palvo_desktop_core::engine::clock

namespace palvo_desktop_core {
using engine::clock::Clock;
using engine::clock::SystemClock;
}  // namespace palvo_desktop_core
