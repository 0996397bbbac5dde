/*
 * Passes each text to the installed sink or, without one, to standard error; one process-wide lock
 * covers both logging and replacing the sink.
 */
#include "shell/app/debug_logger.h"

#include <cstdio>
#include <mutex>

namespace palvo::shell {
namespace {

std::mutex& sink_lock() {
  static std::mutex lock;
  return lock;
}

std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> installed;
  return installed;
}

}  // namespace

void DebugLogger::log(std::string_view text) const {
  std::lock_guard lock(sink_lock());
  if (sink()) {
    // Runs with the lock held, and the mutex is not recursive: a sink must not log or replace the
    // sink itself.
    sink()(text);
    return;
  }
  // A view need not end in a null byte, hence the explicit length.
  std::fprintf(stderr, "palvo-shell: %.*s\n", static_cast<int>(text.size()), text.data());
}

void DebugLogger::set_sink_for_testing(std::function<void(std::string_view)> replacement) {
  std::lock_guard lock(sink_lock());
  sink() = std::move(replacement);
}

}  // namespace palvo::shell
