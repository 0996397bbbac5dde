/*
 * Feeds the composing manager directly, without an executor, and checks the state it keeps for an
 * open composition and the requests it sends. Transitions decoded from hand-built answers go in
 * through `apply`, which opens, updates or ends the composition; commits and cancels send a
 * request and apply the pushed reply. The mode and settings taken when a composition opens decide
 * how it is committed later. A test keeps one surface for all its calls, so the effects at its end
 * are the whole history in order.
 */
#include "desktop/core/composing/manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/core/composing/tests/composing_fixture.h"

namespace palvo_desktop_core::composing {
namespace {

using namespace testing;  // NOLINT
using engine::testing::add_commit_text;
using engine::testing::add_update_preedit;
using engine::testing::preedit_answer;
using engine::testing::set_commit;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// An answer that leaves a composition open. The preedit is given twice, as the state the manager
// keeps and as the effect that marks the text on the surface.
wire::ComposingResponse typed(std::string raw, std::string display, std::uint32_t caret) {
  auto answer = preedit_answer(raw, display, caret, true);
  add_update_preedit(answer, display, caret);
  return answer;
}

// Decoding gives an optional, which `apply` takes as it is.
std::optional<ComposingTransition> transition_of(const wire::ComposingResponse& answer) {
  return ComposingTransition::decode(answer);
}

TEST(ComposingManager, TheInputModeOfACompositionIsFixedWhenItOpens) {
  ComposingRig rig;
  auto surface = rig.surface();
  rig.set("inputMode", std::string("tps"));
  rig.manager.apply(transition_of(typed("ㄉ", "ㄉ", 1)), rig.document().engine_settings(), surface);
  EXPECT_EQ(rig.manager.composition_input_mode(), InputMode::Tps);
  ASSERT_TRUE(rig.manager.composition_settings());
  EXPECT_EQ(rig.manager.composition_settings()->input_mode, InputMode::Tps);

  rig.set("inputMode", std::string("tl"));
  // The second transition arrives with TL settings while a phonetic-symbol composition is open.
  // The text is updated, but neither the mode nor the stored settings follow.
  rig.manager.apply(transition_of(typed("ㄉㄚ", "ㄉㄚ", 2)), rig.document().engine_settings(), surface);
  EXPECT_EQ(rig.manager.composition_input_mode(), InputMode::Tps);
  EXPECT_EQ(rig.manager.composition_settings()->input_mode, InputMode::Tps) << "a TL transition is not stored";

  // An answer that is no longer composing drops both. It carries no effect, so the surface records
  // nothing for it.
  rig.manager.apply(transition_of(preedit_answer("", "", 0, false)), rig.document().engine_settings(), surface);
  EXPECT_FALSE(rig.manager.composition_input_mode());
  EXPECT_FALSE(rig.manager.composition_settings());
  EXPECT_THAT(describe(surface.effects()), ElementsAre("marked ㄉ|1", "marked ㄉㄚ|2"));
}

TEST(ComposingManager, APhoneticSymbolCompositionIsCommittedAsShownUnderItsOwnSettings) {
  ComposingRig rig;
  auto surface = rig.surface();
  rig.set("inputMode", std::string("tps"));
  rig.manager.apply(transition_of(typed("ㄉㄚ", "ㄉㄚ", 2)), rig.document().engine_settings(), surface);
  rig.set("inputMode", std::string("tl"));

  auto answer = preedit_answer("", "", 0, false);
  add_commit_text(answer, "ㄉㄚ");
  set_commit(answer, wire::COMMIT_OUTCOME_FINALIZED);
  rig.engine.push(Reply::composing(answer));
  // The document says "tl" by now; the request below must still name "tps" and ask for the text as
  // shown, because both follow the stored settings.
  const auto committed = rig.manager.commit_composition(surface);
  ASSERT_TRUE(committed);
  const auto& request = rig.engine.requests().at(0);
  EXPECT_TRUE(request.composing().has_commit_as_shown());
  EXPECT_EQ(request.config_snapshot().input_mode(), "tps");
  EXPECT_FALSE(rig.manager.is_composing());
}

// A nailed answer updates the text and records its effect, but the composition goes on, so the
// caller gets no finished commit to act on. With no phonetic-symbol composition open, the request
// is a raw commit.
TEST(ComposingManager, ACommitThatIsNotFinalizedAppliesItsAnswerAndReturnsNothing) {
  ComposingRig rig;
  auto surface = rig.surface();
  auto answer = typed("tai", "tâi", 3);
  set_commit(answer, wire::COMMIT_OUTCOME_NAILED);
  rig.engine.push(Reply::composing(answer));
  EXPECT_FALSE(rig.manager.commit_composition(surface));
  EXPECT_TRUE(rig.engine.requests().at(0).composing().has_commit_raw());
  EXPECT_EQ(rig.manager.display_text(), "tâi");
  EXPECT_THAT(describe(surface.effects()), ElementsAre("marked tâi|3"));
}

// With no answer (an error code, another id, no payload) the composition stands and nothing is recorded.
TEST(ComposingManager, ACommitWithoutAnAnswerLeavesTheCompositionStanding) {
  wire::Response good;
  *good.mutable_composing() = preedit_answer("", "", 0, false);
  // The answer under the wrong id would end the composition if it were accepted, so is_composing()
  // tells whether it was rejected.
  const Reply failures[] = {Reply::error(wire::FAIL_INVARIANT), Reply::wrong_id(0, good), Reply::no_payload()};
  for (const auto& failure : failures) {
    ComposingRig rig;
    auto surface = rig.surface();
    rig.manager.apply(transition_of(typed("tai", "tâi", 3)), rig.document().engine_settings(), surface);
    rig.engine.push(failure);
    EXPECT_FALSE(rig.manager.commit_composition(surface));
    EXPECT_TRUE(rig.manager.is_composing());
    EXPECT_EQ(rig.manager.display_text(), "tâi");
    EXPECT_EQ(rig.engine.requests().size(), 1u) << "never retried";
    EXPECT_THAT(describe(surface.effects()), ElementsAre("marked tâi|3"));
  }
}

// A commit the next-word engine has not learnt leaves its context out of date, so the manager
// resets it after the commit, under its own generation. The reset adds no effect to the surface,
// and the earned space is reported to the caller, not inserted here.
TEST(ComposingManager, AFinalizedCommitNotTaughtToTheNextWordEngineResetsIt) {
  for (const bool taught : {false, true}) {
    ComposingRig rig;
    auto surface = rig.surface();
    auto answer = preedit_answer("", "", 0, false);
    add_commit_text(answer, "臺灣");
    set_commit(answer, wire::COMMIT_OUTCOME_FINALIZED, /*earns_auto_space=*/true, taught);
    rig.engine.push(Reply::composing(answer));
    const auto committed = rig.manager.commit_composition(surface);
    ASSERT_TRUE(committed);
    EXPECT_TRUE(committed->earns_auto_space);
    const auto resets = rig.engine.nextword(wire::NextWordRequest::kResetAll);
    EXPECT_EQ(resets.size(), taught ? 0u : 1u);
    if (!taught) {
      EXPECT_EQ(rig.engine.requests().back().nextword().method_case(), wire::NextWordRequest::kResetAll)
          << "after the commit";
      EXPECT_EQ(resets[0].generation(), rig.manager.generation());
    }
    EXPECT_THAT(describe(surface.effects()), ElementsAre("insert 臺灣"));
  }
}

// Unlike the commits above, a reset carries no configuration. The generation, 9, goes out both on
// the request and in its next-word context, along with the clock's time.
TEST(ComposingManager, CancelSendsAResetWithoutSnapshot) {
  ComposingRig rig;
  rig.manager.set_generation(9);
  auto surface = rig.surface();
  rig.manager.apply(transition_of(typed("tai", "tâi", 3)), rig.document().engine_settings(), surface);
  auto answer = preedit_answer("", "", 0, false);
  engine::testing::add_clear_preedit(answer);
  rig.engine.push(Reply::composing(answer));
  rig.manager.cancel_composition(surface);
  const auto& request = rig.engine.requests().at(0);
  EXPECT_TRUE(request.composing().has_reset());
  EXPECT_FALSE(request.has_config_snapshot());
  EXPECT_EQ(request.generation(), 9u);
  EXPECT_EQ(request.composing().next_word_context().generation(), 9u);
  EXPECT_EQ(request.composing().next_word_context().now_ms(), rig.clock.now);
  EXPECT_FALSE(rig.manager.is_composing());
  EXPECT_THAT(describe(surface.effects()), ElementsAre("marked tâi|3", "clear"));
}

TEST(ComposingManager, OnlyDigitsPunctuationAndSymbolsReachTheNextWordEngine) {
  struct Case {
    std::string_view text;
    bool sent;
  };
  // The whole text has to qualify: "12" is sent, while the letter in "a," holds it back. Spaces of
  // any width, empty text and letters of any script, Han characters and phonetic symbols included,
  // send nothing.
  const Case cases[] = {
      {",", true},   {"12", true},  {"，", true},  {"、", true}, {"$", true},
      {"", false},   {"a,", false}, {" ", false},  {"\t", false}, {"\u3000", false},
      {"é", false},  {"臺", false}, {"ㄅ", false},
  };
  for (const auto& c : cases) {
    ComposingRig rig;
    rig.manager.note_character_typed_outside_composition(c.text);
    const auto sent = rig.engine.nextword(wire::NextWordRequest::kWordSelected);
    ASSERT_EQ(sent.size(), c.sent ? 1u : 0u) << c.text;
    if (c.sent) {
      EXPECT_EQ(sent[0].nextword().word_selected().text(), c.text);
    }
  }
}

// The candidate window sits at the caret of a phonetic-symbol composition and at the end of any other; both in
// UTF-16 units, so a character outside the Basic Multilingual Plane counts two.
TEST(ComposingManager, CandidateAnchorIsInUtf16Units) {
  struct Case {
    std::string_view mode;
    std::string display;
    std::uint32_t caret;
    std::uint32_t anchor;
  };
  // In TL the caret is ignored: "tâi-uân" anchors at its end, 7, with the caret at 3, and "𠢕-tâi"
  // gives 2+1+3 = 6. In phonetic symbols the caret, 3, is the anchor, where the end would be 3+2+3
  // = 8.
  const Case cases[] = {
      {"tl", "tâi-uân", 3, 7},
      {"tl", "𠢕-tâi", 2, 6},
      {"tps", "ㄉㄞˊ𠢕ㄨㄢˊ", 3, 3},
      {"tl", "", 0, 0},
  };
  for (const auto& c : cases) {
    ComposingRig rig;
    rig.set("inputMode", std::string(c.mode));
    auto surface = rig.surface();
    rig.manager.apply(transition_of(typed("x", c.display, c.caret)), rig.document().engine_settings(), surface);
    EXPECT_EQ(rig.manager.candidate_anchor_utf16(), c.anchor) << c.display;
  }
  // "tâi" is four bytes in UTF-8 but three units in UTF-16.
  EXPECT_EQ(manager::utf16_length("tâi"), 3u);
  EXPECT_EQ(manager::utf16_length("𠢕"), 2u);
}

// The composition is opened in phonetic symbols so that there is a mode and a settings copy to
// forget. The reset takes no surface, so whatever text was marked there is left to the caller.
TEST(ComposingManager, ResetForgetsTheComposition) {
  ComposingRig rig;
  rig.set("inputMode", std::string("tps"));
  auto surface = rig.surface();
  rig.manager.apply(transition_of(typed("ㄉ", "ㄉ", 1)), rig.document().engine_settings(), surface);
  rig.manager.reset();
  EXPECT_FALSE(rig.manager.is_composing());
  EXPECT_FALSE(rig.manager.composition_input_mode());
  EXPECT_FALSE(rig.manager.composition_settings());
  EXPECT_EQ(rig.manager.display_text(), "");
  EXPECT_EQ(rig.manager.caret_utf16(), 0u);
}

}  // namespace
}  // namespace palvo_desktop_core::composing
