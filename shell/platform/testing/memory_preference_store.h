// The preference store of the tests: a map, with change notifications queued on the manual loop.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "shell/platform/key_observers.h"
#include "shell/platform/preference_store.h"

namespace palvo::shell::platform::testing {

class MemoryPreferenceStore final : public PreferenceStore {
 public:
  explicit MemoryPreferenceStore(Scheduler& loop) : observers_(loop) {}

  std::optional<PreferenceValue> object(std::string_view key) const override;
  void set(std::string_view key, PreferenceValue value) override;
  void remove(std::string_view key) override;
  [[nodiscard]] Observation observe(std::string_view key, std::function<void()> handler) override;

  // Every stored key, sorted.
  std::map<std::string, PreferenceValue, std::less<>> contents() const;

 private:
  mutable std::mutex lock_;
  std::map<std::string, PreferenceValue, std::less<>> values_;
  KeyObservers observers_;
};

}  // namespace palvo::shell::platform::testing
