/*
 * Keeps handlers per key and turns a change into one posted task per matching entry. The posted
 * tasks and the Observation hold only weak pointers, so neither keeps the store or an entry alive.
 */
#include "shell/platform/key_observers.h"

#include <algorithm>

namespace palvo::shell::platform {

Observation KeyObservers::add(std::string_view key, std::function<void()> handler) {
  auto entry = std::make_shared<Entry>(Entry{std::string(key), std::move(handler)});
  {
    std::lock_guard lock(state_->lock);
    state_->entries.push_back(entry);
  }
  // The handle may outlive the store; it then only marks its entry dead.
  return Observation([weak_state = std::weak_ptr<State>(state_), weak_entry = std::weak_ptr<Entry>(entry)] {
    auto entry = weak_entry.lock();
    if (!entry) return;
    if (auto state = weak_state.lock()) {
      std::lock_guard lock(state->lock);
      // A posted task may already have locked its entry, so erasing alone would not stop it.
      entry->alive = false;
      std::erase(state->entries, entry);
    } else {
      entry->alive = false;
    }
  });
}

void KeyObservers::changed(std::string_view key) {
  std::vector<std::weak_ptr<Entry>> targets;
  std::weak_ptr<State> weak_state = state_;
  {
    std::lock_guard lock(state_->lock);
    for (const auto& entry : state_->entries)
      if (entry->key == key) targets.push_back(entry);
  }
  for (auto& target : targets) {
    loop_.post([weak_state, target = std::move(target)] {
      // Nothing runs once the store or the observation is gone.
      auto state = weak_state.lock();
      auto entry = target.lock();
      if (!state || !entry) return;
      {
        std::lock_guard lock(state->lock);
        if (!entry->alive) return;
      }
      // Runs outside the lock, so a handler may add or drop observations; the local entry keeps
      // the function alive if it drops its own.
      entry->handler();
    });
  }
}

}  // namespace palvo::shell::platform
