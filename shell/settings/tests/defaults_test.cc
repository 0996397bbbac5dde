// The shell shows, for an absent key, what the core applies when the snapshot leaves that key out: every setting
// the core declares must have the same default here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "desktop/core/key_path.h"
#include "shell/settings/settings_store.h"

namespace palvo::shell::settings {
namespace {

using palvo_desktop_core::settings::key_path::KeyPathSetting;
using palvo_desktop_core::settings::key_path::whitelist;

TEST(SharedDefaults, EverySettingTheCoreDeclaresHasTheSameDefaultInTheShell) {
  ASSERT_EQ(whitelist().size(), 49u);
  for (const KeyPathSetting& setting : whitelist()) {
    const std::string name(setting.name());
    if (const auto* flag = setting.switch_setting()) {
      const BoolKey* key = find_boolean_key(name);
      ASSERT_NE(key, nullptr) << name << " is a boolean the shell does not keep";
      EXPECT_EQ(key->default_value, flag->key.default_value) << name;
    } else if (const auto* text = setting.text(); text && text->default_value) {
      const TextKey* key = find_text_key(name);
      ASSERT_NE(key, nullptr) << name << " is a text the shell does not keep";
      EXPECT_EQ(key->default_value, *text->default_value) << name;
    } else {
      const OptionalTextKey* key = find_composing_shortcut_key(name);
      ASSERT_NE(key, nullptr) << name << " is a chord the shell does not keep";
      EXPECT_FALSE(key->default_value.has_value()) << name;
    }
  }
}

TEST(SharedDefaults, TheShellsDictionarySwitchesAreTheCoresOwn) {
  // A source the shell's reset clears but the core never reads would be a switch that does nothing.
  std::set<std::string> declared;
  for (const KeyPathSetting& setting : whitelist()) declared.emplace(setting.name());
  for (std::string_view name : kDictionarySourceResetKeys) EXPECT_TRUE(declared.contains(std::string(name))) << name;
  for (const auto& key : keys::composingShortcuts) EXPECT_TRUE(declared.contains(std::string(key.name))) << key.name;
}

}  // namespace
}  // namespace palvo::shell::settings
