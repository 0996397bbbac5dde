/*
 * Runs key intents through an executor over a scripted engine and checks what each one leaves
 * behind: the recorded effects in their order, whether the key was consumed, and the wire requests
 * sent. Replies are pushed before a run, in the order in which the executor will ask for them. A
 * run gets its own surface and panel state, while the engine, manager, candidate list and settings
 * belong to the Executor and carry over to the next run in the same test. The helpers at the top
 * build an open composition with a list, a typed key and the engine's answer to a finished commit.
 */
#include "desktop/core/composing/intent_executor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "desktop/core/composing/tests/composing_fixture.h"
#include "desktop/core/keys/tps_keyboard_rows.h"

namespace palvo_desktop_core::composing {
namespace {

using namespace testing;  // NOLINT
using engine::testing::add_clear_preedit;
using engine::testing::add_commit_text;
using engine::testing::add_update_preedit;
using engine::testing::preedit_answer;
using engine::testing::set_commit;
using Kind = ComposingKeyIntent::Kind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// What one request gave back. A false `consumed` lets the key go on to the application; `effects`
// keeps the recorded order, which the tests compare exactly.
struct Outcome {
  bool consumed;
  std::vector<std::string> effects;
};

// An executor over the rig; each `run` is one request with its own surface.
class Executor {
 public:
  // Reads the rig's document at the time of the call, so a setting stored between two runs holds
  // for the second. The defaulted panel and key suit intents that need neither.
  Outcome run(const ComposingKeyIntent& intent, palvo::desktop_shell::PanelState panel = {},
              KeyEventSnapshot key = {}) {
    auto surface = rig.surface(std::move(panel));
    const bool consumed = executor.perform_intent(intent, key, rig.document(), surface);
    // The anchor is read after the intent has run, because it follows from the composition the
    // intent leaves behind: typing "a" into nothing gives anchor=1, not 0.
    surface.set_candidate_anchors(rig.manager.candidate_anchor_utf16());
    return {consumed, describe(surface.effects())};
  }
  // An open composition "tai" and a list of two candidates, as the engine would have left them.
  void open_list(std::vector<wire::CandidateMessage> list = {candidate("tâi", "臺", {}, 3),
                                                             candidate("tāi", "代", {}, 3)}) {
    // This reply answers the fetch made by refresh_list below. The typed text needs no reply,
    // since its transition is applied to the manager directly.
    rig.engine.push(Reply::composing(listing(std::move(list), "tai", "tai", 3)));
    // The set-up records into a surface of its own that is then dropped, so "marked" and "list"
    // from here do not show up in the effects of a later run.
    auto surface = rig.surface();
    auto typed = preedit_answer("tai", "tai", 3, true);
    rig.manager.apply(ComposingTransition::decode(typed), rig.document().engine_settings(), surface);
    executor.refresh_list(rig.document());
    // An ASSERT macro needs a function returning void, and a failure leaves this helper, not the
    // calling test.
    ASSERT_TRUE(rig.candidates.is_open());
    // Forgetting the fetch lets a test count requests from zero, as in "exactly one request" after
    // a cancel.
    rig.engine.forget_requests();
  }

  // The rig must be declared before the executor: members are initialised in order of declaration,
  // and the executor is built from the rig's manager and candidates.
  ComposingRig rig;
  IntentExecutor executor{rig.manager, rig.candidates};
};

// A key press that types `text` with no modifier set; a test that needs one sets it on the result.
KeyEventSnapshot typing(std::string text) {
  KeyEventSnapshot key;
  key.characters = text;
  key.characters_ignoring_modifiers = text;
  return key;
}

// The engine's answer to a commit that ends the composition: empty preedit, no longer composing,
// one text to insert. `taught` defaults to true because a commit the next-word engine has not
// learnt brings an extra reset request, which would disturb tests that count requests.
wire::ComposingResponse finalized_commit(std::string text, bool earns_auto_space, bool taught = true,
                                         bool leaves_trailing = false) {
  auto answer = preedit_answer("", "", 0, false);
  add_commit_text(answer, std::move(text));
  set_commit(answer, wire::COMMIT_OUTCOME_FINALIZED, earns_auto_space, taught, leaves_trailing);
  return answer;
}

// The punctuation answers of the engine: "," attaches and is spaced, "." attaches only.
void punctuation(ScriptedEngine& engine) {
  // Phonetics questions are answered by this handler, not by pushed replies, so a test need not
  // know how many are asked or when. Requests of another kind get no value from it.
  engine.on_phonetics([](const wire::PhoneticsRequest& request) -> std::optional<Reply> {
    if (request.has_is_attaching_punctuation()) {
      const auto& text = request.is_attaching_punctuation().text();
      return Reply::phonetics_bool(text == "," || text == "." || text == "，");
    }
    // The full-width comma attaches but is not spaced, which is why swapping it in places no space
    // after it and arms nothing.
    if (request.has_is_spaced_punctuation()) return Reply::phonetics_bool(request.is_spaced_punctuation().text() == ",");
    return std::nullopt;
  });
}

// One typed letter costs two requests, the append and then a fetch for the list, and the replies
// are pushed in that order.
TEST(IntentExecutor, InputAppendsThenRefreshesTheList) {
  Executor x;
  auto typed = preedit_answer("a", "a", 1, true);
  add_update_preedit(typed, "a", 1);
  x.rig.engine.push(Reply::composing(typed));
  x.rig.engine.push(Reply::composing(listing({candidate("a", "阿")}, "a", "a", 1)));
  const auto outcome = x.run(ComposingKeyIntent::with_text(Kind::Input, "a"));
  EXPECT_TRUE(outcome.consumed);
  // Under the default settings the Han text leads and the romanisation is its annotation. Tests
  // that expect "tâi(臺)" switch isTranslateSwapped off first.
  EXPECT_THAT(outcome.effects, ElementsAre("marked a|1", "list 阿(a) anchor=1"));
  const auto& requests = x.rig.engine.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].composing().append().char_(), "a");
  EXPECT_TRUE(requests[1].composing().has_fetch_at_pos());
  // The wire field is the inverse of the setting: literalRomanCandidateEnabled has not been
  // switched on here, so the request says disabled.
  EXPECT_TRUE(requests[1].composing().fetch_at_pos().literal_roman_candidate_disabled());
  EXPECT_EQ(requests[1].composing().fetch_at_pos().now_ms(), x.rig.clock.now);
}

// Committing a picked candidate: the engine's effects, the list closed, then the automatic space and its arming
// when the commit earned one and the user asked for automatic spaces.
TEST(IntentExecutor, CandidateCommitWithAndWithoutTheAutomaticSpace) {
  struct Case {
    bool auto_space;
    bool earns;
    std::vector<std::string> effects;
  };
  // Both conditions are needed for the space: the setting and the engine's word that the commit
  // earned one. "insert  " ends in the inserted space itself. "arm" comes last, after the space it
  // refers to.
  const Case cases[] = {
      {true, true, {"insert 臺", "closed", "insert  ", "arm"}},
      {false, true, {"insert 臺", "closed"}},
      {true, false, {"insert 臺", "closed"}},
  };
  for (const auto& c : cases) {
    Executor x;
    x.rig.set("autoSpaceEnabled", c.auto_space);
    x.open_list();
    x.rig.engine.push(Reply::composing(finalized_commit("臺", c.earns)));
    // panel(0) highlights the first of the two listed candidates; the executor takes the row from
    // the panel state, not from the candidate list.
    const auto outcome = x.run(ComposingKeyIntent::of(Kind::CommitHighlightedCandidate), panel(0));
    EXPECT_TRUE(outcome.consumed);
    EXPECT_EQ(outcome.effects, c.effects) << c.auto_space << c.earns;
    EXPECT_FALSE(x.rig.candidates.is_open());
    // One commit request and no second attempt, whether or not a space follows.
    ASSERT_EQ(x.rig.engine.composing(wire::ComposingRequest::kCommitContinuous).size(), 1u);
  }
}

// The script sent depends on the cell and on whether the intent flips it. A paired cell commits
// LEAD and flips to OTHER; a roman cell with a Han form starts from OTHER and flips to LEAD. In
// phonetic symbols the alternate key does not flip, so the paired cell stays at LEAD.
TEST(IntentExecutor, TheCommittedScriptFollowsTheCellAndTheAlternateKey) {
  const auto han_form = candidate("tâi", "臺", wire::CellScript(2), 3);  // a roman cell with a Han form
  const auto paired = candidate("tâi", "臺", wire::CellScript(0), 3);
  struct Case {
    std::string_view name;
    wire::CandidateMessage cell;
    ComposingKeyIntent intent;
    std::string_view mode;
    wire::CommitScript script;
  };
  const Case cases[] = {
      {"paired, highlighted", paired, ComposingKeyIntent::of(Kind::CommitHighlightedCandidate), "tl",
       wire::COMMIT_SCRIPT_LEAD},
      {"paired, alternate", paired, ComposingKeyIntent::of(Kind::CommitAlternateScript), "tl",
       wire::COMMIT_SCRIPT_OTHER},
      {"Han form, highlighted", han_form, ComposingKeyIntent::of(Kind::CommitHighlightedCandidate), "tl",
       wire::COMMIT_SCRIPT_OTHER},
      {"Han form, alternate", han_form, ComposingKeyIntent::of(Kind::CommitAlternateScript), "tl",
       wire::COMMIT_SCRIPT_LEAD},
      {"alternate in phonetic symbols", paired, ComposingKeyIntent::of(Kind::CommitAlternateScript), "tps",
       wire::COMMIT_SCRIPT_LEAD},
      {"slot with flip", paired, ComposingKeyIntent::select_slot(2, true), "tl", wire::COMMIT_SCRIPT_OTHER},
  };
  for (const auto& c : cases) {
    Executor x;
    x.rig.set("inputMode", std::string(c.mode));
    x.open_list({c.cell});
    // The pair {2, 0} maps slot 2 to candidate index 0, so select_slot(2, true) reaches the same
    // single cell that the highlight does.
    x.run(c.intent, panel(0, false, {{2, 0}}));
    const auto commits = x.rig.engine.composing(wire::ComposingRequest::kCommitContinuous);
    ASSERT_EQ(commits.size(), 1u) << c.name;
    const auto& commit = commits[0].composing().commit_continuous();
    EXPECT_EQ(commit.script(), c.script) << c.name;
    // The candidate was listed as consuming 3 bytes, the length of "tai", and the commit must hand
    // the same number back to the engine.
    EXPECT_EQ(commit.consumed_bytes(), 3u);
    EXPECT_EQ(commit.hanji(), "臺");
  }
}

// Three ways to name no candidate: slot 4 when the panel offers slot 0 alone, no highlight at all,
// and highlight 7 in a list of two. The key is still consumed, so it cannot type into the
// application, but neither the text nor the engine is touched.
TEST(IntentExecutor, CandidateKeysWithoutACandidateDoNothing) {
  const std::pair<ComposingKeyIntent, palvo::desktop_shell::PanelState> cases[] = {
      {ComposingKeyIntent::select_slot(4, false), panel(0, false, {{0, 0}})},
      {ComposingKeyIntent::of(Kind::CommitHighlightedCandidate), panel(std::nullopt)},
      {ComposingKeyIntent::of(Kind::CommitHighlightedCandidate), panel(7)},
  };
  for (const auto& [intent, state] : cases) {
    Executor x;
    x.open_list();
    const auto outcome = x.run(intent, state);
    EXPECT_TRUE(outcome.consumed);
    EXPECT_THAT(outcome.effects, IsEmpty());
    EXPECT_THAT(x.rig.engine.requests(), IsEmpty());
  }
}

// An answer with a wrong id, an error code or no payload is no answer: the commit counts as unavailable, the
// list is fetched again, and nothing is committed twice.
TEST(IntentExecutor, ACandidateCommitWithoutAnAnswerRefreshesTheList) {
  wire::Response good;
  *good.mutable_composing() = finalized_commit("臺", true);
  // The answer under the wrong id is a complete, finalized commit, so accepting it would show up
  // as "insert 臺" in the effects.
  const Reply failures[] = {Reply::wrong_id(0, good), Reply::error(wire::FAIL_INTERNAL), Reply::no_payload()};
  for (const auto& failure : failures) {
    Executor x;
    x.open_list();
    x.rig.engine.push(failure);
    // Answers the fetch that follows the failed commit.
    x.rig.engine.push(Reply::composing(listing({candidate("tâi", "臺")}, "tai", "tai", 3)));
    const auto outcome = x.run(ComposingKeyIntent::of(Kind::CommitHighlightedCandidate), panel(0));
    EXPECT_TRUE(outcome.consumed);
    // The list is replaced without a "closed" in between, and the composition stays open for
    // another try.
    EXPECT_THAT(outcome.effects, ElementsAre("list 臺(tâi) anchor=3"));
    EXPECT_EQ(x.rig.engine.composing(wire::ComposingRequest::kCommitContinuous).size(), 1u);
    EXPECT_EQ(x.rig.engine.composing(wire::ComposingRequest::kFetchAtPos).size(), 1u);
    EXPECT_TRUE(x.rig.manager.is_composing());
  }
}

// A nailed commit fixes part of the text and keeps composing: 臺 is settled and "uan" is still
// open. The old list no longer fits, so it is closed, unless the answer carries a refresh effect,
// in which case a new fetch replaces it.
TEST(IntentExecutor, ANailedCandidateClosesTheListUnlessTheEngineAsksForANewOne) {
  for (const bool refetch : {false, true}) {
    Executor x;
    x.open_list();
    // The caret and the later anchor are both 4, one unit for 臺 and three for "uan".
    auto nailed = preedit_answer("tai-uan", "臺uan", 4, true);
    add_update_preedit(nailed, "臺uan", 4);
    if (refetch) nailed.add_effect()->mutable_refresh_candidates();
    set_commit(nailed, wire::COMMIT_OUTCOME_NAILED);
    x.rig.engine.push(Reply::composing(nailed));
    // Queued in both passes, but it turns into a list in the pass with the refresh effect alone.
    x.rig.engine.push(Reply::composing(listing({candidate("uân", "灣")}, "tai-uan", "臺uan", 4)));
    const auto outcome = x.run(ComposingKeyIntent::of(Kind::CommitHighlightedCandidate), panel(0));
    if (refetch) {
      EXPECT_THAT(outcome.effects, ElementsAre("marked 臺uan|4", "list 灣(uân) anchor=4"));
    } else {
      EXPECT_THAT(outcome.effects, ElementsAre("marked 臺uan|4", "closed"));
    }
  }
}

// A plain commit differs here from a candidate commit: without an answer the list is closed, not
// fetched again. No automatic space follows even with the setting on, since nothing was committed,
// and the composition is still open afterwards.
TEST(IntentExecutor, CommitWithoutAnEngineAnswerStillClosesTheList) {
  Executor x;
  x.rig.set("autoSpaceEnabled", true);
  x.open_list();
  x.rig.engine.push(Reply::error(wire::FAIL_INVARIANT));
  const auto outcome = x.run(ComposingKeyIntent::of(Kind::Commit));
  EXPECT_TRUE(outcome.consumed);
  EXPECT_THAT(outcome.effects, ElementsAre("closed"));
  EXPECT_TRUE(x.rig.manager.is_composing());
}

// The automatic space of a whole-composition commit follows "autoSpaceEnabled" alone, not output in both
// scripts.
TEST(IntentExecutor, CommitPlacesTheAutomaticSpaceItEarned) {
  struct Case {
    bool auto_space;
    bool both_scripts;
    std::vector<std::string> effects;
  };
  // The engine says in both rows that a space was earned, so the settings alone decide. The second
  // row has output in both scripts on and automatic spaces off, and gets no space. "closed" is
  // recorded even though no list was opened.
  const Case cases[] = {
      {true, false, {"insert tâi", "closed", "insert  ", "arm"}},
      {false, true, {"insert tâi", "closed"}},
  };
  for (const auto& c : cases) {
    Executor x;
    x.rig.set("autoSpaceEnabled", c.auto_space);
    x.rig.set("outputBothScripts", c.both_scripts);
    x.rig.engine.push(Reply::composing(finalized_commit("tâi", true)));
    EXPECT_EQ(x.run(ComposingKeyIntent::of(Kind::Commit)).effects, c.effects);
  }
}

// A cancel is one reset request with no fetch after it. The marked text is cleared before the list
// is closed, and the typed text is not inserted.
TEST(IntentExecutor, CancelResetsTheCompositionAndClosesTheList) {
  Executor x;
  x.open_list();
  auto cleared = preedit_answer("", "", 0, false);
  add_clear_preedit(cleared);
  x.rig.engine.push(Reply::composing(cleared));
  const auto outcome = x.run(ComposingKeyIntent::of(Kind::Cancel));
  EXPECT_TRUE(outcome.consumed);
  EXPECT_THAT(outcome.effects, ElementsAre("clear", "closed"));
  ASSERT_EQ(x.rig.engine.requests().size(), 1u);
  EXPECT_TRUE(x.rig.engine.requests()[0].composing().has_reset());
  EXPECT_FALSE(x.rig.manager.is_composing());
  EXPECT_FALSE(x.rig.candidates.is_open());
}

// A change of input mode while a phonetic-symbol composition is open commits it once: one commit request, one
// candidates_closed, and the automatic space that commit earned stays.
TEST(IntentExecutor, AModeChangeWhileComposingCommitsOnce) {
  Executor x;
  x.rig.set("autoSpaceEnabled", true);
  x.rig.set("inputMode", std::string("tps"));
  auto typed = preedit_answer("ㄉㄚ", "ㄉㄚ", 2, true);
  add_update_preedit(typed, "ㄉㄚ", 2);
  // The composition is opened through the manager under "tps", so that the setting can change to
  // "tl" while it is still open.
  auto surface = x.rig.surface();
  x.rig.manager.apply(ComposingTransition::decode(typed), x.rig.document().engine_settings(), surface);
  x.rig.set("inputMode", std::string("tl"));

  // A single reply is queued because a single commit is expected.
  x.rig.engine.push(Reply::composing(finalized_commit("ㄉㄚ", true)));
  const auto outcome = x.run(ComposingKeyIntent::of(Kind::Commit));
  EXPECT_TRUE(outcome.consumed);
  EXPECT_THAT(outcome.effects, ElementsAre("insert ㄉㄚ", "closed", "insert  ", "arm"));
  const auto commits = x.rig.engine.composing(wire::ComposingRequest::kCommitAsShown);
  ASSERT_EQ(commits.size(), 1u);
  // The commit carries the mode the composition was opened in, although the document already says
  // "tl". Sending the current mode would have the engine finish phonetic symbols under the wrong
  // settings.
  EXPECT_EQ(commits[0].config_snapshot().input_mode(), "tps");
  EXPECT_THAT(x.rig.engine.composing(wire::ComposingRequest::kCommitRaw), IsEmpty());

  // The key that follows is handled in the new mode without another commit.
  x.rig.engine.forget_requests();
  auto appended = preedit_answer("a", "a", 1, true);
  add_update_preedit(appended, "a", 1);
  x.rig.engine.push(Reply::composing(appended));
  // An empty list is shown as "closed", not as a list without cells.
  x.rig.engine.push(Reply::composing(listing({}, "a", "a", 1)));
  EXPECT_THAT(x.run(ComposingKeyIntent::with_text(Kind::Input, "a")).effects, ElementsAre("marked a|1", "closed"));
  EXPECT_THAT(x.rig.engine.composing(wire::ComposingRequest::kCommitAsShown), IsEmpty());
  // With the old composition gone, the next one takes its mode from the current document.
  EXPECT_EQ(x.rig.manager.composition_input_mode(), InputMode::Tl);
}

// The opposite direction: a key for the new mode arrives while a TL composition is open. The old
// text must be inserted and its list closed before the new key is marked, or the two would end up
// in one composition.
TEST(IntentExecutor, AModeChangeCommitsBeforeTheNewKey) {
  Executor x;
  x.open_list();  // a TL composition with a list
  x.rig.set("inputMode", std::string("tps"));
  // The first reply answers the commit of "tai", the second the key itself. No fetch reply is
  // needed, because a phonetic-symbol key does not refresh the list here.
  x.rig.engine.push(Reply::composing(finalized_commit("tai", false)));
  auto typed = preedit_answer("ㄅ", "ㄅ", 1, true);
  add_update_preedit(typed, "ㄅ", 1);
  x.rig.engine.push(Reply::composing(typed));
  // The expected cap is looked up in the keyboard table, so the test does not depend on where the
  // key sits.
  const auto cap = keys::tps_keyboard_rows::tps_keyboard_cap_of("ㄅ");
  ASSERT_TRUE(cap);
  const auto outcome = x.run(ComposingKeyIntent::with_text(Kind::TpsKey, "ㄅ"));
  EXPECT_THAT(outcome.effects,
              ElementsAre("insert tai", "closed", "marked ㄅ|1", fmt::format("cap {}/{}", cap->first, cap->second)));
  ASSERT_EQ(x.rig.engine.requests().size(), 2u);
  // A TL composition is committed raw, while one in phonetic symbols is committed as shown.
  EXPECT_TRUE(x.rig.engine.requests()[0].composing().has_commit_raw());
  EXPECT_EQ(x.rig.engine.requests()[1].composing().tps_key().key(), "ㄅ");
}

TEST(IntentExecutor, NavigationIsRecordedAsTheWireMove) {
  // The numbers are written out instead of being taken from the enum, so that a reordering of the
  // enum that changed the wire values would fail here.
  const std::pair<CandidateNavigation, int> moves[] = {
      {CandidateNavigation::Left, 1},     {CandidateNavigation::Right, 2},         {CandidateNavigation::Up, 3},
      {CandidateNavigation::Down, 4},     {CandidateNavigation::PageUp, 5},        {CandidateNavigation::PageDown, 6},
      {CandidateNavigation::NextCandidate, 7}, {CandidateNavigation::PreviousCandidate, 8},
  };
  for (const auto& [move, number] : moves) {
    Executor x;
    // Moving the highlight is left to the panel: the move is recorded as an effect and the engine
    // hears nothing of it, even with no list open.
    const auto outcome = x.run(ComposingKeyIntent::navigate(move), panel(0));
    EXPECT_TRUE(outcome.consumed);
    EXPECT_THAT(outcome.effects, ElementsAre(fmt::format("navigate {}", number)));
    EXPECT_THAT(x.rig.engine.requests(), IsEmpty());
  }
}

// The three runs share one rig: close the open list, open it with a fresh fetch, then ask again
// with the candidate window switched off.
TEST(IntentExecutor, OpeningAndClosingTheList) {
  Executor x;
  x.open_list();
  EXPECT_THAT(x.run(ComposingKeyIntent::of(Kind::CloseCandidates)).effects, ElementsAre("closed"));
  EXPECT_FALSE(x.rig.candidates.is_open());
  x.rig.engine.push(Reply::composing(listing({candidate("tâi", "臺")}, "tai", "tai", 3)));
  EXPECT_THAT(x.run(ComposingKeyIntent::of(Kind::OpenCandidates)).effects, ElementsAre("list 臺(tâi) anchor=3"));
  x.rig.set("candidateWindowEnabled", false);
  EXPECT_THAT(x.run(ComposingKeyIntent::of(Kind::OpenCandidates)).effects, ElementsAre("closed"));
  // open_list forgot its own fetch, so the one counted here belongs to the second run.
  EXPECT_EQ(x.rig.engine.composing(wire::ComposingRequest::kFetchAtPos).size(), 1u) << "no fetch while disabled";
}

// Each display mode, through a refresh of the list.
TEST(IntentExecutor, TheListIsPresentedInTheDisplayMode) {
  struct Case {
    std::string_view mode;
    std::string_view display;
    bool swapped;
    bool literal;
    std::string list;
  };
  const Case cases[] = {
      {"tl", "sideBySide", false, false, "list tâi(臺) tai anchor=3"},
      {"tl", "sideBySide", true, false, "list 臺(tâi) tai anchor=3"},
      {"poj", "combined", false, false, "list 臺(tâi) tai anchor=3"},
      {"tl", "romanOnly", true, false, "list tâi tai anchor=3"},
      {"tl", "sideBySide", false, true, "list tâi(臺) tai anchor=3"},
      {"tps", "sideBySide", true, true, "list tps:tâi tps:tai anchor=3"},
  };
  for (const auto& c : cases) {
    Executor x;
    x.rig.set("inputMode", std::string(c.mode));
    x.rig.set("candidateDisplayMode", std::string(c.display));
    x.rig.set("isTranslateSwapped", c.swapped);
    x.rig.set("literalRomanCandidateEnabled", c.literal);
    x.rig.engine.push(Reply::composing(listing({candidate("tâi", "臺"), candidate("tai", std::nullopt)}, "tai",
                                               "tai", 3)));
    EXPECT_THAT(x.run(ComposingKeyIntent::of(Kind::OpenCandidates)).effects, ElementsAre(c.list)) << c.display;
    const auto fetch = x.rig.engine.composing(wire::ComposingRequest::kFetchAtPos).at(0);
    // The literal candidate is requested when the setting is on, except in phonetic symbols: the
    // last row has it on and still sends disabled.
    EXPECT_EQ(fetch.composing().fetch_at_pos().literal_roman_candidate_disabled(), !c.literal || c.mode == "tps");
  }
}

// The "lead" mark needs a first cell that is romanisation alone, as well as the setting. In the
// display table above, rows with the setting on start with a paired cell and carry no mark.
TEST(IntentExecutor, ARomanFirstCellLeadsWithTheLiteralRomanisation) {
  Executor x;
  x.rig.set("literalRomanCandidateEnabled", true);
  x.rig.engine.push(Reply::composing(listing({candidate("tai", std::nullopt, wire::CellScript(2)),
                                              candidate("tâi", "臺")},
                                             "tai", "tai", 3)));
  EXPECT_THAT(x.run(ComposingKeyIntent::of(Kind::OpenCandidates)).effects,
              ElementsAre("list tai 臺(tâi) lead anchor=3"));
}

// 𠢕 takes two UTF-16 units and "tâi" three, so the anchor is 5. Counting characters would give 4,
// counting UTF-8 bytes 8.
TEST(IntentExecutor, TheAnchorCountsUtf16Units) {
  Executor x;
  auto typed = preedit_answer("tai5", "𠢕tâi", 5, true);
  add_update_preedit(typed, "𠢕tâi", 5);
  x.rig.engine.push(Reply::composing(typed));
  x.rig.engine.push(Reply::composing(listing({candidate("tâi", "臺")}, "tai5", "𠢕tâi", 5)));
  EXPECT_THAT(x.run(ComposingKeyIntent::with_text(Kind::Input, "5")).effects,
              ElementsAre("marked 𠢕tâi|5", "list 臺(tâi) anchor=5"));
}

// With no composition open the key passes through, unless it can take the place of the automatic space before
// it, or the settings ask for its full-width form, which the core inserts itself.
TEST(IntentExecutor, PassThroughSwapsAutomaticSpacesAndInsertsFullWidthForms) {
  struct Case {
    std::string_view name;
    std::string key;
    bool swapped;  // isTranslateSwapped: full-width punctuation in the default display
    bool auto_space;
    bool swap_available;
    bool consumed;
    std::vector<std::string> effects;
    std::vector<std::string> noted;  // texts told to the next-word engine
  };
  // A swap needs automatic spaces on, an offer from the panel and an attaching mark; "swap , "
  // puts a new space after the comma, which is then armed in turn. A mark is told to the next-word
  // engine even when the key passes through unconsumed, in the form that reaches the text: "，"
  // when the core writes the full-width one. A letter is neither swapped nor noted.
  const Case cases[] = {
      {"spaced mark swaps and arms", ",", false, true, true, true, {"swap , ", "arm"}, {","}},
      {"attaching mark swaps", ".", false, true, true, true, {"swap ."}, {"."}},
      {"no swap offered", ",", false, true, false, false, {}, {","}},
      {"auto spacing off", ",", false, false, true, false, {}, {","}},
      {"a letter", "a", false, true, true, false, {}, {}},
      {"full-width insert", ",", true, false, false, true, {"insert ，"}, {"，"}},
      {"full-width swap", ",", true, true, true, true, {"swap ，"}, {"，"}},
      {"no full-width form", "a", true, false, false, false, {}, {}},
  };
  for (const auto& c : cases) {
    Executor x;
    punctuation(x.rig.engine);
    x.rig.set("isTranslateSwapped", c.swapped);
    x.rig.set("autoSpaceEnabled", c.auto_space);
    // No candidate is highlighted; the second argument is the panel's offer to replace the space
    // before the caret.
    const auto outcome = x.run(ComposingKeyIntent::of(Kind::PassThrough), panel(std::nullopt, c.swap_available),
                               typing(c.key));
    EXPECT_EQ(outcome.consumed, c.consumed) << c.name;
    EXPECT_EQ(outcome.effects, c.effects) << c.name;
    std::vector<std::string> noted;
    for (const auto& r : x.rig.engine.nextword(wire::NextWordRequest::kWordSelected)) {
      noted.push_back(r.nextword().word_selected().text());
    }
    EXPECT_EQ(noted, c.noted) << c.name;
  }
}

TEST(IntentExecutor, PassThroughMaySwapAsksTheEngineOnlyWithAutoSpacing) {
  struct Case {
    std::string key;
    bool auto_space;
    bool both_scripts;
    bool may_swap;
  };
  // Either setting is enough to ask: the second row may swap with automatic spaces off because
  // output in both scripts is on. This is wider than the space after a commit, which follows
  // autoSpaceEnabled alone.
  const Case cases[] = {
      {",", true, false, true}, {",", false, true, true}, {",", false, false, false}, {"a", true, false, false},
  };
  for (const auto& c : cases) {
    ComposingRig rig;
    punctuation(rig.engine);
    rig.set("isTranslateSwapped", false);
    rig.set("autoSpaceEnabled", c.auto_space);
    rig.set("outputBothScripts", c.both_scripts);
    EXPECT_EQ(intent_executor::pass_through_may_swap(typing(c.key), rig.document(), rig.bridge), c.may_swap)
        << c.key << c.auto_space << c.both_scripts;
    // With both settings off the answer is no before the engine is asked, which spares a request
    // on each key.
    if (!c.auto_space && !c.both_scripts) {
      EXPECT_THAT(rig.engine.requests(), IsEmpty());
    }
  }
  ComposingRig rig;  // a key that types nothing
  rig.set("autoSpaceEnabled", true);
  KeyEventSnapshot control = typing("c");
  control.control = true;
  EXPECT_FALSE(intent_executor::pass_through_may_swap(control, rig.document(), rig.bridge));
}

// A key that commits the composition and then types its own text.
TEST(IntentExecutor, CommitThenInsertConfirmsWithTheHighlightedCandidate) {
  Executor x;
  x.rig.set("autoSpaceEnabled", true);
  x.open_list({candidate("tâi", "臺", wire::CellScript(2), 3)});
  // The typed mark comes back inside the committed text, so it is inserted together with the word.
  // No space is earned, but the answer leaves a trailing one to arm, hence "arm" without an
  // "insert  " before it.
  auto answer = finalized_commit("臺，", false, /*taught=*/false, /*leaves_trailing=*/true);
  x.rig.engine.push(Reply::composing(answer));
  const auto outcome = x.run(ComposingKeyIntent::with_text(Kind::CommitThenInsert, ","), panel(0));
  EXPECT_TRUE(outcome.consumed);
  EXPECT_THAT(outcome.effects, ElementsAre("insert 臺，", "closed", "arm"));
  const auto confirms = x.rig.engine.composing(wire::ComposingRequest::kConfirmCompositionThenInsert);
  ASSERT_EQ(confirms.size(), 1u);
  const auto& confirm = confirms[0].composing().confirm_composition_then_insert();
  // The key typed "," and the default settings turn it into the full-width form before the request
  // is built.
  EXPECT_EQ(confirm.text(), "，");
  // The script is chosen as for a plain commit of the highlighted cell: a roman cell with a Han
  // form sends OTHER.
  EXPECT_EQ(confirm.candidate().script(), wire::COMMIT_SCRIPT_OTHER);
  EXPECT_EQ(confirm.candidate().hanji(), "臺");
  EXPECT_TRUE(confirm.auto_space_enabled());
  EXPECT_TRUE(confirm.candidate_spacing_enabled());
  // Not taught: the next-word context is reset, then the typed mark is noted.
  const auto& requests = x.rig.engine.requests();
  // The order matters: a reset sent after the mark was noted would wipe it from the context again.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_TRUE(requests[1].nextword().has_reset_all());
  EXPECT_EQ(requests[2].nextword().word_selected().text(), "，");
}

// Without a highlight the request is still sent, with no candidate in it. When the engine gives no
// answer the key is consumed, its comma is not inserted, the list is fetched again and the
// next-word context is left alone.
TEST(IntentExecutor, CommitThenInsertWithoutCandidateOrAnswer) {
  Executor x;
  x.rig.set("isTranslateSwapped", false);
  x.open_list();
  x.rig.engine.push(Reply::error(wire::FAIL_INVARIANT));
  x.rig.engine.push(Reply::composing(listing({candidate("tâi", "臺")}, "tai", "tai", 3)));
  const auto outcome = x.run(ComposingKeyIntent::with_text(Kind::CommitThenInsert, ","), panel(std::nullopt));
  EXPECT_TRUE(outcome.consumed);
  EXPECT_THAT(outcome.effects, ElementsAre("list tâi(臺) anchor=3"));
  const auto confirm = x.rig.engine.composing(wire::ComposingRequest::kConfirmCompositionThenInsert).at(0);
  EXPECT_FALSE(confirm.composing().confirm_composition_then_insert().has_candidate());
  EXPECT_EQ(confirm.composing().confirm_composition_then_insert().text(), ",");
  EXPECT_THAT(x.rig.engine.nextword(wire::NextWordRequest::kResetAll), IsEmpty());
}

TEST(IntentExecutor, CommitAsTypedForgetsTheNextWordContextWhenItCommitted) {
  for (const bool committed : {true, false}) {
    Executor x;
    x.open_list();
    // The answer carries no commit outcome. The two passes differ in the text to insert and in
    // whether the composition stays open; the list closes in both, but the context is reset just
    // when text was committed.
    auto answer = preedit_answer("", "", 0, !committed);
    if (committed) add_commit_text(answer, "tai");
    x.rig.engine.push(Reply::composing(answer));
    const auto outcome = x.run(ComposingKeyIntent::of(Kind::CommitAsTyped));
    const std::vector<std::string> expected =
        committed ? std::vector<std::string>{"insert tai", "closed"} : std::vector<std::string>{"closed"};
    EXPECT_EQ(outcome.effects, expected);
    EXPECT_EQ(x.rig.engine.nextword(wire::NextWordRequest::kResetAll).size(), committed ? 1u : 0u);
  }
}

// The key itself goes on to the application after the commit. No automatic space is placed,
// although the setting is on and the engine says one was earned.
TEST(IntentExecutor, CommitThenPassThroughCommitsAndLetsTheKeyGo) {
  Executor x;
  x.rig.set("autoSpaceEnabled", true);
  x.open_list();
  x.rig.engine.push(Reply::composing(finalized_commit("tai", true)));
  const auto outcome = x.run(ComposingKeyIntent::of(Kind::CommitThenPassThrough));
  EXPECT_FALSE(outcome.consumed);
  EXPECT_THAT(outcome.effects, ElementsAre("insert tai", "closed"));
}

TEST(IntentExecutor, EditingInPhoneticSymbolsClosesTheListInsteadOfRefreshing) {
  struct Case {
    std::string_view mode;
    ComposingKeyIntent intent;
    std::vector<std::string> effects;
  };
  // In phonetic symbols both edits close the list. In TL a caret move leaves the list as it is,
  // and a deletion, which changes the text, fetches a new one.
  const Case cases[] = {
      {"tps", ComposingKeyIntent::of(Kind::DeleteBackward), {"marked ㄉ|1", "closed"}},
      {"tps", ComposingKeyIntent::move_caret(CaretDirection::Left), {"marked ㄉ|1", "closed"}},
      {"tl", ComposingKeyIntent::move_caret(CaretDirection::Left), {"marked ㄉ|1"}},
      {"tl", ComposingKeyIntent::of(Kind::DeleteBackward), {"marked ㄉ|1", "list tâi(臺) anchor=1"}},
  };
  for (const auto& c : cases) {
    Executor x;
    x.rig.set("inputMode", std::string(c.mode));
    x.rig.set("isTranslateSwapped", false);
    x.open_list();
    auto answer = preedit_answer("ㄉ", "ㄉ", 1, true);
    add_update_preedit(answer, "ㄉ", 1);
    x.rig.engine.push(Reply::composing(answer));
    // Queued for each row, though the last row is the one that shows it.
    x.rig.engine.push(Reply::composing(listing({candidate("tâi", "臺")}, "ㄉ", "ㄉ", 1)));
    EXPECT_EQ(x.run(c.intent).effects, c.effects) << c.mode << c.intent.debug_text();
  }
  // A caret move is sent to the engine even with no composition open, with its direction
  // translated to the wire value.
  Executor x;
  x.run(ComposingKeyIntent::move_caret(CaretDirection::End));
  EXPECT_EQ(x.rig.engine.requests().at(0).composing().move_caret().direction(), wire::CARET_DIRECTION_END);
}

// A phonetic-symbol space that changes nothing, with the caret at the end: the list opens, or, with the
// candidate window off, the composition is committed.
TEST(IntentExecutor, APhoneticSymbolSpaceAtTheEndOpensTheListOrCommits) {
  for (const bool window : {true, false}) {
    Executor x;
    x.rig.set("inputMode", std::string("tps"));
    x.rig.set("candidateWindowEnabled", window);
    // The answer holds no preedit effect, which is what "changes nothing" means here, and its
    // caret 2 is the end of the two-unit text. That pair of conditions triggers the second step.
    x.rig.engine.push(Reply::composing(preedit_answer("ㄉㄚ", "ㄉㄚ", 2, true)));
    if (window) {
      x.rig.engine.push(Reply::composing(listing({candidate("tâi", "臺")}, "ㄉㄚ", "ㄉㄚ", 2)));
    } else {
      x.rig.engine.push(Reply::composing(finalized_commit("ㄉㄚ", false)));
    }
    const auto outcome = x.run(ComposingKeyIntent::with_text(Kind::TpsKey, " "));
    EXPECT_TRUE(outcome.consumed);
    if (window) {
      EXPECT_THAT(outcome.effects, ElementsAre("list tps:tâi anchor=2"));
    } else {
      EXPECT_THAT(outcome.effects, ElementsAre("insert ㄉㄚ", "closed"));
    }
  }
  Executor x;  // the caret inside the text: nothing more
  x.rig.set("inputMode", std::string("tps"));
  // Caret 1 of 2 is not the end, so the single request is the key itself: no fetch and no commit.
  x.rig.engine.push(Reply::composing(preedit_answer("ㄉㄚ", "ㄉㄚ", 1, true)));
  EXPECT_THAT(x.run(ComposingKeyIntent::with_text(Kind::TpsKey, " ")).effects, IsEmpty());
  EXPECT_EQ(x.rig.engine.requests().size(), 1u);
}

}  // namespace
}  // namespace palvo_desktop_core::composing
