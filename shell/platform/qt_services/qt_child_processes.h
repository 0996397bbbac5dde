// Child processes over QProcess: by argument list only, each run in a process group of its own so that the
// deadline stops the program and everything it started.
#pragma once

#include <QObject>

#include <chrono>

#include "shell/platform/child_process.h"

namespace palvo::shell::platform::qt {

class QtChildProcesses final : public ChildProcesses {
 public:
  static constexpr std::size_t kMaxStandardError = 64 * 1024;

  explicit QtChildProcesses(std::chrono::milliseconds deadline = std::chrono::seconds(60)) : deadline_(deadline) {}
  // Programs still running are stopped, with everything they started, and dropped unanswered.
  ~QtChildProcesses() override;

  // Not to be destroyed from inside one of its own answers: the process answering is still on the stack.
  void run(const std::string& program, const std::vector<std::string>& arguments,
           std::function<void(ProcessResult)> finished) override;
  bool startDetached(const std::string& program, const std::vector<std::string>& arguments) override;

 private:
  std::chrono::milliseconds deadline_;
  QObject processes_;  // parent of every process run, so none outlives this
};

}  // namespace palvo::shell::platform::qt
