// A clock the test moves by hand; the wall and the continuous time move together.
#pragma once

#include <atomic>

#include "shell/platform/clock.h"

namespace palvo::shell::platform::testing {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(WallTime start = WallTime(std::chrono::milliseconds(1'800'000'000'000)))
      : wall_ms_(start.time_since_epoch().count()) {}

  WallTime now() const override { return WallTime(std::chrono::milliseconds(wall_ms_.load())); }
  ContinuousTime continuous_now() const override {
    return ContinuousTime(std::chrono::milliseconds(continuous_ms_.load()));
  }

  void advance(std::chrono::milliseconds by) {
    wall_ms_ += by.count();
    continuous_ms_ += by.count();
  }
  // Moves the wall clock alone, as a user changing the system time does.
  void set_wall(WallTime to) { wall_ms_ = to.time_since_epoch().count(); }

 private:
  std::atomic<std::int64_t> wall_ms_;
  std::atomic<std::int64_t> continuous_ms_{0};
};

}  // namespace palvo::shell::platform::testing
