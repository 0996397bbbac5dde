#include "desktop/core/desktop_runtime.h"

#include <chrono>

namespace palvo_desktop_core {

std::int64_t SystemClock::now_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace palvo_desktop_core
