/*
 * Takes the update checker through its manual, automatic and timed checks with every outside step
 * recorded. A check leaves a fetch callback in the fixture; the test answers it, and the checker
 * compares versions, updates the pending manifest and then presents the outcome (manual) or
 * announces it (automatic). The next check date, last notified version and pending manifest live
 * in settings that the checker and the test share. Values meant to be found at start must
 * therefore be written before make().
 */
#include "shell/updates/update_checker.h"

#include <gtest/gtest.h>

#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell::updates {
namespace {

using namespace std::chrono_literals;
using Kind = UpdateChecker::Outcome::Kind;
namespace keys = settings::keys;

// The addresses are fixed, so two manifests compare equal exactly when their version texts do.
UpdateManifest manifest(std::string version) { return {std::move(version), "https://h/d", "https://h/p.deb"}; }

// The checker with every step recorded; the test answers fetches by hand.
struct CheckerFixture {
  explicit CheckerFixture(std::string installed = "1.0") : installed(std::move(installed)) {}

  // The steps capture the fixture, so it must outlive the checker; the tests declare the checker
  // after the fixture, which destroys it first.
  std::unique_ptr<UpdateChecker> make() {
    UpdateChecker::Steps steps;
    // Keeps the callback without calling it, so the check stays in flight until answer() and a
    // test can make overlapping requests.
    steps.fetchManifest = [this](std::function<void(std::optional<UpdateManifest>)> done) {
      fetches.push_back(std::move(done));
    };
    steps.announce = [this](const UpdateManifest& m, std::function<void(bool)> done) {
      announced.push_back(m.version);
      done(announceDelivers);
    };
    steps.withdrawAnnouncement = [this] { ++withdrawals; };
    // Dismisses the alert at once, so a manual check is finished by the time answer() returns.
    steps.presentManualOutcome = [this](const UpdateChecker::Outcome& o, std::function<void()> dismissed) {
      presented.push_back(o);
      dismissed();
    };
    steps.installationTargetVersion = [this] { return target; };
    // Clears the target as well, matching the real installation, which has no target version after
    // a reset.
    steps.resetInstallation = [this] {
      ++resets;
      target.reset();
    };
    return std::make_unique<UpdateChecker>(settings, clock, installed, std::move(steps));
  }
  // Needs a waiting fetch, as front() on an empty vector is undefined. The callback leaves the
  // list before it runs, so a fetch started from inside it could not disturb the entry being
  // called.
  void answer(std::optional<UpdateManifest> m) {
    auto done = std::move(fetches.front());
    fetches.erase(fetches.begin());
    done(std::move(m));
  }

  std::string installed;
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore store{loop};
  settings::SettingsStore settings{store};
  std::vector<std::function<void(std::optional<UpdateManifest>)>> fetches;
  std::vector<std::string> announced;
  std::vector<UpdateChecker::Outcome> presented;
  bool announceDelivers = true;
  int withdrawals = 0;
  int resets = 0;
  std::optional<std::string> target;
};

TEST(UpdateChecker, OneFetchAtATimeAndManualRequestsTakeOverTheOutcome) {
  CheckerFixture f;
  auto checker = f.make();
  EXPECT_TRUE(checker->checkAutomatically());  // fresh install: distant past
  // Answers false because a fetch is already in flight, yet turns that fetch's outcome into a
  // manual one. Pressing twice still gives a single alert.
  EXPECT_FALSE(checker->startCheck(true));
  EXPECT_FALSE(checker->startCheck(true));
  EXPECT_FALSE(checker->checkAutomatically());
  ASSERT_EQ(f.fetches.size(), 1u);
  f.answer(manifest("1.1"));
  // The automatic check ends as one manual alert and posts no notice.
  ASSERT_EQ(f.presented.size(), 1u);
  EXPECT_EQ(f.presented[0], (UpdateChecker::Outcome{Kind::updateAvailable, manifest("1.1")}));
  EXPECT_TRUE(f.announced.empty());
  // Unset because the user saw an alert and not a notice, which is why the automatic check a day
  // later still announces 1.1.
  EXPECT_FALSE(f.settings.text(keys::updateLastNotifiedVersion));
  EXPECT_EQ(checker->pendingUpdate(), manifest("1.1"));
  // A manual check moves the next automatic one a day ahead too; the next automatic one announces once.
  f.clock.advance(UpdateChecker::kCheckInterval);
  EXPECT_TRUE(checker->checkAutomatically());
  f.answer(manifest("1.1"));
  EXPECT_EQ(f.announced, std::vector<std::string>{"1.1"});
  EXPECT_EQ(f.settings.text(keys::updateLastNotifiedVersion), "1.1");
}

TEST(UpdateChecker, OutcomesByInstalledAndFeedVersion) {
  struct Case {
    std::string installed;
    std::optional<std::string> feed;  // none: the fetch failed
    Kind kind;
  };
  // Missing parts count as zero: 1.2.1 beats 1.2 because 1 > 0 in the third place, while 1.2.0 and
  // 1.2 are equal. An installed version that does not parse ("" or "dev") is never offered an
  // update, not even to 9.
  const Case cases[] = {{"1.2", "1.2.1", Kind::updateAvailable},
                        {"1.2.0", "1.2", Kind::upToDate},
                        {"1.3", "1.2", Kind::upToDate},
                        {"", "9", Kind::upToDate},
                        {"dev", "9", Kind::upToDate},
                        {"1.2", std::nullopt, Kind::failed}};
  for (const auto& c : cases) {
    CheckerFixture f(c.installed);
    auto checker = f.make();
    checker->startCheck(true);
    f.answer(c.feed ? std::optional(manifest(*c.feed)) : std::nullopt);
    ASSERT_EQ(f.presented.size(), 1u);
    EXPECT_EQ(f.presented[0].kind, c.kind) << c.installed << " vs " << c.feed.value_or("failure");
  }
}

TEST(UpdateChecker, UpToDateClearsThePendingUpdateAndFailureKeepsIt) {
  CheckerFixture f("1.2");
  auto checker = f.make();
  int changes = 0;
  checker->onPendingUpdateChanged([&] { ++changes; });
  checker->startCheck(false);
  f.answer(manifest("1.3"));
  f.target = "1.3";  // a download for it began
  // Taken as a baseline, so the checks below count only resets made after the download began.
  const int resetsBefore = f.resets;
  checker->startCheck(false);
  f.answer(std::nullopt);
  EXPECT_EQ(checker->pendingUpdate(), manifest("1.3"));
  EXPECT_TRUE(f.settings.bytes(keys::updatePendingManifest));
  EXPECT_EQ(f.resets, resetsBefore);
  checker->startCheck(false);
  f.answer(manifest("1.3"));  // same version again: the download stays, no observer call
  EXPECT_EQ(f.resets, resetsBefore);
  EXPECT_EQ(changes, 1);
  checker->startCheck(false);
  f.answer(manifest("1.2.0"));
  // 1.2.0 equals the installed 1.2, so this answer means up to date. It clears the pending update
  // in memory and in settings, resets the download once, withdraws the notice and calls the
  // observer a second time.
  EXPECT_FALSE(checker->pendingUpdate());
  EXPECT_FALSE(f.settings.bytes(keys::updatePendingManifest));
  EXPECT_EQ(f.resets, resetsBefore + 1);
  EXPECT_EQ(f.withdrawals, 1);
  EXPECT_EQ(changes, 2);
}

TEST(UpdateChecker, AnnouncesEachVersionOnceDelivered) {
  struct Case {
    std::optional<std::string> lastNotified;
    std::string feed;
    bool delivers;
    // Whether the announce step was called, which is separate from whether it delivered.
    bool announced;
    std::optional<std::string> storedAfter;
  };
  // The stored version is compared for sameness, not order: 2.1.0 counts as 2.1 and stays quiet,
  // while a stored 2.2 or "junk" still lets 2.1 be announced. An undelivered notice stores
  // nothing, so that version is not marked as notified.
  const Case cases[] = {
      {std::nullopt, "2.1", true, true, "2.1"},         {"2.1", "2.1", true, false, "2.1"},
      {"2.1.0", "2.1", true, false, "2.1.0"},           {"2.2", "2.1", true, true, "2.1"},
      {std::nullopt, "2.1", false, true, std::nullopt}, {"junk", "2.1", true, true, "2.1"},
  };
  for (const auto& c : cases) {
    CheckerFixture f("2.0");
    if (c.lastNotified) f.settings.setText(keys::updateLastNotifiedVersion.name, *c.lastNotified);
    f.announceDelivers = c.delivers;
    auto checker = f.make();
    checker->checkAutomatically();
    f.answer(manifest(c.feed));
    EXPECT_EQ(!f.announced.empty(), c.announced) << c.lastNotified.value_or("-") << " " << c.feed;
    EXPECT_EQ(f.settings.text(keys::updateLastNotifiedVersion), c.storedAfter) << c.feed;
    // The update becomes pending in every row, whether or not a notice was due or delivered.
    EXPECT_EQ(checker->pendingUpdate(), manifest(c.feed));
  }
}

TEST(UpdateChecker, RestoresOnlyAStillNewerPendingUpdate) {
  struct Case {
    std::optional<std::string> stored;
    std::string installed;
    bool kept;
  };
  // Only a stored version above the installed one survives. 1.3 on 1.3 is what remains once the
  // update has been installed, and an empty installed version cannot be compared.
  const Case cases[] = {{manifest("1.3").encode(), "1.2", true},
                        {manifest("1.3").encode(), "1.3", false},
                        {manifest("1.3").encode(), "", false},
                        {"{damaged", "1.2", false},
                        {std::nullopt, "1.2", false}};
  for (const auto& c : cases) {
    CheckerFixture f(c.installed);
    if (c.stored) f.settings.setBytes(keys::updatePendingManifest, {c.stored->begin(), c.stored->end()});
    auto checker = f.make();
    EXPECT_EQ(checker->pendingUpdate().has_value(), c.kept) << c.stored.value_or("-") << " on " << c.installed;
    // Withdrawal and reset happen only when a stored value is thrown away; with nothing stored,
    // both counts stay at zero.
    const bool cleared = c.stored && !c.kept;
    EXPECT_EQ(f.settings.bytes(keys::updatePendingManifest).has_value(), c.kept);
    EXPECT_EQ(f.withdrawals, cleared ? 1 : 0);
    EXPECT_EQ(f.resets, cleared ? 1 : 0);
  }
}

TEST(UpdateChecker, RunsDailyOnItsTimersWithSlackAndClampsFarDates) {
  CheckerFixture f;
  auto& loop = f.loop;
  auto checker = f.make();
  auto timers = checker->schedule(loop);
  loop.advance(29s);
  EXPECT_TRUE(f.fetches.empty());
  loop.advance(1s);
  // The first check comes 30 seconds after scheduling and sets the next date to a day after that,
  // so to one day and 30 seconds on this clock.
  ASSERT_EQ(f.fetches.size(), 1u);
  f.answer(std::nullopt);  // a failure waits for the next day
  // The daily timer fires 30 seconds before the stored date: the slack lets it check, so checks stay daily.
  loop.advance(UpdateChecker::kCheckInterval - 30s);
  EXPECT_EQ(f.fetches.size(), 1u);
  f.answer(std::nullopt);
  loop.advance(UpdateChecker::kCheckInterval);
  EXPECT_EQ(f.fetches.size(), 1u);
  f.answer(std::nullopt);
  // A stored date a year ahead is pulled back to a day.
  f.settings.setDate(keys::updateNextCheckDate, f.clock.now() + std::chrono::days(365));
  // No check runs, but the call still rewrites the far date, so a wrong clock or setting can hold
  // checks back by a day at most.
  EXPECT_FALSE(checker->checkAutomatically());
  EXPECT_EQ(f.settings.date(keys::updateNextCheckDate), f.clock.now() + UpdateChecker::kCheckInterval);
  // Moves the clock without running the loop's timers, so the call below is what starts the check.
  f.clock.advance(UpdateChecker::kCheckInterval);
  EXPECT_TRUE(checker->checkAutomatically());
  // Less than a day after a check's start (and outside the slack), nothing runs.
  f.answer(std::nullopt);
  f.clock.advance(12h);
  EXPECT_FALSE(checker->checkAutomatically());
}

}  // namespace
}  // namespace palvo::shell::updates
