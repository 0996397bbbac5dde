// The main loop of the tests: posted work waits until the test runs the loop, and timers fire only when the test
// moves the manual clock past them.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/platform/scheduler.h"
#include "shell/platform/testing/manual_clock.h"

namespace palvo::shell::platform::testing {

class ManualLoop final : public Scheduler {
 public:
  explicit ManualLoop(ManualClock& clock) : clock_(clock), state_(std::make_shared<State>()) {}

  void post(std::function<void()> task) override;
  [[nodiscard]] TimerHandle start_timer(TimerSpec spec, std::function<void()> fire) override;

  // Runs posted work, including work posted meanwhile, until none is left; answers how many tasks ran.
  std::size_t run_until_idle();
  // Moves the clock forward, firing each timer at its due time in order (running the loop idle after each),
  // and runs the loop idle at the end.
  void advance(std::chrono::milliseconds by);

  std::size_t pending() const;
  // The specs of the timers still armed, in the order they were started.
  std::vector<TimerSpec> armed_timers() const;

 private:
  struct Timer {
    TimerSpec spec;
    ContinuousTime due;
    std::function<void()> fire;
  };
  struct State {
    mutable std::mutex lock;
    std::deque<std::function<void()>> tasks;
    std::map<std::uint64_t, Timer> timers;  // by start order
    std::uint64_t next_timer = 1;
  };

  ManualClock& clock_;
  std::shared_ptr<State> state_;
};

}  // namespace palvo::shell::platform::testing
