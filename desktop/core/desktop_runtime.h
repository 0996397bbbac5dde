// The configured desktop core: what the first successful configure request fixes for the life of the process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop/core/engine/clock.h"
#include "desktop/core/snapshot_settings.h"

namespace palvo_desktop_core {

struct DesktopRuntime {
  // The server's settings holder: everything the runtime reads sees the document in force.
  std::shared_ptr<const SettingsProvider> settings;
  // Absent: the user data is never opened.
  std::optional<std::string> data_directory;
  std::uint32_t dictionary_stamp = 0;
  // Read when the first-key setup needs them. Absent directory: no dictionaries are installed.
  std::function<std::optional<std::string>()> dictionaries_directory;
  std::function<std::string()> system_locale;
  std::shared_ptr<const Clock> clock;
};

}  // namespace palvo_desktop_core
