// The core's log facade: records with a level, a category and a one-line message, filtered by one process-wide
// maximum level and handed to the sink the shell installed. Logging never waits: the sink sits behind a lock that
// the logging path only tries, so a record that meets a busy or absent sink is dropped.
//
//   palvo::log::warn("dispatch", "engine request missing payload (id={})", id);
//
// Typed text never goes above debug level.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/core.h>

namespace palvo::log {

// Finest last; the number is what the sink receives.
enum class Level : std::uint8_t { Error = 0, Warn = 1, Info = 2, Debug = 3, Trace = 4 };

// What the shell installed. `log` runs on the logging thread with the sink's lock held, so a sink sees one record
// at a time; the destructor is the sink's release.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void log(Level level, const std::string& category, const std::string& message) = 0;
};

// Replaces the installed sink, releasing the old one. The first installation in the process sets the maximum
// level to warning; later ones only swap the sink. The sink installed last is never released, not even at exit.
void install_sink(std::unique_ptr<Sink> sink);

// The `set_log_level` byte: 1 error, 2 warning, 3 info, 4 debug, 5 trace; any other value switches logging off.
// Setting info or finer writes one info record naming the level.
void set_level_from_byte(std::uint8_t level);

// Test seam and the facade's own state: the maximum level, or nothing when logging is off.
void set_max_level_off();
void set_max_level(Level level);

// "Error", "Warn", "Info", "Debug", "Trace".
std::string_view level_name(Level level);

namespace internal {
// -1 is off; otherwise the finest level that passes.
inline std::atomic<int> max_level{-1};
void write(Level level, std::string_view category, fmt::string_view format, fmt::format_args args) noexcept;
}  // namespace internal

// One comparison when the record does not pass.
inline bool enabled(Level level) noexcept {
  return static_cast<int>(level) <= internal::max_level.load(std::memory_order_relaxed);
}

template <class... Args>
void record(Level level, std::string_view category, fmt::format_string<Args...> format, Args&&... args) noexcept {
  if (!enabled(level)) return;
  internal::write(level, category, format, fmt::make_format_args(args...));
}

template <class... Args>
void error(std::string_view category, fmt::format_string<Args...> format, Args&&... args) noexcept {
  record(Level::Error, category, format, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view category, fmt::format_string<Args...> format, Args&&... args) noexcept {
  record(Level::Warn, category, format, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view category, fmt::format_string<Args...> format, Args&&... args) noexcept {
  record(Level::Info, category, format, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view category, fmt::format_string<Args...> format, Args&&... args) noexcept {
  record(Level::Debug, category, format, std::forward<Args>(args)...);
}
template <class... Args>
void trace(std::string_view category, fmt::format_string<Args...> format, Args&&... args) noexcept {
  record(Level::Trace, category, format, std::forward<Args>(args)...);
}

}  // namespace palvo::log
