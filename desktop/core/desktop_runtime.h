// The configured desktop core: what the first successful configure request fixes for the life of the process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "desktop/core/engine/clock.h"
#include "desktop/core/snapshot_settings.h"

namespace palvo_desktop_core {

namespace engine::bridge {
class EngineBridge;
}
namespace composing::coordinator {
class ComposingSessionCoordinator;
}
namespace runtime {
struct FirstKeySetup;
}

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
  // The road to the engines; null means the engine dispatcher (tests hand a recording one).
  std::shared_ptr<const engine::bridge::EngineBridge> bridge;

  // The one shared composing context, made at the first session operation (defined with the coordinator,
  // desktop/core/composing/coordinator.cc).
  composing::coordinator::ComposingSessionCoordinator& coordinator() const;
  // The first call installs the dictionaries and opens the user data; every later call answers the kept result,
  // also when the first failed (defined with the setup, desktop/core/engine/first_key_setup.cc).
  const runtime::FirstKeySetup& prepare_for_first_key() const;

  // Made once, on first use, by the two calls above.
  mutable std::once_flag coordinator_made;
  mutable std::shared_ptr<composing::coordinator::ComposingSessionCoordinator> coordinator_state;
  mutable std::once_flag first_key_setup_made;
  mutable std::shared_ptr<const runtime::FirstKeySetup> first_key_setup_state;
};

}  // namespace palvo_desktop_core
