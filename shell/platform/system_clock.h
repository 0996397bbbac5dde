// The real clocks: wall time, and the boot-time clock of Linux, which keeps counting while the machine sleeps.
#pragma once

#include "shell/platform/clock.h"

namespace palvo::shell::platform {

class SystemClock final : public Clock {
 public:
  WallTime now() const override;
  ContinuousTime continuous_now() const override;
};

}  // namespace palvo::shell::platform
