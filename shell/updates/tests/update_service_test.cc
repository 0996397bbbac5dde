/*
 * Drives the whole update service on a manual clock and loop with scripted HTTP, notifications and
 * desktop, so a day passes without waiting. One timeline runs through the test: start, first
 * check, notice, the user's response, the next day's check and a manual check. The steps depend on
 * their order, because the counts of requests and notices add up.
 */
#include "shell/updates/update_service.h"

#include <gtest/gtest.h>

#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/platform/testing/recording_platform.h"
#include "shell/updates/tests/signing_fixture.h"

namespace palvo::shell::updates {
namespace {

using namespace std::chrono_literals;

TEST(UpdateService, StartUpCleansStagingChecksAfterThirtySecondsAndAnnouncesOnce) {
  testing::ScratchFolder cache;
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop(clock);
  platform::testing::MemoryPreferenceStore store(loop);
  settings::SettingsStore settings(store);
  store.set("displayLanguage", std::string("en"));
  platform::testing::ScriptedHttp http(loop);
  platform::testing::RecordingNotifications notifications;
  platform::testing::ScriptedDesktopServices desktop;
  platform::testing::ScriptedChildProcesses processes(loop);
  strings::DisplayLanguageStore language(settings, [] { return std::string("en"); });
  // The feed has no package URL, so 1.1 can be offered through its download page alone.
  const std::string feed = R"({"version":"1.1","downloadPageURL":"https://h/download"})";
  http.answers["https://h/feed"] = platform::HttpResponse{200, "https://h/feed", {feed.begin(), feed.end()}};

  // Staging creates the folder but no package file, so the folder is what start() has to remove.
  const auto leftover = UpdatePackageDownload::stage(cache.path(), "0.9");
  ASSERT_TRUE(leftover);
  UpdateService service({http, notifications, desktop, processes, loop, clock, settings, language, cache.path(), "1.0",
                         [] { return false; }, "https://h/feed"});
  service.start();
  EXPECT_FALSE(std::filesystem::exists(leftover->parent_path()));
  // One second short of the delay nothing may be requested; the next second reaches exactly 30.
  loop.advance(29s);
  EXPECT_TRUE(http.requests.empty());
  loop.advance(1s);
  ASSERT_EQ(http.requests.size(), 1u);
  ASSERT_EQ(notifications.posted.size(), 1u);
  EXPECT_EQ(notifications.posted[0].body, "PalvoKeyboard 1.1 is available for download.");
  EXPECT_EQ(service.checker().pendingUpdate()->version, "1.1");
  notifications.respond("update-available", std::nullopt);
  EXPECT_EQ(desktop.opened, std::vector<std::string>{"https://h/download"});
  // The next day's check finds the same version: no second notice.
  loop.advance(UpdateChecker::kCheckInterval);
  // The daily timer fires 24 hours after start, while the stored date is 24 hours and 30 seconds;
  // the one-hour slack lets this check run.
  EXPECT_EQ(http.requests.size(), 2u);
  EXPECT_EQ(notifications.posted.size(), 1u);
  // A manual check with the settings window closed shows nothing.
  service.checker().startCheck(true);
  loop.run_until_idle();
  EXPECT_TRUE(desktop.alerts.empty());
}

}  // namespace
}  // namespace palvo::shell::updates
