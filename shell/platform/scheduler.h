// The main loop: work handed to it runs later on the main thread, never inside the call that hands it over.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "shell/platform/handle.h"

namespace palvo::shell::platform {

struct TimerSpec {
  std::chrono::milliseconds delay{0};                    // first firing after this long on the continuous clock
  std::optional<std::chrono::milliseconds> repeat_every{};  // none: fires once
  std::chrono::milliseconds tolerance{0};                 // how late a firing may come, to save wake-ups
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;

  // Runs `task` on the main loop after the current work. Safe to call from any thread; tasks posted from one
  // thread run in the order they were posted.
  virtual void post(std::function<void()> task) = 0;

  // Starts a timer on the main loop. Dropping the handle stops it; a one-shot timer that has fired is done.
  // Must be called on the main thread.
  [[nodiscard]] virtual TimerHandle start_timer(TimerSpec spec, std::function<void()> fire) = 0;
};

}  // namespace palvo::shell::platform
