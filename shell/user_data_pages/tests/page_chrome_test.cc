/*
 * Runs the slow-work indicator and the filter's typing delay against a hand-driven clock, so
 * durations are exact and nothing really waits. Both objects are given the loop; advancing it
 * moves the clock that the fixture shares with it and fires the timers that fall due. The tests
 * stop just short of a deadline, check that nothing has happened, then go up to it or beyond.
 */
#include "shell/user_data_pages/page_chrome.h"

#include <gtest/gtest.h>

#include "shell/platform/testing/manual_loop.h"

namespace palvo::shell::user_data_pages {
namespace {

using namespace std::chrono_literals;
using platform::testing::ManualClock;
using platform::testing::ManualLoop;

struct ChromeTiming : ::testing::Test {
  ManualClock clock;
  // The loop is built on the clock, so the clock has to stay declared above it.
  ManualLoop loop{clock};
};

TEST_F(ChromeTiming, WorkShorterThanTheDelayNeverShowsTheIndicator) {
  int changes = 0;
  SlowWorkIndicator indicator(loop, [&] { ++changes; });
  indicator.follow(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  loop.advance(300ms);
  indicator.follow(UserDataPageActivity::idle());
  // The work ended 100 ms short of the 400 ms delay; these two seconds would expose a timer left
  // running after idle.
  loop.advance(2s);
  EXPECT_EQ(indicator.label(), std::nullopt);
  EXPECT_EQ(changes, 0);
}

TEST_F(ChromeTiming, LongWorkShowsTheLabelFromTheDelayUntilIdle) {
  SlowWorkIndicator indicator(loop);
  indicator.follow(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  loop.advance(399ms);
  EXPECT_EQ(indicator.label(), std::nullopt);
  loop.advance(1ms);
  EXPECT_EQ(indicator.label(), StringKey::desktopProgressWorking);
  // Following the same activity again does not restart the wait.
  indicator.follow(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  loop.advance(1600ms);
  EXPECT_EQ(indicator.label(), StringKey::desktopProgressWorking);
  indicator.follow(UserDataPageActivity::idle());
  EXPECT_EQ(indicator.label(), std::nullopt);
  // A new operation waits its own 0.4 s.
  indicator.follow(UserDataPageActivity::workingOn(StringKey::desktopProgressWorking));
  loop.advance(200ms);
  EXPECT_EQ(indicator.label(), std::nullopt);
}

TEST_F(ChromeTiming, ABurstOfTypingLoadsOnceAfterTheLastChange) {
  std::vector<std::chrono::milliseconds> loads;
  const auto start = clock.continuous_now();
  FilterSettle settle(loop, 200ms, [&] { loads.push_back(clock.continuous_now() - start); });
  settle.start("");
  loop.advance(200ms);
  ASSERT_EQ(loads.size(), 1u) << "the page loads once when it is shown";
  EXPECT_EQ(loads[0], 200ms);

  settle.textChanged("t");
  loop.advance(100ms);
  settle.textChanged("ta");
  loop.advance(100ms);
  settle.textChanged("tai");
  loop.advance(199ms);
  EXPECT_EQ(loads.size(), 1u);
  loop.advance(1s);
  ASSERT_EQ(loads.size(), 2u);
  // The last change came at 200 + 100 + 100 = 400 ms, so the load is due at 600 ms. The loop was
  // advanced to 1599 ms, yet the callback saw the clock at its own deadline.
  EXPECT_EQ(loads[1], 600ms);

  // The same text is no change; leaving the page cancels a pending wait.
  settle.textChanged("tai");
  loop.advance(1s);
  EXPECT_EQ(loads.size(), 2u);
  settle.textChanged("taiu");
  settle.stop();
  loop.advance(1s);
  EXPECT_EQ(loads.size(), 2u);
}

}  // namespace
}  // namespace palvo::shell::user_data_pages
