// The single-key observation that every preference store shares: handlers registered per key, each change
// posted to the main loop once per live handler, and nothing run for a handler whose Observation was dropped.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/platform/handle.h"
#include "shell/platform/scheduler.h"

namespace palvo::shell::platform {

class KeyObservers {
 public:
  explicit KeyObservers(Scheduler& loop) : loop_(loop), state_(std::make_shared<State>()) {}

  Observation add(std::string_view key, std::function<void()> handler);
  // Posts the handlers observing exactly `key`; called after the change is visible to readers.
  void changed(std::string_view key);

 private:
  struct Entry {
    std::string key;
    std::function<void()> handler;
    bool alive = true;  // guarded by State::lock
  };
  struct State {
    std::mutex lock;
    std::vector<std::shared_ptr<Entry>> entries;
  };

  Scheduler& loop_;
  std::shared_ptr<State> state_;
};

}  // namespace palvo::shell::platform
