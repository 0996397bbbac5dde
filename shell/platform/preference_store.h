// The user's preferences: typed values under text keys, with single-key observation.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/platform/clock.h"
#include "shell/platform/handle.h"

namespace palvo::shell::platform {

using PreferenceBytes = std::vector<std::uint8_t>;
using PreferenceList = std::vector<std::string>;

// One stored value. The kinds stay apart: a stored text "true" is not a boolean, a boolean is not a number.
class PreferenceValue {
 public:
  using Storage = std::variant<bool, std::int64_t, double, std::string, PreferenceList, WallTime, PreferenceBytes>;

  PreferenceValue(bool value) : storage_(value) {}
  PreferenceValue(int value) : storage_(std::int64_t{value}) {}
  PreferenceValue(std::int64_t value) : storage_(value) {}
  PreferenceValue(double value) : storage_(value) {}
  PreferenceValue(std::string value) : storage_(std::move(value)) {}
  PreferenceValue(std::string_view value) : storage_(std::string(value)) {}
  PreferenceValue(const char* value) : storage_(std::string(value)) {}
  PreferenceValue(PreferenceList value) : storage_(std::move(value)) {}
  PreferenceValue(WallTime value) : storage_(value) {}
  PreferenceValue(PreferenceBytes value) : storage_(std::move(value)) {}

  const Storage& storage() const { return storage_; }

  // Each answers null unless the value is of that kind.
  const bool* boolean() const { return std::get_if<bool>(&storage_); }
  const std::int64_t* integer() const { return std::get_if<std::int64_t>(&storage_); }
  const double* real() const { return std::get_if<double>(&storage_); }
  const std::string* text() const { return std::get_if<std::string>(&storage_); }
  const PreferenceList* list() const { return std::get_if<PreferenceList>(&storage_); }
  const WallTime* date() const { return std::get_if<WallTime>(&storage_); }
  const PreferenceBytes* bytes() const { return std::get_if<PreferenceBytes>(&storage_); }

  // A stored text as it stands, or the decimal text of a stored number (an integer as "42", a real in its
  // shortest form, "1.5"); none for any other kind, booleans included.
  std::optional<std::string> text_or_number_text() const;

  friend bool operator==(const PreferenceValue&, const PreferenceValue&) = default;

 private:
  Storage storage_;
};

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;

  // Reads are safe from any thread; writes and observation belong to the main thread.
  virtual std::optional<PreferenceValue> object(std::string_view key) const = 0;
  virtual void set(std::string_view key, PreferenceValue value) = 0;
  virtual void remove(std::string_view key) = 0;

  // The handler runs later on the main loop, once per change of exactly this key (a set, or a remove of a key
  // that was there), never inside set() or remove(); dropping the Observation stops it, also for changes already
  // made whose handler has not run yet. The handler gets no value: it reads the store itself.
  [[nodiscard]] virtual Observation observe(std::string_view key, std::function<void()> handler) = 0;
};

}  // namespace palvo::shell::platform
