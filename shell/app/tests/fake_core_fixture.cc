/*
 * Routes the debug logger's lines into a buffer that tests can search.
 */
#include "shell/app/debug_logger.h"
#include "shell/app/tests/fake_core.h"

namespace palvo::shell::testing {

LogCapture::LogCapture() {
  // The sink holds its own reference to the buffer, so a late log call cannot touch a destroyed
  // capture.
  DebugLogger::set_sink_for_testing([shared = shared_](std::string_view text) {
    std::lock_guard lock(shared->lock);
    shared->lines.emplace_back(text);
  });
}

LogCapture::~LogCapture() { DebugLogger::set_sink_for_testing({}); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(shared_->lock);
  return shared_->lines;
}

bool LogCapture::contains(std::string_view fragment) const {
  // Searches a copy, so the lock is not held meanwhile.
  for (const auto& line : lines())
    if (line.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace palvo::shell::testing
