// Several clients through the scripted framework over the scripted core: ownership, the key road's answers,
// deactivation and hand-over.
#include <gtest/gtest.h>

#include "shell/app/codec.h"
#include "shell/controller/testing/framework_harness.h"

namespace palvo::shell::testing {
namespace {
namespace ds = desktop_shell;

using Log = std::vector<std::string>;

// The core's log prints a session as the decimal value of its token, so expected lines are built
// with this.
std::string tokenOf(FrameworkHarness& h, const std::string& name) {
  return std::to_string(h.controller(name).sessionToken().value);
}

// Activating B sends nothing to the core while A owns input. B's first key then activates B's
// session before the key itself is delivered, since the key belongs to that session. The log holds
// no release for A: ownership moves by B's activation alone.
TEST(ControllerScenario, ASecondClientTakesOwnershipWithItsFirstKey) {
  FrameworkHarness h;
  h.addClient("A");
  h.addClient("B");
  h.activate("A");
  h.activate("B");
  EXPECT_EQ(h.core.log, (Log{"activate " + tokenOf(h, "A")})) << "B waits while A's session is live";
  EXPECT_EQ(h.coordinator.currentOwner(), h.controller("A").sessionToken());

  EXPECT_TRUE(h.key("B", keys::character("t")));
  EXPECT_EQ(h.core.log, (Log{"activate " + tokenOf(h, "A"), "activate " + tokenOf(h, "B"), "key " + tokenOf(h, "B") + " t"}));
  EXPECT_EQ(h.client("B").markedText(), "t");
  EXPECT_EQ(h.client("A").text(), "");
  EXPECT_EQ(h.controller("B").lastKeyDelivery(), KeyDelivery::ready);
  EXPECT_TRUE(h.controller("B").isMarkedTextVisible());
  // The false in the middle marks the change of owner, when the shortcuts are disarmed before they
  // are armed again for B.
  EXPECT_EQ(h.shortcutAvailability, (std::vector<bool>{true, false, true})) << "armed for A, then for B";
}

// The scripted core commits in upper case, so "x " with the composition "tai" becomes "x TAI". The
// order in the log matters: the commit has to be answered while A's session still exists, then A
// is released, and B is activated last.
TEST(ControllerScenario, DeactivatingTheOwnerCommitsIntoItsOwnClientAndHandsInputToTheOneLiveSessionLeft) {
  FrameworkHarness h;
  h.addClient("A", "x ");
  h.addClient("B");
  h.activate("A");
  h.activate("B");
  h.type("A", "tai");
  EXPECT_EQ(h.client("A").markedText(), "tai");
  // Drops the activation and the three keys, so that the log below holds the hand-over alone.
  h.core.log.clear();

  h.deactivate("A");
  EXPECT_EQ(h.client("A").text(), "x TAI");
  EXPECT_EQ(h.client("A").markedText(), "");
  EXPECT_EQ(h.client("B").text(), "");
  EXPECT_EQ(h.core.log, (Log{"commit_composition " + tokenOf(h, "A"), "release " + tokenOf(h, "A"),
                             "activate " + tokenOf(h, "B")}));
  EXPECT_EQ(h.coordinator.currentOwner(), h.controller("B").sessionToken());
  EXPECT_TRUE(h.candidates.shown().empty());
}

// Input is handed on by itself when a single live session remains. Here B and C are both left, so
// there is no owner until C types.
TEST(ControllerScenario, WithTwoSessionsLeftNobodyGetsInputUntilItsNextKey) {
  FrameworkHarness h;
  for (const char* name : {"A", "B", "C"}) h.addClient(name);
  h.activate("A");
  h.activate("B");
  h.activate("C");
  h.deactivate("A");
  EXPECT_EQ(h.coordinator.currentOwner(), std::nullopt);
  // The release is the last entry, so neither B nor C was activated in the core.
  EXPECT_EQ(h.core.log.back(), "release " + tokenOf(h, "A"));

  h.type("C", "a");
  EXPECT_EQ(h.coordinator.currentOwner(), h.controller("C").sessionToken());
  EXPECT_EQ(h.client("C").markedText(), "a");
}

TEST(ControllerScenario, ClosingAControllerThatDoesNotOwnInputLeavesTheOwnerAlone) {
  FrameworkHarness h;
  h.addClient("A");
  h.addClient("B");
  h.activate("A");
  h.activate("B");
  h.type("A", "ta");
  h.close("B");
  EXPECT_EQ(h.coordinator.currentOwner(), h.controller("A").sessionToken());
  EXPECT_EQ(h.client("A").markedText(), "ta") << "B's end commits nothing of A's";
  // The closed session has to leave the coordinator's list. If its token stayed there, a later
  // count of the live sessions would be wrong and the automatic hand-over could miss.
  EXPECT_EQ(h.coordinator.activeTokens(), std::vector<ComposingSessionToken>{h.controller("A").sessionToken()});
}

// The log is empty as well as the answers being false: these events are turned away before a
// request is made, not refused by the core.
TEST(ControllerScenario, KeyUpAndModifierChangesAreNeverConsumedAndSendNothing) {
  FrameworkHarness h;
  h.addClient("A");
  h.activate("A");
  h.core.log.clear();
  EXPECT_FALSE(h.key("A", keys::keyUp(keys::character("a"))));
  EXPECT_FALSE(h.key("A", keys::flagsChanged(platform::modifier::shift)));
  EXPECT_TRUE(h.core.log.empty());
}

TEST(ControllerScenario, AKeyOfAnInactiveSessionOrWithoutAClientIsNotConsumed) {
  FrameworkHarness h;
  h.addClient("A");
  EXPECT_FALSE(h.key("A", keys::character("a")));
  EXPECT_EQ(h.controller("A").lastKeyDelivery(), KeyDelivery::inactiveSession);
  EXPECT_TRUE(h.core.log.empty());

  h.activate("A");
  // The controller is called directly to pass a null client. The session is active by now, so the
  // missing client is the reason that is reported.
  EXPECT_FALSE(h.controller("A").handleEvent(keys::character("a"), nullptr));
  EXPECT_EQ(h.controller("A").lastKeyDelivery(), KeyDelivery::missingClient);
}

// An ignored answer carries no effects, and the controller must not read that as an empty
// composition. The marked text "ta" and the backend's composing state both stay as they were.
TEST(ControllerScenario, AnIgnoredAnswerLeavesTheKeyToTheClient) {
  FrameworkHarness h;
  h.addClient("A");
  h.activate("A");
  h.type("A", "ta");
  h.core.override_answer = [](const ds::DesktopRequest& request) -> std::optional<ds::DesktopResponse> {
    if (request.request_case() != ds::DesktopRequest::kKey) return std::nullopt;
    ds::DesktopResponse response;
    response.mutable_session()->set_ignored(true);
    return response;
  };
  EXPECT_FALSE(h.key("A", keys::character("i")));
  EXPECT_EQ(h.client("A").markedText(), "ta");
  EXPECT_TRUE(h.backend.isOwnerComposing()) << "an ignored answer says nothing of the composition";
  EXPECT_TRUE(h.controller("A").isMarkedTextVisible());
}

// These error codes, including the bare number 99, are treated as refusals: the key is left to the
// client and the session is not cancelled. FAIL_INTERNAL is handled differently, as the next test
// shows.
TEST(ControllerScenario, RefusalsLeaveTheKeyToTheClientWithoutRecovery) {
  for (const int error : {int{engine::FAIL_PARSE}, int{engine::FAIL_IO}, int{engine::FAIL_INVARIANT}, 99}) {
    FrameworkHarness h;
    h.addClient("A");
    h.activate("A");
    h.core.override_answer = [error](const ds::DesktopRequest& request) -> std::optional<ds::DesktopResponse> {
      if (request.request_case() != ds::DesktopRequest::kKey) return std::nullopt;
      ds::DesktopResponse response;
      response.set_error(static_cast<engine::ErrorCode>(error));
      return response;
    };
    EXPECT_FALSE(h.key("A", keys::character("a"))) << error;
    // The key was sent, but a request answered by the override leaves no line in the log. The
    // activation is therefore still the last entry, and a cancel would have appeared after it.
    EXPECT_EQ(h.core.log.back(), "activate " + tokenOf(h, "A")) << "no cancel after " << error;
  }
}

// After such an answer the shell cannot know what the core's composition holds, so it cancels the
// session and drops the marked text. The key counts as consumed although nothing is inserted, so
// the client does not type it in addition.
TEST(ControllerScenario, AFailedOrUndecodableAnswerCancelsWithoutSettingsAndConsumesTheKey) {
  struct Failure {
    const char* name;
    std::function<void(ScriptedCore&)> arm;
  };
  // Builds a function that arms a core to answer keys with whatever fill puts into the response.
  // fill is captured by value at each level, because the lambdas outlive this call.
  const auto answerKeysWith = [](std::function<void(ds::DesktopResponse&)> fill) {
    return [fill](ScriptedCore& core) {
      core.override_answer = [fill](const ds::DesktopRequest& request) -> std::optional<ds::DesktopResponse> {
        if (request.request_case() != ds::DesktopRequest::kKey) return std::nullopt;
        ds::DesktopResponse response;
        fill(response);
        return response;
      };
    };
  };
  const Failure failures[] = {
      {"internal failure", answerKeysWith([](ds::DesktopResponse& r) { r.set_error(engine::FAIL_INTERNAL); })},
      {"another reply", answerKeysWith([](ds::DesktopResponse& r) { r.mutable_pass_through_swap(); })},
      {"no reply", answerKeysWith([](ds::DesktopResponse&) {})},
      {"an effect without meaning",
       answerKeysWith([](ds::DesktopResponse& r) { r.mutable_session()->add_effects()->mutable_navigate(); })},
      {"an empty effect", answerKeysWith([](ds::DesktopResponse& r) { r.mutable_session()->add_effects(); })},
  };
  for (const auto& failure : failures) {
    // The clean-up depends on whether text was marked. With "ta" composed the client gets a single
    // setMarkedText with an empty string, and without a composition it gets no call at all.
    for (const bool composing : {false, true}) {
      FrameworkHarness h;
      h.addClient("A", "hi ");
      h.activate("A");
      if (composing) h.type("A", "ta");
      h.client("A").clearCalls();
      // Armed after the typing, since the letters of "ta" are keys too and would otherwise run
      // into the failure themselves.
      failure.arm(h.core);
      EXPECT_TRUE(h.key("A", keys::character("i"))) << failure.name;
      // The cancel answer is the core's own; the request carries no snapshot.
      EXPECT_EQ(h.core.log.back(), "cancel " + tokenOf(h, "A") + " (no settings)") << failure.name;
      const Log cleared{"setMarkedText(\"\", 0+0, none)"};
      EXPECT_EQ(h.client("A").calls(), composing ? cleared : Log{}) << failure.name << " composing " << composing;
      EXPECT_EQ(h.client("A").text(), "hi ");
      EXPECT_FALSE(h.controller("A").isCandidateListOnScreen());
      EXPECT_TRUE(h.candidates.shown().empty());
      EXPECT_FALSE(h.controller("A").isMarkedTextVisible());
    }
  }
}

TEST(ControllerScenario, AnUndecodableAnswerIsAFailureToo) {
  FrameworkHarness h;
  h.addClient("A");
  h.activate("A");
  h.type("A", "ta");
  // Unlike override_answer, which can pick out one kind of request, this replaces the answer to
  // whatever is sent, the cancel included.
  h.core.raw_answer = std::vector<std::uint8_t>{0xFF, 0xFF};
  // The first key's answer is garbage; the cancel that follows gets garbage too and is not looked at.
  EXPECT_TRUE(h.key("A", keys::character("i")));
  EXPECT_EQ(h.client("A").markedText(), "");
  // The cancel is the last request even though its own answer cannot be read. A failed cancel must
  // not lead to another one, or the recovery would repeat without end.
  EXPECT_EQ(h.core.requests.back().request_case(), ds::DesktopRequest::kCancel);
  EXPECT_FALSE(h.core.requests.back().has_settings());
}

// The error gives the controller no effects to replay, so it clears the marked text itself. The
// composed "ta" is lost and is not inserted: the client keeps just "x".
TEST(ControllerScenario, DeactivationWithoutAnAnswerClearsTheMarkedText) {
  FrameworkHarness h;
  h.addClient("A", "x");
  h.activate("A");
  h.type("A", "ta");
  h.core.override_answer = [](const ds::DesktopRequest& request) -> std::optional<ds::DesktopResponse> {
    if (request.request_case() != ds::DesktopRequest::kCommitComposition) return std::nullopt;
    ds::DesktopResponse response;
    response.set_error(engine::FAIL_INVARIANT);
    return response;
  };
  h.deactivate("A");
  EXPECT_EQ(h.client("A").text(), "x");
  EXPECT_EQ(h.client("A").markedRange(), std::nullopt);
}

// The client can call back into the shell while deactivation waits for the commit. If the session
// has become active again by then, the rest of the deactivation must be skipped, because a release
// would end the session that was just started.
TEST(ControllerScenario, ActivatingAgainWhileTheCompositionIsFinishedSkipsTheRelease) {
  FrameworkHarness h;
  h.addClient("A");
  h.activate("A");
  h.type("A", "ta");
  bool reactivated = false;
  h.core.override_answer = [&](const ds::DesktopRequest& request) -> std::optional<ds::DesktopResponse> {
    if (request.request_case() == ds::DesktopRequest::kCommitComposition && !reactivated) {
      // Set before activating, so that the hook takes this branch once and a further commit
      // request would get the ordinary answer.
      reactivated = true;
      h.activate("A");  // the framework focuses the field again while the commit is on its way
    }
    // The commit still gets the scripted core's own answer, so the deactivation goes on along its
    // usual path after the interruption.
    return std::nullopt;
  };
  h.deactivate("A");
  EXPECT_TRUE(h.controller("A").isSessionActive());
  EXPECT_EQ(h.coordinator.currentOwner(), h.controller("A").sessionToken());
  // rfind with position 0 is a test for a prefix: it gives 0 only for a line that starts with
  // "release".
  for (const auto& line : h.core.log) EXPECT_NE(line.rfind("release", 0), 0u) << line;
}

}  // namespace
}  // namespace palvo::shell::testing
