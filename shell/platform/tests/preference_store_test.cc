/*
 * Checks the in-memory preference store and the hand-driven loop it delivers through. A set or
 * remove changes the stored value at once but only queues the observers' calls, so a test changes
 * a value, runs the loop and then counts calls. The timer and posting tests use the loop alone,
 * with a clock that moves only when told to.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell::platform {
namespace {

using testing::ManualClock;
using testing::ManualLoop;
using testing::MemoryPreferenceStore;

// Declaration order matters here: the loop is built on the clock and the store on the loop, and
// they are destroyed in reverse.
struct StoreFixture : ::testing::Test {
  ManualClock clock;
  ManualLoop loop{clock};
  MemoryPreferenceStore store{loop};
};

TEST_F(StoreFixture, KindsStayApart) {
  store.set("flag", true);
  store.set("count", 3);
  store.set("name", "true");
  // The instant lies before the epoch, so its millisecond count is negative and far outside 32
  // bits; it must come back exactly.
  store.set("when", WallTime(std::chrono::milliseconds(-62'135'596'800'000)));  // year 1
  EXPECT_TRUE(store.object("flag")->boolean());
  // Text that spells a boolean is still text, and reading it as one gives none.
  EXPECT_FALSE(store.object("name")->boolean());
  EXPECT_EQ(*store.object("count")->integer(), 3);
  EXPECT_EQ(store.object("when")->date()->time_since_epoch().count(), -62'135'596'800'000);
  EXPECT_FALSE(store.object("missing").has_value());
  store.remove("count");
  EXPECT_FALSE(store.object("count").has_value());
}

TEST(PreferenceValue, TextOrNumberText) {
  struct Case {
    PreferenceValue value;
    std::optional<std::string> text;
  };
  // Text passes through unchanged, the empty string included, and numbers are written in their
  // shortest form, so 3.0 gives 3 without a fraction. A boolean, a list or bytes give none, which
  // keeps them distinct from empty text.
  const Case cases[] = {
      {PreferenceValue("hyphen"), "hyphen"},
      {PreferenceValue(""), ""},
      {PreferenceValue(42), "42"},
      {PreferenceValue(std::int64_t{-7}), "-7"},
      {PreferenceValue(1.5), "1.5"},
      {PreferenceValue(3.0), "3"},
      {PreferenceValue(true), std::nullopt},
      {PreferenceValue(PreferenceList{"a"}), std::nullopt},
      {PreferenceValue(PreferenceBytes{1, 2}), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.text_or_number_text(), c.text);
}

TEST_F(StoreFixture, ObserverRunsLaterOncePerChangeOfItsKeyOnly) {
  int calls = 0;
  std::optional<PreferenceValue> seen;
  auto observation = store.observe("inputMode", [&] {
    ++calls;
    seen = store.object("inputMode");
  });
  store.set("inputMode", "poj");
  EXPECT_EQ(calls, 0) << "never inside set";
  // Keys match whole: a key that merely starts with the observed one must not wake the handler.
  store.set("inputModeX", "x");
  store.set("keyboardLayout", "dvorak");
  loop.run_until_idle();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, PreferenceValue("poj"));

  // The set and the first remove queue one call each, taking the count from 1 to 3. Both calls run
  // after the removal, so both find no value, and the intermediate one is never seen.
  store.set("inputMode", "tps");
  store.remove("inputMode");
  store.remove("inputMode");  // nothing there: no change
  loop.run_until_idle();
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(seen.has_value()) << "handlers read the store when they run";
}

TEST_F(StoreFixture, DroppingAnObservationStopsItAndLeavesOthers) {
  int first = 0, second = 0;
  auto a = store.observe("k", [&] { ++first; });
  auto b = store.observe("k", [&] { ++second; });
  store.set("k", 1);
  a.reset();  // a change already made is not delivered to a dropped observer
  loop.run_until_idle();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  store.set("k", 2);
  loop.run_until_idle();
  EXPECT_EQ(second, 2);
}

TEST_F(StoreFixture, HandlerMayDropItsOwnObservationAndWriteAgain) {
  int calls = 0;
  // Declared before the handler is made, so that the handler can refer to the handle that will own
  // it.
  Observation observation;
  observation = store.observe("k", [&] {
    ++calls;
    // The handler gives up its registration while it is still running and then uses its captures
    // again, so the callable must stay alive until it returns.
    observation.reset();
    store.set("k", 99);  // its own change is not delivered to it any more
  });
  store.set("k", 1);
  loop.run_until_idle();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(store.object("k"), PreferenceValue(99));
}

TEST_F(StoreFixture, ObservationOutlivingTheStoreIsHarmless) {
  int calls = 0;
  // Lives outside the inner block so that the handle is still held when the store is destroyed.
  Observation observation;
  {
    MemoryPreferenceStore short_lived(loop);
    observation = short_lived.observe("k", [&] { ++calls; });
    short_lived.set("k", true);
  }
  // The change made before the store went is still pending here; running the loop must neither
  // call the handler nor reach into the dead store.
  loop.run_until_idle();
  observation.reset();
  EXPECT_EQ(calls, 0);
}

TEST(ManualLoop, TimersFireAtTheirTimesAndStopWhenDropped) {
  ManualClock clock;
  ManualLoop loop(clock);
  std::vector<std::pair<char, std::int64_t>> fired;
  const auto start = clock.continuous_now();
  // The name is captured by copy because the parameter is gone once this returns; the locals it
  // refers to outlive the timers.
  auto at = [&](char name) {
    return [&, name] { fired.emplace_back(name, (clock.continuous_now() - start).count()); };
  };
  auto once = loop.start_timer({.delay = std::chrono::seconds(30)}, at('o'));
  auto repeat = loop.start_timer(
      {.delay = std::chrono::seconds(100), .repeat_every = std::chrono::seconds(100), .tolerance = std::chrono::seconds(10)},
      at('r'));
  auto dropped = loop.start_timer({.delay = std::chrono::seconds(10)}, at('d'));
  dropped.reset();
  ASSERT_EQ(loop.armed_timers().size(), 2u);
  EXPECT_EQ(loop.armed_timers()[1].tolerance, std::chrono::seconds(10));

  loop.advance(std::chrono::seconds(29));
  EXPECT_TRUE(fired.empty());
  // 29 + 271 reaches 300 seconds in one step. The clock must stand at each timer's own time while
  // it fires, or the entries would all read 300000 instead of 30000, 100000, 200000 and 300000.
  loop.advance(std::chrono::seconds(271));
  const std::vector<std::pair<char, std::int64_t>> expected{{'o', 30'000}, {'r', 100'000}, {'r', 200'000}, {'r', 300'000}};
  EXPECT_EQ(fired, expected);
  EXPECT_EQ(loop.armed_timers().size(), 1u) << "a one-shot timer that fired is done";
  repeat.reset();
  // A live repeat would fire ten more times by 1300 seconds, so an unchanged count proves the drop
  // worked.
  loop.advance(std::chrono::seconds(1000));
  EXPECT_EQ(fired.size(), 4u);
}

TEST(ManualLoop, WorkPostedWhileRunningRunsInOrder) {
  ManualClock clock;
  ManualLoop loop(clock);
  std::string order;
  // Work posted from inside a task goes to the back of the queue, behind what was already waiting:
  // a runs, c is queued after b, and the same run still drains all three.
  loop.post([&] {
    order += 'a';
    loop.post([&] { order += 'c'; });
  });
  loop.post([&] { order += 'b'; });
  EXPECT_EQ(order, "");
  EXPECT_EQ(loop.run_until_idle(), 3u);
  EXPECT_EQ(order, "abc");
}

}  // namespace
}  // namespace palvo::shell::platform
