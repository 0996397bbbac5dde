// Starting other programs (the package installer, a file manager): always by argument list, never through a
// shell, so no text of ours or of the user's can change what runs.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace palvo::shell::platform {

struct ProcessResult {
  int exitStatus = 0;  // -1 when the program could not start or ended by a signal
  std::string standardError;
};

class ChildProcesses {
 public:
  virtual ~ChildProcesses() = default;
  // Runs `program` with `arguments` and reports on the main loop when it ended.
  virtual void run(const std::string& program, const std::vector<std::string>& arguments,
                   std::function<void(ProcessResult)> finished) = 0;
  // Starts it and forgets it; false when it could not be started.
  virtual bool startDetached(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace palvo::shell::platform
