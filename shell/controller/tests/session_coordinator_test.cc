/*
 * Checks the bookkeeping that gives input to one composing session at a time, identified by its
 * token. Claiming sets the owner, arming lets that owner's target receive shortcut actions, and
 * registering builds the list from which a waiting session can take over. The fixture logs the
 * availability callbacks in order, so a test compares the resulting state with what was announced.
 * When an owner ends, the calls run unregister, release, resume.
 */
#include "shell/controller/session_coordinator.h"

#include <gtest/gtest.h>

namespace palvo::shell {
namespace {

// Counts handovers and records shortcut actions. Tests hold it by shared_ptr, so resetting that
// pointer plays a session that vanished without unregistering; this works because the coordinator
// does not keep its targets alive.
struct FakeSession final : InputSessionTarget {
  int ownershipTaken = 0;
  std::vector<ShortcutAction> actions;
  void takeInputOwnership() override { ++ownershipTaken; }
  void performShortcutAction(ShortcutAction action) override { actions.push_back(action); }
};

struct CoordinatorTest : ::testing::Test {
  CoordinatorTest() {
    coordinator.shortcutAvailabilityDidChange = [this](bool armed) { calls.push_back(armed); };
  }
  ComposingSessionCoordinator coordinator;
  // One entry per callback, true for armed and false for disarmed, so a repeated or missing
  // notification shows up as well as a wrong one.
  std::vector<bool> calls;
  ComposingSessionToken a{101}, b{102}, c{103};
};

// The first value gets a lower bound instead of an exact one, so the test does not depend on
// tokens minted earlier in the process. The step of one holds because nothing mints between the
// two calls.
TEST(ComposingSessionToken, MintedTokensGrowAndAreNeverReused) {
  const auto first = ComposingSessionToken::mint();
  const auto second = ComposingSessionToken::mint();
  EXPECT_GE(first.value, 1u);
  EXPECT_EQ(second.value, first.value + 1);
}

// claim returns whether the owner changed. Claiming again as a returns false and leaves the
// shortcuts armed; the claim by b drops a's target and adds the single false after the two trues.
TEST_F(CoordinatorTest, ClaimChangesTheOwnerAndDisarmsOnlyOnAChange) {
  auto target = std::make_shared<FakeSession>();
  EXPECT_TRUE(coordinator.claim(a));
  EXPECT_TRUE(calls.empty()) << "nothing was armed";
  coordinator.armShortcuts(target, a);
  coordinator.armShortcuts(target, a);
  EXPECT_EQ(calls, (std::vector<bool>{true, true})) << "arming twice calls twice";
  EXPECT_FALSE(coordinator.claim(a));
  EXPECT_TRUE(coordinator.areShortcutsArmed());
  EXPECT_TRUE(coordinator.claim(b));
  EXPECT_EQ(calls, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(coordinator.shortcutTarget(), nullptr);
  EXPECT_EQ(coordinator.currentOwner(), b);
}

TEST_F(CoordinatorTest, ArmingAndReleasingByATokenThatDoesNotOwnInputChangeNothing) {
  auto target = std::make_shared<FakeSession>();
  coordinator.claim(a);
  coordinator.armShortcuts(target, b);
  EXPECT_FALSE(coordinator.areShortcutsArmed());
  coordinator.armShortcuts(target, a);
  coordinator.release(b);
  EXPECT_EQ(coordinator.currentOwner(), a);
  EXPECT_TRUE(coordinator.areShortcutsArmed());
  coordinator.release(a);
  EXPECT_EQ(coordinator.currentOwner(), std::nullopt);
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
  coordinator.disarmShortcuts();
  EXPECT_EQ(calls.size(), 2u) << "disarming while disarmed calls nothing";
}

// Registering a known token again moves its entry to the end: a, b, c followed by a gives b, c, a.
TEST_F(CoordinatorTest, RegisteringKeepsOneEntryPerTokenAndDropsGoneTargets) {
  auto one = std::make_shared<FakeSession>();
  auto two = std::make_shared<FakeSession>();
  auto three = std::make_shared<FakeSession>();
  coordinator.registerActiveSession(one, a);
  coordinator.registerActiveSession(two, b);
  coordinator.registerActiveSession(three, c);
  coordinator.registerActiveSession(one, a);
  EXPECT_EQ(coordinator.activeTokens(), (std::vector<ComposingSessionToken>{b, c, a}));
  // Ends b without unregistering it, so the list must notice by itself that the target is gone.
  // With c unregistered, a alone remains.
  two.reset();
  coordinator.unregisterActiveSession(c);
  EXPECT_EQ(coordinator.activeTokens(), (std::vector<ComposingSessionToken>{a}));
}

// With two sessions waiting there is no single successor, so neither is given input.
TEST_F(CoordinatorTest, ResumingHandsInputToTheOneRemainingSessionOnly) {
  struct Case {
    int live;          // sessions registered besides the ending owner
    int expectedTakes;  // takeInputOwnership calls on each of them
  };
  for (const Case& c : {Case{1, 1}, Case{2, 0}, Case{0, 0}}) {
    ComposingSessionCoordinator fresh;
    auto owner = std::make_shared<FakeSession>();
    std::vector<std::shared_ptr<FakeSession>> others;
    fresh.registerActiveSession(owner, a);
    for (int i = 0; i < c.live; ++i) {
      others.push_back(std::make_shared<FakeSession>());
      fresh.registerActiveSession(others.back(), ComposingSessionToken{200u + static_cast<std::uint64_t>(i)});
    }
    fresh.claim(a);
    // The owner object is still alive here, so it has to leave the list first or it would count as
    // a waiting session itself.
    fresh.unregisterActiveSession(a);
    fresh.release(a);
    fresh.resumeWaitingSession();
    for (const auto& other : others) EXPECT_EQ(other->ownershipTaken, c.expectedTakes) << c.live << " live";
  }
}

// After b leaves, one registered session remains, the count that triggers a handover in the test
// above. Here a still owns input, and that alone must stop it.
TEST_F(CoordinatorTest, ResumingWhileTheOwnerIsLiveDoesNothing) {
  auto owner = std::make_shared<FakeSession>();
  auto other = std::make_shared<FakeSession>();
  coordinator.registerActiveSession(owner, a);
  coordinator.registerActiveSession(other, b);
  coordinator.claim(a);
  coordinator.unregisterActiveSession(b);  // a session that does not own input ends
  coordinator.resumeWaitingSession();
  EXPECT_EQ(owner->ownershipTaken, 0);
  EXPECT_EQ(coordinator.currentOwner(), a);
}

TEST_F(CoordinatorTest, AShortcutReachesTheArmedTargetAndOnlyDisarmsOnceItIsGone) {
  auto target = std::make_shared<FakeSession>();
  coordinator.claim(a);
  coordinator.armShortcuts(target, a);
  coordinator.performShortcutAction(ShortcutAction::toggleTps);
  EXPECT_EQ(target->actions, std::vector<ShortcutAction>{ShortcutAction::toggleTps});
  // The coordinator gets no word of this. It still counts as armed until the next action finds no
  // target, and then it disarms and announces false.
  target.reset();
  coordinator.performShortcutAction(ShortcutAction::toggleTps);
  EXPECT_FALSE(coordinator.areShortcutsArmed());
  EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

// The callback is optional, so both the arming and the disarming path must work when there is none
// to call.
TEST_F(CoordinatorTest, WithoutACallbackEveryStateChangeStillHappens) {
  coordinator.shortcutAvailabilityDidChange = nullptr;
  auto target = std::make_shared<FakeSession>();
  coordinator.claim(a);
  coordinator.armShortcuts(target, a);
  EXPECT_TRUE(coordinator.areShortcutsArmed());
  coordinator.claim(b);
  EXPECT_FALSE(coordinator.areShortcutsArmed());
}

}  // namespace
}  // namespace palvo::shell
