// A preference store and display-language store for the settings window's model tests.
#pragma once

#include <optional>
#include <string>

#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/settings/settings_store.h"
#include "shell/strings/display_language_store.h"

namespace palvo::shell::settings::testing {

// Builds the stores over one in-memory preference store, so a change made through either is
// visible to the other and to the readers below. Later members are constructed from earlier ones,
// so their order matters. The device language is fixed to "en".
struct WindowFixture {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore preferences{loop};
  SettingsStore store{preferences};
  strings::DisplayLanguageStore language{SettingsStore(preferences), [] { return std::string("en"); }};

  // An absent key and a value of another kind both read as nullopt.
  std::optional<std::string> text(std::string_view key) const {
    const auto value = preferences.object(key);
    if (!value || !value->text()) return std::nullopt;
    return *value->text();
  }
  std::optional<bool> boolean(std::string_view key) const {
    const auto value = preferences.object(key);
    if (!value || !value->boolean()) return std::nullopt;
    return *value->boolean();
  }
};

}  // namespace palvo::shell::settings::testing
