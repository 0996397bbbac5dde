/*
 * Stores preferences in a map guarded by a mutex, hands out copies on reads, and passes changes on
 * to the observers of the key.
 */
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell::platform::testing {

std::optional<PreferenceValue> MemoryPreferenceStore::object(std::string_view key) const {
  std::lock_guard lock(lock_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void MemoryPreferenceStore::set(std::string_view key, PreferenceValue value) {
  {
    // This scope ends the lock before the observers are told, so a handler that reads the store
    // cannot deadlock on it.
    std::lock_guard lock(lock_);
    values_.insert_or_assign(std::string(key), std::move(value));
  }
  observers_.changed(key);
}

void MemoryPreferenceStore::remove(std::string_view key) {
  {
    std::lock_guard lock(lock_);
    auto it = values_.find(key);
    // Removing a key that is not stored notifies nobody.
    if (it == values_.end()) return;
    values_.erase(it);
  }
  observers_.changed(key);
}

Observation MemoryPreferenceStore::observe(std::string_view key, std::function<void()> handler) {
  return observers_.add(key, std::move(handler));
}

std::map<std::string, PreferenceValue, std::less<>> MemoryPreferenceStore::contents() const {
  std::lock_guard lock(lock_);
  return values_;
}

}  // namespace palvo::shell::platform::testing
