/*
 * Drives the notification manager, the alert presenter and the notification offer against
 * recording doubles, so that what a user would see is read back from lists. Each test builds a
 * PresentersFixture, adjusts a double (service present, window visible, scripted answer), calls
 * one entry point and compares notices, alerts and opened links. The presenter holds the same
 * installation object that the test can query, so choosing the in-app download shows up as
 * installation progress and not as an opened link.
 */
#include "shell/updates/update_alerts.h"

#include <gtest/gtest.h>

#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/platform/testing/recording_platform.h"

namespace palvo::shell::updates {
namespace {

using Kind = UpdateChecker::Outcome::Kind;

// Members are built in declaration order and the later ones take the earlier ones as arguments
// (clock, loop, store, settings, language, presenter), so reordering them would hand out objects
// that do not exist yet.
struct PresentersFixture {
  // Runs after the members are built, so the language has to be read from the store at the time of
  // use; the unknown-language test relies on this too.
  PresentersFixture() { store.set("displayLanguage", std::string("en")); }

  UpdateInstallation::Steps installationSteps() {
    UpdateInstallation::Steps steps;
    // Staging fails at once, so a started download ends in downloadFailed without a network or a
    // file. The download, verify and launch steps stay unset because the attempt ends before them.
    steps.stagePackage = [](const std::string&) -> std::expected<std::filesystem::path, std::error_code> {
      return std::unexpected(std::make_error_code(std::errc::permission_denied));
    };
    // An identity for every version makes a manifest with a package installable in the app;
    // without one the alert would offer only the page.
    steps.expectedIdentity = [](const std::string& v) { return UpdatePackageIdentity{"T", "palvo", v}; };
    return steps;
  }

  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore store{loop};
  settings::SettingsStore settings{store};
  platform::testing::RecordingNotifications notifications;
  platform::testing::ScriptedDesktopServices desktop;
  strings::DisplayLanguageStore language{settings, [] { return std::string("en"); }};
  NotificationManager manager{notifications, desktop};
  UpdateInstallation installation{installationSteps()};
  // Read through the presenter's callback at each use, so a test can hide the window after the
  // presenter is built.
  bool windowVisible = true;
  UpdateAlertPresenter presenter{desktop, language, installation, [this] { return windowVisible; }};
};

TEST(NotificationManager, PostsOneNoticePerIdentifierAndOpensOnlyHttpsLinks) {
  PresentersFixture f;
  EXPECT_TRUE(postUpdateAnnouncement(f.manager, f.language, {"01.2", "https://h/old", std::nullopt}));
  EXPECT_TRUE(postUpdateAnnouncement(f.manager, f.language, {"01.2", "HTTPS://h/page", "https://h/p.deb"}));
  ASSERT_EQ(f.notifications.posted.size(), 2u);
  // Each post comes with a withdrawal of the same identifier, the first one included, although
  // nothing was up then.
  EXPECT_EQ(f.notifications.withdrawn, (std::vector<std::string>{"update-available", "update-available"}));
  EXPECT_EQ(f.notifications.posted[1].title, "Update Available");
  EXPECT_EQ(f.notifications.posted[1].body, "PalvoKeyboard 01.2 is available for download.");

  struct Case {
    std::string identifier;
    std::optional<std::string> action;
    std::vector<std::string> opened;
  };
  // A missing action is a plain click and acts like "default". The link is the second
  // announcement's page, neither the older one nor the package. Its upper-case scheme passes the
  // https check and the text is opened unchanged.
  const Case cases[] = {{"update-available", std::nullopt, {"HTTPS://h/page"}},
                        {"update-available", "default", {"HTTPS://h/page"}},
                        {"update-available", "dismissed", {}},
                        {"someone-else", std::nullopt, {}}};
  for (const auto& c : cases) {
    f.desktop.opened.clear();
    f.notifications.respond(c.identifier, c.action);
    EXPECT_EQ(f.desktop.opened, c.opened) << c.identifier << " " << c.action.value_or("click");
  }
  // A link that is not https never opens, even if a notice carries it.
  f.manager.post("other", "t", "b", "http://h/page");
  f.desktop.opened.clear();
  f.notifications.respond("other", std::nullopt);
  EXPECT_TRUE(f.desktop.opened.empty());
}

TEST(NotificationManager, WithoutAServiceNothingIsPosted) {
  PresentersFixture f;
  f.notifications.serviceAvailable = false;
  EXPECT_EQ(f.manager.reachability(), NotificationManager::Reachability::undecided);
  // The answer tells the caller whether a notice went out; the checker leaves its last notified
  // version alone when its announce step answers false.
  EXPECT_FALSE(postUpdateAnnouncement(f.manager, f.language, {"2", "https://h/d", std::nullopt}));
  EXPECT_TRUE(f.notifications.posted.empty());
}

TEST(UpdateAlertPresenter, ShowsEachOutcomeOnlyWhileTheSettingsWindowIsUp) {
  struct Case {
    UpdateChecker::Outcome outcome;
    // Index of the pressed button: 0 is the first one, 1 is "Later" where there are two.
    int answer;
    bool openSucceeds;
    std::vector<platform::Alert> alerts;
    std::vector<std::string> opened;
  };
  const UpdateManifest withPackage{"01.2", "https://h/d", "https://h/p.deb"};
  const UpdateManifest pageOnly{"01.2", "https://h/d", std::nullopt};
  const std::string message = "PalvoKeyboard 01.2 is available for download.";
  // In the row where opening fails, the address still appears in `opened` because the attempt is
  // recorded, and a second alert shows the address as its message. The package row opens nothing,
  // since its first button starts the download.
  const Case cases[] = {
      {{Kind::upToDate, {}}, 0, true, {{"You're up to date", "", {"OK"}}}, {}},
      {{Kind::failed, {}}, 0, true, {{"Update Problem", "Check your network connection and try again.", {"OK"}}}, {}},
      {{Kind::updateAvailable, pageOnly},
       0,
       true,
       {{"Update Available", message, {"Download", "Later"}}},
       {"https://h/d"}},
      {{Kind::updateAvailable, pageOnly}, 1, true, {{"Update Available", message, {"Download", "Later"}}}, {}},
      {{Kind::updateAvailable, pageOnly},
       0,
       false,
       {{"Update Available", message, {"Download", "Later"}}, {"Could Not Open the Page", "https://h/d", {"OK"}}},
       {"https://h/d"}},
      {{Kind::updateAvailable, withPackage},
       0,
       true,
       {{"Update Available", message, {"Download and Install", "Later"}}},
       {}},
  };
  for (const auto& c : cases) {
    PresentersFixture f;
    f.desktop.alertAnswer = c.answer;
    if (!c.openSucceeds) f.desktop.openUrlSucceeds = false;
    f.presenter.present(c.outcome);
    // Stops the test on a count mismatch, before the loop indexes both lists.
    ASSERT_EQ(f.desktop.alerts.size(), c.alerts.size()) << int(c.outcome.kind);
    for (std::size_t i = 0; i < c.alerts.size(); ++i) {
      EXPECT_EQ(f.desktop.alerts[i].title, c.alerts[i].title);
      EXPECT_EQ(f.desktop.alerts[i].message, c.alerts[i].message);
      EXPECT_EQ(f.desktop.alerts[i].buttons, c.alerts[i].buttons);
    }
    EXPECT_EQ(f.desktop.opened, c.opened);
  }
  // Download and Install starts the in-app download (its staging fails here, which the state shows).
  PresentersFixture f;
  f.presenter.present({Kind::updateAvailable, withPackage});
  EXPECT_EQ(f.installation.progress().kind, Offer::Kind::downloadFailed);
  EXPECT_EQ(f.installation.targetVersion(), "01.2");
  f.windowVisible = false;
  f.presenter.present({Kind::upToDate, {}});
  // Still the one alert from the update above: the up-to-date outcome is dropped while the window
  // is hidden.
  EXPECT_EQ(f.desktop.alerts.size(), 1u);
}

TEST(UpdateAlertPresenter, UnknownDisplayLanguageGivesHanCharacters) {
  PresentersFixture f;
  f.store.set("displayLanguage", std::string("klingon"));
  f.presenter.present({Kind::upToDate, {}});
  ASSERT_EQ(f.desktop.alerts.size(), 1u);
  // The stored value wins over the fixture's callback, which answers "en", yet it matches no known
  // language and so gives this text instead of English.
  EXPECT_EQ(f.desktop.alerts[0].title, "已經是上新的版本");
}

TEST(UpdateNotificationOffer, AsksAtMostOnceAndOnlyWithAService) {
  for (const bool service : {true, false}) {
    PresentersFixture f;
    f.notifications.serviceAvailable = service;
    UpdateNotificationOffer offer(f.settings, f.manager, f.desktop, f.language);
    // The desktop service needs no permission; without one there is nothing to enable: no question either way.
    EXPECT_FALSE(offer.offerIfNeeded());
    // The flag is stored on the first call even though no question was shown, so the offer counts
    // as used up.
    EXPECT_TRUE(f.settings.boolean(settings::keys::hasOfferedUpdateNotifications));
    EXPECT_FALSE(offer.offerIfNeeded());
    EXPECT_TRUE(f.desktop.alerts.empty());
  }
}

}  // namespace
}  // namespace palvo::shell::updates
