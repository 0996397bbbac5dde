/*
 * Checks that row groups turn into a flat menu with separators only where they divide something,
 * and that the update command reaches the update service. The first test renders hand-made groups.
 * The second builds the real ControllerMenu over scripted services, runs the item's action and
 * then drives the loop, because the feed request goes out only there.
 */
#include "shell/frontend/input_source_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "shell/platform/preference_shortcut_registry.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/platform/testing/recording_platform.h"
#include "shell/updates/update_service.h"

namespace palvo::shell {
namespace {

std::vector<std::string> labels(const platform::Menu& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu.items) out.push_back(item.kind == platform::MenuItem::Kind::separator ? "-" : item.label);
  return out;
}

TEST(InputSourceMenu, EmptyGroupsGetNoSeparator) {
  int ran = 0;
  // The empty middle group must not leave a second separator: three groups give a, b, one
  // separator and c. Only b has an action, so it is the only one that may be called.
  const auto menu = renderInputSourceMenu({{{"a", "", 0, {}}, {"b", "c", platform::modifier::control, [&] { ++ran; }}},
                                           {},
                                           {{"c", "", 0, {}}}});
  EXPECT_EQ(labels(menu), (std::vector<std::string>{"a", "b", "-", "c"}));
  EXPECT_EQ(menu.items[1].keyEquivalent, "c");
  EXPECT_EQ(menu.items[1].modifiers, platform::modifier::control);
  menu.items[1].action();
  EXPECT_EQ(ran, 1);
  // With no rows at all there are no items either, not even a lone separator.
  EXPECT_TRUE(labels(renderInputSourceMenu({{}, {}})).empty());
}

}  // namespace
}  // namespace palvo::shell

namespace palvo::shell {
namespace {

// "Check for Updates" as the program wires it: the settings window opens on its general pane first (the manual
// outcome is shown there), then the checker starts a manual check, which fetches the feed on the loop.
TEST(InputSourceMenu, CheckForUpdatesOpensTheGeneralPaneThenStartsAManualCheck) {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop(clock);
  platform::testing::MemoryPreferenceStore store(loop);
  // Stored before the language store is built, as the item is later looked up by its English
  // label.
  store.set("displayLanguage", std::string("en"));
  settings::SettingsStore settings(store);
  strings::DisplayLanguageStore language(settings, [] { return std::string("en"); });
  platform::testing::ScriptedHttp http(loop);
  platform::testing::RecordingNotifications notifications;
  platform::testing::ScriptedDesktopServices desktop;
  platform::testing::ScriptedChildProcesses processes(loop);
  const auto cache = std::filesystem::temp_directory_path() / "palvo-menu-update-test";
  updates::UpdateService service({http, notifications, desktop, processes, loop, clock, settings, language, cache,
                                  "1.0", [] { return false; }, "https://h/feed"});
  platform::PreferenceShortcutRegistry shortcuts(store);
  std::vector<std::string> calls;
  // The coordinator is the one shared by the whole process, while the other objects here belong to
  // this test.
  ControllerMenu menu(language, shortcuts, ComposingSessionCoordinator::shared(),
                      {[&](std::optional<settings::SettingsPane> pane) {
                         calls.push_back(pane ? std::string(settings::kSettingsPanes.rawValue(*pane)) : "last");
                       },
                       [&] {
                         // Noted before the check starts, so the list shows the order of the two
                         // commands.
                         calls.push_back("check");
                         service.checker().startCheck(true);
                       }});
  // Kept in a variable because the item found next is an iterator into its list.
  const auto built = menu.menu();
  const auto item = std::ranges::find(built.items, std::string("Check for Updates"), &platform::MenuItem::label);
  // Stops the test here if the label is missing, since the next line follows the iterator.
  ASSERT_NE(item, built.items.end());
  item->action();
  EXPECT_EQ(calls, (std::vector<std::string>{"general", "check"}));
  loop.run_until_idle();
  // The size is asserted before the first request is read.
  ASSERT_EQ(http.requests.size(), 1u);
  EXPECT_EQ(http.requests[0].url, "https://h/feed");
  EXPECT_TRUE(store.object("updateNextCheckDate")) << "a manual check moves the automatic one a day ahead";
}

}  // namespace
}  // namespace palvo::shell
