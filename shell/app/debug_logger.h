// The shell's diagnostic logger. Its texts never reach the user: they go to standard error (the session journal
// when the input-method framework starts us), or to whatever a test installs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace palvo::shell {

class DebugLogger {
 public:
  void log(std::string_view text) const;

  // Replaces where the texts go for the whole process; an empty function restores standard error. For tests.
  static void set_sink_for_testing(std::function<void(std::string_view)> sink);
};

}  // namespace palvo::shell
