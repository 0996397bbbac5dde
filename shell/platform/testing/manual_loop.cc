/*
 * Queues tasks and timers under one lock and runs them only when the test asks. Moving the clock
 * fires due timers one by one, emptying the task queue before the first and after each.
 */
#include "shell/platform/testing/manual_loop.h"

#include <optional>
#include <utility>

namespace palvo::shell::platform::testing {

void ManualLoop::post(std::function<void()> task) {
  std::lock_guard lock(state_->lock);
  state_->tasks.push_back(std::move(task));
}

TimerHandle ManualLoop::start_timer(TimerSpec spec, std::function<void()> fire) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(state_->lock);
    id = state_->next_timer++;
    state_->timers.emplace(id, Timer{spec, clock_.continuous_now() + spec.delay, std::move(fire)});
  }
  // Holds the state weakly, so a handle dropped after the loop is gone does nothing.
  return TimerHandle([weak = std::weak_ptr<State>(state_), id] {
    if (auto state = weak.lock()) {
      std::lock_guard lock(state->lock);
      state->timers.erase(id);
    }
  });
}

std::size_t ManualLoop::run_until_idle() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(state_->lock);
      if (state_->tasks.empty()) return ran;
      task = std::move(state_->tasks.front());
      state_->tasks.pop_front();
    }
    // Runs without the lock, so the task may itself post or start timers.
    task();
    ++ran;
  }
}

void ManualLoop::advance(std::chrono::milliseconds by) {
  const ContinuousTime end = clock_.continuous_now() + by;
  run_until_idle();
  for (;;) {
    std::optional<std::uint64_t> next;
    ContinuousTime due{};
    {
      std::lock_guard lock(state_->lock);
      for (const auto& [id, timer] : state_->timers) {
        // The strict comparison lets the timer started first win when two are due together.
        if (timer.due <= end && (!next || timer.due < due)) {
          next = id;
          due = timer.due;
        }
      }
    }
    if (!next) break;
    if (due > clock_.continuous_now()) clock_.advance(due - clock_.continuous_now());
    std::function<void()> fire;
    {
      std::lock_guard lock(state_->lock);
      auto it = state_->timers.find(*next);
      if (it == state_->timers.end()) continue;
      fire = it->second.fire;
      // A repeating timer advances from its due time: with a period and delay of 100 ms, advancing
      // by 250 fires at 100 and 200 and leaves 300 armed.
      if (it->second.spec.repeat_every && it->second.spec.repeat_every->count() > 0)
        it->second.due += *it->second.spec.repeat_every;
      else
        state_->timers.erase(it);
    }
    // Called on a copy, since the callback may drop its own handle and erase the entry.
    fire();
    run_until_idle();
  }
  if (end > clock_.continuous_now()) clock_.advance(end - clock_.continuous_now());
  run_until_idle();
}

std::size_t ManualLoop::pending() const {
  std::lock_guard lock(state_->lock);
  return state_->tasks.size();
}

std::vector<TimerSpec> ManualLoop::armed_timers() const {
  std::lock_guard lock(state_->lock);
  std::vector<TimerSpec> specs;
  for (const auto& [id, timer] : state_->timers) specs.push_back(timer.spec);
  return specs;
}

}  // namespace palvo::shell::platform::testing
