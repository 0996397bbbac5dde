// The shell's side of configuration: the four values the core is configured with, the configure exchange, and
// the settings snapshot built from the preference store by the descriptors the core declared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_shell.pb.h"
#include "shell/app/bundle.h"
#include "shell/app/desktop_core_bridge.h"
#include "shell/platform/directories.h"
#include "shell/platform/files.h"
#include "shell/platform/preference_store.h"

namespace palvo::shell {

class DesktopCoreRuntime {
 public:
  struct Configuration {
    std::optional<std::filesystem::path> dataDirectory;
    std::optional<std::filesystem::path> dictionariesDirectory;
    std::uint32_t dictionaryStamp = 1;
    std::string systemLocale;

    // `preferredLanguages` is the platform's list of the user's languages, most preferred first.
    static Configuration launch(const Bundle& bundle, const platform::Environment& environment,
                                platform::Files& files, const std::vector<std::string>& preferredLanguages);
    // "buildNumber" read as a decimal unsigned 32-bit number; 1 when it is absent, not a text or not such a
    // number.
    static std::uint32_t dictionaryStampFrom(const std::optional<InfoDictionary>& info);
  };

  DesktopCoreRuntime(std::vector<desktop_shell::SettingDescriptor> settings, platform::PreferenceStore& userDefaults)
      : settings(std::move(settings)), userDefaults(userDefaults) {}

  // Sends the configure request without a snapshot; on the configure reply makes and answers the runtime, which
  // also becomes configured(). Nothing otherwise, and configured() keeps its value.
  static std::shared_ptr<const DesktopCoreRuntime> configure(
      const Configuration& configuration, platform::PreferenceStore& userDefaults,
      const DesktopCoreBridge::Transport& transport = DesktopCoreBridge::send);

  // One entry per descriptor, in descriptor order, for each stored value of the descriptor's kind; a text
  // descriptor also takes a stored number as its decimal text. Defaults are never sent.
  static desktop_shell::SettingsSnapshot settingsSnapshot(
      const std::vector<desktop_shell::SettingDescriptor>& descriptors, const platform::PreferenceStore& store);

  // The runtime of the last successful configure of the process; none before.
  static std::shared_ptr<const DesktopCoreRuntime> configured();
  static void reset_configured_for_testing();

  const std::vector<desktop_shell::SettingDescriptor> settings;
  platform::PreferenceStore& userDefaults;
};

}  // namespace palvo::shell
