// The composing backend on its own: how answers become replies, effects or a recovery, the panel state it sends,
// and the requests it refuses to send for a session that does not own input.
#include "shell/controller/composing_backend.h"

#include <gtest/gtest.h>

#include "shell/app/debug_logger.h"
#include "shell/controller/testing/scripted_core.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell {
namespace {
namespace ds = desktop_shell;
using testing::ScriptedCore;

KeyEventSnapshot keyA() {
  KeyEventSnapshot snapshot;
  snapshot.characters = "a";
  return snapshot;
}

// A backend wired to a scripted core, with token 7 already claimed. The members' order matters:
// backend comes after the core and coordinator its initializer uses. The token is declared last
// but is set before the constructor body claims it.
struct BackendTest : ::testing::Test {
  // The predicate makes "，" the only symbol that attaches to the text before it, which the swap
  // test relies on.
  BackendTest()
      : backend(coordinator, [this] { return runtime; }, core.transport(),
                [](std::string_view symbol) { return symbol == "，"; }) {
    coordinator.claim(token);
  }

  // The selection, slot and swap callbacks are left unset; tests that need them fill them in.
  ComposingRequest request() {
    ComposingRequest built;
    built.token = token;
    built.settings = &store;
    return built;
  }
  // Overrides one kind of request and leaves the others to the scripted core. Each call replaces
  // the previous override, and anything the answer captures by reference must outlive its use.
  void answerWith(std::function<ds::DesktopResponse()> answer, ds::DesktopRequest::RequestCase only) {
    core.override_answer = [answer, only](const ds::DesktopRequest& r) -> std::optional<ds::DesktopResponse> {
      if (r.request_case() != only) return std::nullopt;
      return answer();
    };
  }
  std::size_t sent(ds::DesktopRequest::RequestCase kind) const {
    return static_cast<std::size_t>(std::ranges::count_if(core.requests, [kind](const auto& r) { return r.request_case() == kind; }));
  }

  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore store{loop};
  std::shared_ptr<const DesktopCoreRuntime> runtime =
      std::make_shared<const DesktopCoreRuntime>(std::vector<ds::SettingDescriptor>{}, store);
  ScriptedCore core;
  ComposingSessionCoordinator coordinator;
  ComposingBackend backend;
  ComposingSessionToken token{7};
};

// Each case activates with a known composing state, then sends one key and checks the reply and
// whether a cancel went out.
TEST_F(BackendTest, KeyAnswersBecomeRepliesOrARecovery) {
  struct Case {
    const char* name;
    bool composingBefore;
    std::function<ds::DesktopResponse()> answer;
    std::optional<ComposingKeyReply> reply;
    bool cancels;
  };
  const auto ignored = [] {
    ds::DesktopResponse r;
    r.mutable_session()->set_ignored(true);
    // Says not composing on purpose: the case starts with a composition, and the check at the end
    // of the loop proves that an ignored answer does not overwrite that state.
    r.mutable_session()->set_is_composing(false);
    return r;
  };
  const auto internal = [] {
    ds::DesktopResponse r;
    r.set_error(engine::FAIL_INTERNAL);
    return r;
  };
  const Case cases[] = {
      {"ignored", true, ignored, std::nullopt, false},
      {"commit, then pass the key through", false,
       [] { return ScriptedCore::session(false, false, {ScriptedCore::inserted("臺")}); },
       ComposingKeyReply{false, {effect::InsertText{"臺"}}}, false},
      {"navigate 0", true,
       [] {
         ds::Effect e;
         // An unspecified direction cannot be carried out, so the case expects the same reply and
         // cancel as an internal failure during a composition.
         e.mutable_navigate()->set_direction(ds::CANDIDATE_NAVIGATION_UNSPECIFIED);
         return ScriptedCore::session(true, true, {e});
       },
       ComposingKeyReply{true, {effect::ClearMarkedText{}, effect::CandidatesClosed{}}}, true},
      {"internal failure without a composition", false, internal,
       ComposingKeyReply{true, {effect::CandidatesClosed{}}}, true},
      {"internal failure with a composition", true, internal,
       ComposingKeyReply{true, {effect::ClearMarkedText{}, effect::CandidatesClosed{}}}, true},
  };
  for (const auto& c : cases) {
    // Cleared for each case so that the cancel count below covers this case alone.
    core.requests.clear();
    // Sets the composing state the case starts from, without any keys being typed.
    answerWith([&] { return ScriptedCore::session(false, c.composingBefore); }, ds::DesktopRequest::kActivate);
    backend.activate(token, store);
    ASSERT_EQ(backend.isOwnerComposing(), c.composingBefore) << c.name;
    // This drops the activate override, and a cancel sent during recovery gets the scripted core's
    // own answer.
    answerWith(c.answer, ds::DesktopRequest::kKey);
    EXPECT_EQ(backend.key(keyA(), request()), c.reply) << c.name;
    EXPECT_EQ(sent(ds::DesktopRequest::kCancel), c.cancels ? 1u : 0u) << c.name;
    // The name is a C string, so it is compared through std::string; a plain == would compare
    // pointers.
    if (c.name == std::string("ignored")) {
      EXPECT_TRUE(backend.isOwnerComposing()) << "ignored changes nothing";
    }
  }
}

// In the "clear first" case a list follows the clear, yet the result must be closed.
TEST_F(BackendTest, RepresentTakesTheFirstEffectOnly) {
  struct Case {
    const char* name;
    std::function<ds::DesktopResponse()> answer;
    CandidateListRepresentation::Kind kind;
  };
  const Case cases[] = {
      {"no effects", [] { return ScriptedCore::session(true, true); }, CandidateListRepresentation::Kind::unchanged},
      {"a list", [] { return ScriptedCore::session(true, true, {ScriptedCore::candidates({"臺"}, 3)}); },
       CandidateListRepresentation::Kind::list},
      {"clear first",
       [] { return ScriptedCore::session(true, true, {ScriptedCore::clearMarked(), ScriptedCore::candidates({"臺"}, 3)}); },
       CandidateListRepresentation::Kind::closed},
      {"internal failure",
       [] {
         ds::DesktopResponse r;
         r.set_error(engine::FAIL_INTERNAL);
         return r;
       },
       CandidateListRepresentation::Kind::closed},
  };
  for (const auto& c : cases) {
    core.requests.clear();
    answerWith(c.answer, ds::DesktopRequest::kRepresent);
    const auto representation = backend.represent(true, request());
    // Stops the test before the dereference below if no representation came back.
    ASSERT_TRUE(representation) << c.name;
    EXPECT_EQ(representation->kind, c.kind) << c.name;
    EXPECT_EQ(sent(ds::DesktopRequest::kCancel), 0u) << c.name << ": represent never recovers";
  }
}

// The first cell has an annotation set to empty text and the third has none set; both must come
// out as nullopt, while "variant" is kept.
TEST_F(BackendTest, CellsWithAnEmptyAnnotationHaveNone) {
  ds::Effect wire = ScriptedCore::candidates({"臺灣", "台灣", "tâi"}, 7, true);
  wire.mutable_candidates_changed()->mutable_cells(0)->set_annotation("");
  wire.mutable_candidates_changed()->mutable_cells(1)->set_annotation("variant");
  ds::DesktopResponse response;
  *response.mutable_session()->add_effects() = wire;
  const std::string bytes = response.SerializeAsString();
  // Read from the bytes, as a key's answer is, and from the decoded message, as any other answer is.
  DesktopCoreBridge::SessionAnswer read, decoded;
  ASSERT_TRUE(DesktopCoreBridge::readSessionAnswer(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, read));
  DesktopCoreBridge::sessionAnswerOf(response, decoded);
  // Both ways of reading must give the same cells, flags and anchor, so the same checks run on
  // each.
  for (const auto* answer : {&read, &decoded}) {
    ASSERT_EQ(answer->effects.size(), 1u);
    const auto mapped = ComposingBackend::effectOf(*answer, answer->effects[0]);
    ASSERT_TRUE(mapped);
    const auto& update = std::get<effect::CandidatesChanged>(*mapped).update;
    ASSERT_EQ(update.cells.size(), 3u);
    EXPECT_EQ(update.cells[0].text, "臺灣");
    EXPECT_EQ(update.cells[0].annotation, std::nullopt);
    EXPECT_EQ(update.cells[1].annotation, "variant");
    EXPECT_EQ(update.cells[2].annotation, std::nullopt);
    EXPECT_TRUE(update.leadsWithLiteralRoman);
    EXPECT_EQ(update.anchorEndUTF16, 7);
  }
}

TEST_F(BackendTest, ThePanelStateCarriesOnlyIndicesThatFitAndSlotsOnlyForAListOnScreen) {
  std::vector<std::string> lines;
  DebugLogger::set_sink_for_testing([&](std::string_view line) { lines.emplace_back(line); });
  auto built = request();
  // 1 << 33 is too large for 32 bits and would wrap to 0, which would look like a selection of the
  // first candidate.
  built.selectedIndex = [] { return std::optional<std::int64_t>(std::int64_t{1} << 33); };
  // Slot 0 gives -1 and must be left out, slots 1 and 2 give 2 and 3, and the rest give nothing,
  // so two entries remain.
  built.candidateIndexForSlot = [](std::uint32_t slot) -> std::optional<std::int64_t> {
    if (slot == 0) return -1;
    if (slot < 3) return slot + 1;
    return std::nullopt;
  };
  // No activate was sent, so the scripted core's owner is still 0 and it answers both commits as
  // ignored. The test needs only the requests it recorded: first with the list hidden, then with
  // it on screen.
  backend.commitComposition(built);
  built.isListOnScreen = true;
  backend.commitComposition(built);
  // The sink refers to the local lines, so it is replaced before the test ends.
  DebugLogger::set_sink_for_testing({});

  const auto& hidden = core.requests[0].commit_composition().panel();
  EXPECT_FALSE(hidden.is_list_on_screen());
  EXPECT_FALSE(hidden.has_selected_index()) << "never wrapped into a 32-bit value";
  EXPECT_TRUE(hidden.slot_indices().empty());
  const auto& shown = core.requests[1].commit_composition().panel();
  EXPECT_EQ(shown.slot_indices().size(), 2u);
  EXPECT_EQ(shown.slot_indices().at(1), 2u);
  EXPECT_EQ(shown.slot_indices().at(2), 3u);
  EXPECT_FALSE(lines.empty());
}

TEST_F(BackendTest, ASessionThatDoesNotOwnInputSendsNothing) {
  auto other = request();
  // Token 7 holds the claim, so 8 stands for a session that has lost input or never had it.
  other.token = ComposingSessionToken{8};
  EXPECT_EQ(backend.key(keyA(), other), std::nullopt);
  EXPECT_EQ(backend.commitComposition(other), std::nullopt);
  EXPECT_EQ(backend.insertSymbol("，", other), std::nullopt);
  EXPECT_EQ(backend.represent(false, other), std::nullopt);
  backend.release(other.token, store);
  // The scripted core would itself ignore a foreign key, so an empty request list is what proves
  // that the backend held these back.
  EXPECT_TRUE(core.requests.empty());
  EXPECT_EQ(coordinator.currentOwner(), token);
}

TEST_F(BackendTest, ReleaseClearsTheOwnerBeforeTellingTheCore) {
  backend.release(token, store);
  EXPECT_EQ(coordinator.currentOwner(), std::nullopt);
  // The fixture claims the token directly on the coordinator without an activate, so the release
  // is the only request.
  ASSERT_EQ(core.requests.size(), 1u);
  EXPECT_EQ(core.requests[0].release().token(), 7u);
  EXPECT_TRUE(core.requests[0].has_settings());
}

TEST_F(BackendTest, ASymbolOffersTheSwapOnlyWhenItAttachesAndTheSpaceIsInPlace) {
  struct Case {
    std::string symbol;
    bool intact;
    bool swap;
  };
  // The swap needs both conditions: the second case lacks the intact space, and in the third "「"
  // does not attach.
  for (const Case& c : {Case{"，", true, true}, Case{"，", false, false}, Case{"「", true, false}}) {
    core.requests.clear();
    auto built = request();
    // Captures the case by reference, which holds because the request is built and sent within the
    // same iteration.
    built.isArmedSwapIntact = [&] { return c.intact; };
    backend.insertSymbol(c.symbol, built);
    EXPECT_EQ(core.requests.back().insert_symbol().panel().swap_available(), c.swap) << c.symbol << c.intact;
  }
}

TEST_F(BackendTest, AnActivateWithoutAnAnswerMeansNoComposition) {
  answerWith([] { return ScriptedCore::session(false, true); }, ds::DesktopRequest::kActivate);
  backend.activate(token, store);
  // Establishes a composition first, so the false at the end shows a change and not merely the
  // starting value.
  EXPECT_TRUE(backend.isOwnerComposing());
  answerWith(
      [] {
        ds::DesktopResponse r;
        r.set_error(engine::FAIL_INVARIANT);
        return r;
      },
      ds::DesktopRequest::kActivate);
  backend.activate(token, store);
  EXPECT_FALSE(backend.isOwnerComposing());
}

}  // namespace
}  // namespace palvo::shell
