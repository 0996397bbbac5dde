// A scoped handle: the owner of an observation, a timer or any other registration that must stop when its owner
// goes away. Dropping or resetting the handle runs the cancel action once.
#pragma once

#include <functional>
#include <utility>

namespace palvo::shell::platform {

class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ScopedHandle(ScopedHandle&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { reset(); }

  void reset() {
    if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

// Names for what a handle stands for where it is handed out.
using Observation = ScopedHandle;
using TimerHandle = ScopedHandle;

}  // namespace palvo::shell::platform
