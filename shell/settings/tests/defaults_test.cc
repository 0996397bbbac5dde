// The shell shows, for an absent key, what the core applies when the snapshot leaves that key out: every setting
// the core declares in its configure reply must have the same default here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/app/desktop_core_runtime.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/settings/settings_store.h"

namespace palvo::shell::settings {
namespace {

// The descriptors of the real core, from the process's one configure through the byte entry point.
const std::vector<desktop_shell::SettingDescriptor>& core_descriptors() {
  static platform::testing::ManualClock clock;
  static platform::testing::ManualLoop loop{clock};
  static platform::testing::MemoryPreferenceStore store{loop};
  static const std::vector<desktop_shell::SettingDescriptor> descriptors = [] {
    DesktopCoreRuntime::Configuration configuration;
    configuration.systemLocale = "nan-TW";
    const auto runtime = DesktopCoreRuntime::configure(configuration, store);
    return runtime ? runtime->settings : std::vector<desktop_shell::SettingDescriptor>{};
  }();
  return descriptors;
}

TEST(SharedDefaults, EverySettingTheCoreDeclaresHasTheSameDefaultInTheShell) {
  const auto& descriptors = core_descriptors();
  ASSERT_EQ(descriptors.size(), 49u);
  for (const auto& descriptor : descriptors) {
    const std::string& name = descriptor.name();
    switch (descriptor.kind()) {
      case desktop_shell::SETTING_KIND_BOOLEAN: {
        const BoolKey* key = findBooleanKey(name);
        ASSERT_NE(key, nullptr) << name << " is a boolean the shell does not keep";
        ASSERT_TRUE(descriptor.has_default_value() && descriptor.default_value().has_boolean()) << name;
        EXPECT_EQ(key->defaultValue, descriptor.default_value().boolean()) << name;
        break;
      }
      case desktop_shell::SETTING_KIND_TEXT:
        if (descriptor.has_default_value()) {
          const TextKey* key = findTextKey(name);
          ASSERT_NE(key, nullptr) << name << " is a text the shell does not keep";
          ASSERT_TRUE(descriptor.default_value().has_text()) << name;
          EXPECT_EQ(key->defaultValue, descriptor.default_value().text()) << name;
        } else {
          const OptionalTextKey* key = findComposingShortcutKey(name);
          ASSERT_NE(key, nullptr) << name << " is a chord the shell does not keep";
          EXPECT_FALSE(key->defaultValue.has_value()) << name;
        }
        break;
      default:
        ADD_FAILURE() << name << " has a kind the shell does not know";
    }
  }
}

TEST(SharedDefaults, TheShellsDictionarySwitchesAndChordsAreTheCoresOwn) {
  // A source the shell's reset clears but the core never reads would be a switch that does nothing.
  std::set<std::string> declared;
  for (const auto& descriptor : core_descriptors()) declared.insert(descriptor.name());
  for (std::string_view name : kDictionarySourceResetKeys) EXPECT_TRUE(declared.contains(std::string(name))) << name;
  for (const auto& key : keys::composingShortcuts) EXPECT_TRUE(declared.contains(std::string(key.name))) << key.name;
}

}  // namespace
}  // namespace palvo::shell::settings
