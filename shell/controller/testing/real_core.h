// The real core for tests that drive it through its byte entry: configured and prepared over a dictionary
// folder, with a temporary folder of the suite's own and the clock, loop and preference store it was configured
// with. The core keeps its configuration for the life of the process, so a suite starts it once and never frees
// it.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "shell/app/desktop_core_runtime.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell::testing {

class RealCore {
 public:
  // Where the core keeps user data: nowhere, or in "data" under the temporary folder.
  enum class UserData { none, inFolder };

  // Makes the folder /tmp/<name>-XXXXXX, then configures and prepares the core; what failed otherwise.
  static std::expected<RealCore*, std::string> start(std::string_view name,
                                                     const std::filesystem::path& dictionaries, UserData userData);
  RealCore(const RealCore&) = delete;
  RealCore& operator=(const RealCore&) = delete;

  // At the suite's end: the temporary folder goes, the core stays configured.
  void removeFolder() const;

  std::filesystem::path folder;
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore store{loop};
  std::shared_ptr<const DesktopCoreRuntime> runtime;

 private:
  RealCore() = default;
};

}  // namespace palvo::shell::testing
