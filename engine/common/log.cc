#include "engine/common/log.h"

#include <mutex>

namespace palvo::log {
namespace {

// The process-wide sink cell: the lock guards the one installed sink.
struct SinkCell {
  std::mutex mutex;
  std::unique_ptr<Sink> sink;
  bool installed_once = false;
};

// Never destroyed: a sink is released only when another one replaces it. Releasing it from the exit handlers
// would call into a host that may already be tearing itself down.
SinkCell& sink_cell() {
  static SinkCell* const cell = new SinkCell;
  return *cell;
}

// Set while this thread runs the sink's `log`: a record written from inside the sink would otherwise try a lock
// its own thread holds.
thread_local bool in_sink = false;

// Marks this thread as running sink code (its `log` or its release) for one scope.
class InSink {
 public:
  InSink() { in_sink = true; }
  ~InSink() { in_sink = false; }
  InSink(const InSink&) = delete;
  InSink& operator=(const InSink&) = delete;
};

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "Error";
    case Level::Warn: return "Warn";
    case Level::Info: return "Info";
    case Level::Debug: return "Debug";
    case Level::Trace: return "Trace";
  }
  return "Off";
}

void set_max_level_off() { internal::max_level.store(-1, std::memory_order_relaxed); }

void set_max_level(Level level) { internal::max_level.store(static_cast<int>(level), std::memory_order_relaxed); }

void install_sink(std::unique_ptr<Sink> sink) {
  if (in_sink) return;  // cannot swap the sink that is running on this thread; `sink` is released here
  SinkCell& cell = sink_cell();
  std::unique_ptr<Sink> old;
  bool first = false;
  {
    std::lock_guard lock(cell.mutex);
    old = std::exchange(cell.sink, std::move(sink));
    first = !std::exchange(cell.installed_once, true);
    // The old sink is released under the lock so no record can still be on its way to it.
    InSink releasing;
    old.reset();
  }
  if (first) set_max_level(Level::Warn);
}

void set_level_from_byte(std::uint8_t level) {
  if (level < 1 || level > 5) {
    set_max_level_off();
    return;
  }
  const auto max = static_cast<Level>(level - 1);
  set_max_level(max);
  if (max >= Level::Info) info("engine_ffi", "log level set to {}", level_name(max));
}

namespace internal {

void write(Level level, std::string_view category, fmt::string_view format, fmt::format_args args) noexcept {
  if (in_sink) return;
  try {
    SinkCell& cell = sink_cell();
    std::unique_lock lock(cell.mutex, std::try_to_lock);
    if (!lock.owns_lock() || !cell.sink) return;
    const std::string owned_category(category);
    const std::string message = fmt::vformat(format, args);
    InSink running;
    cell.sink->log(level, owned_category, message);
  } catch (...) {
    // A record that cannot be built or delivered is dropped like one that meets a busy sink.
  }
}

}  // namespace internal
}  // namespace palvo::log
