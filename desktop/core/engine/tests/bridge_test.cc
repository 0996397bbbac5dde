/*
 * Runs the engine bridge against a scripted engine that records the requests it receives and
 * answers with replies pushed beforehand. Some tests read engine.requests() to check what went
 * out; others push a Reply, make one call, and compare the returned value and the captured log
 * lines. A reply has to be pushed before the call it answers, and a call with nothing pushed gets
 * an answer the bridge accepts. Request ids come from a counter shared by the whole process, so
 * tests that expect a fixed id reset it first. The later tests leave the bridge out and feed
 * hand-built answers to the decoders, or fixed times to the clock conversion.
 */
#include "desktop/core/engine/bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "desktop/core/engine/clock.h"
#include "desktop/core/engine/next_word.h"
#include "desktop/core/engine/testing/scripted_engine.h"
#include "engine/common/tests/log_capture.h"

namespace palvo_desktop_core::engine {
namespace {

namespace wire = palvo::engine;
using bridge::EngineBridge;
using testing::Reply;
using testing::ScriptedEngine;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Level = palvo::log::Level;

// Log target expected on the bridge's records. Records are compared as a whole, so a different
// target fails a test even when the message matches.
constexpr std::string_view kBridge = "palvo_desktop_core::engine::bridge";

// Protobuf appends an underscore to a field name that is a C++ keyword, hence set_char_.
wire::ComposingRequest append(std::string text) {
  wire::ComposingRequest method;
  method.mutable_append()->set_char_(std::move(text));
  return method;
}

// A query sent without settings or generation, handy where a test is about request ids or the bool
// reading alone.
wire::PhoneticsRequest attaching(std::string text) {
  wire::PhoneticsRequest method;
  method.mutable_is_attaching_punctuation()->set_text(std::move(text));
  return method;
}

// Keeps only the error records, in logged order. The bridge also logs a debug line for a request,
// so exact counts of failures would be off without this filter.
std::vector<palvo::test_log::Record> errors(const palvo::test_log::Capture& capture) {
  std::vector<palvo::test_log::Record> found;
  for (auto& record : capture.records()) {
    if (record.level == Level::Error) found.push_back(record);
  }
  return found;
}

TEST(EngineBridge, NumbersRequestsFromOneProcessWideCounterStartingAtOne) {
  // The counter outlives a single test, so without the reset the ids would depend on which tests
  // ran earlier in the process.
  bridge::internal::reset_request_ids_for_test();
  ScriptedEngine engine;
  EngineBridge first(engine);
  EngineBridge second(engine);
  first.bool_result(attaching(","), "isAttachingPunctuation");
  // This request goes through another bridge and another thread, so a counter kept per bridge or
  // per thread would hand out id 1 a second time. Joining before the requests are read fixes their
  // order and avoids a race on the recorded list.
  std::thread other([&] { second.bool_result(attaching("."), "isAttachingPunctuation"); });
  other.join();
  ASSERT_EQ(engine.requests().size(), 2u);
  EXPECT_EQ(engine.requests()[0].id(), 1u);
  EXPECT_EQ(engine.requests()[1].id(), 2u);
}

TEST(EngineBridge, ComposingRequestsCarryTheSnapshotTheGenerationAndTheNextWordContext) {
  ScriptedEngine engine;
  EngineBridge bridge(engine);
  EngineSettings settings;
  settings.input_mode = InputMode::Poj;
  ASSERT_TRUE(bridge.composing_response(append("a"), "composingAppend", 7, 1234, app_config(settings)));
  const auto& request = engine.requests().at(0);
  ASSERT_TRUE(request.has_config_snapshot());
  // The mode travels as the short string from input_mode_code, not as an enum number.
  EXPECT_EQ(request.config_snapshot().input_mode(), "poj");
  EXPECT_EQ(request.generation(), 7u);
  ASSERT_TRUE(request.composing().has_next_word_context());
  // The generation is sent twice, on the request itself and inside the next-word context, and both
  // must equal the 7 passed in. The 1234 is the time argument and appears only in the context.
  EXPECT_EQ(request.composing().next_word_context().generation(), 7u);
  EXPECT_EQ(request.composing().next_word_context().now_ms(), 1234);
  EXPECT_EQ(request.composing().append().char_(), "a");
}

TEST(EngineBridge, QueriesOutsideTheCompositionCarryNeitherSnapshotNorGeneration) {
  ScriptedEngine engine;
  EngineBridge bridge(engine);
  bridge.bool_result(attaching(","), "isAttachingPunctuation");
  wire::LexiconRequest search;
  search.mutable_dictionary_search()->set_query("tai");
  bridge.lexicon_response(search, "lexiconDictionarySearch");
  wire::UserDataRequest open;
  // Calling mutable_open() without setting a field is enough to mark the member present; without
  // it the request would name no operation.
  open.mutable_open();
  bridge.user_data_response(open, "userDataOpen");
  ASSERT_EQ(engine.requests().size(), 3u);
  for (const auto& request : engine.requests()) {
    EXPECT_FALSE(request.has_config_snapshot()) << request.ShortDebugString();
    // An unset protobuf number reads as 0, so 0 is how a request without a generation looks.
    EXPECT_EQ(request.generation(), 0u) << request.ShortDebugString();
  }
}

TEST(EngineBridge, ResetWithoutSnapshotStillCarriesTheGeneration) {
  ScriptedEngine engine;
  EngineBridge bridge(engine);
  wire::ComposingRequest reset;
  reset.mutable_reset();
  // The absent config leaves out the snapshot only; the generation is a separate argument and must
  // still arrive as 3.
  bridge.composing_response(reset, "composingReset", 3, 0, std::nullopt);
  EXPECT_FALSE(engine.requests().at(0).has_config_snapshot());
  EXPECT_EQ(engine.requests().at(0).generation(), 3u);
}

// Every way an answer can fail is no answer and exactly one error line "[operation] message".
TEST(EngineBridge, RefusesEveryFaultyAnswerWithOneLogLine) {
  // A valid answer to the append request, so in the "another id" case nothing but the id can be
  // the reason for the refusal.
  wire::Response composing_answer;
  composing_answer.mutable_composing()->set_is_composing(true);
  // Well formed, but the wrong member for a composing call, which makes the payload check the one
  // that refuses it.
  wire::Response phonetics_answer;
  phonetics_answer.mutable_phonetics()->mutable_bool_result()->set_value(true);
  struct Case {
    std::string_view name;
    Reply reply;
    std::string message;  // after "[composingAppend] "; "{id}" stands for the request id
  };
  // Each row breaks one check. The unknown code 9 is expected to be reported as FailInternal, so a
  // number outside the known codes still yields a readable name.
  const std::vector<Case> cases = {
      {"error code", Reply::error(wire::FAIL_IO), "engine returned FailIo"},
      {"unknown error code", Reply::error_number(9), "engine returned FailInternal"},
      {"dispatcher fault", Reply::wrong_id(0, [] {
         // This answer has both a wrong id and an error code. The expected message names the id,
         // so the id must be compared before the error code is looked at.
         wire::Response r;
         r.set_error(wire::FAIL_INTERNAL);
         return r;
       }()),
       "response id 0 does not match request {id}"},
      {"another id", Reply::wrong_id(99, composing_answer), "response id 99 does not match request {id}"},
      {"no payload", Reply::no_payload(), "response carried no payload"},
      {"another member", Reply::wrong_id(0, phonetics_answer),  // id fixed below
       "expected a composing payload, got Phonetics(PhoneticsResponse { bool_result })"},
  };
  // The message reading and the direct reading of composing answers fail alike.
  for (const bool direct : {false, true}) {
    // Copied by value because the reply is changed and moved from below, while the table must
    // still be intact for the second, direct round.
    for (auto c : cases) {
      ScriptedEngine engine;
      EngineBridge bridge(engine);
      palvo::test_log::Capture capture;
      // The row was built with id 0, which would already fail the id check. Echoing the request's
      // id lets the answer get as far as the payload check.
      if (c.name == "another member") c.reply.echo_id = true;
      engine.push(std::move(c.reply));
      if (direct) {
        EXPECT_FALSE(bridge.composing_answer(append("a"), "composingAppend", 1, 0, std::nullopt)) << c.name;
      } else {
        EXPECT_FALSE(bridge.composing_response(append("a"), "composingAppend", 1, 0, std::nullopt)) << c.name;
      }
      std::string expected = "[composingAppend] " + c.message;
      // The id is filled in after the call because the counter is not reset here, so its value
      // depends on earlier requests. The 4 is the length of "{id}"; rows without the placeholder
      // keep their text.
      if (auto at = expected.find("{id}"); at != std::string::npos) {
        expected.replace(at, 4, std::to_string(engine.requests().at(0).id()));
      }
      // ElementsAre with a single record also fails on a second error line, so this checks that a
      // refusal is logged once and not repeated by an outer layer.
      EXPECT_THAT(errors(capture), ElementsAre(palvo::test_log::Record{Level::Error, std::string(kBridge), expected}))
          << c.name << (direct ? " (direct)" : "");
    }
  }
}

TEST(EngineBridge, AnswerThatDoesNotDecodeIsNoAnswer) {
  for (const bool direct : {false, true}) {
    ScriptedEngine engine;
    EngineBridge bridge(engine);
    palvo::test_log::Capture capture;
    engine.push(Reply::bytes({0x0A, 0x05, 0x01}));  // field 1 with the wrong wire type, cut short
    EXPECT_FALSE(direct ? bridge.composing_answer(append("a"), "composingAppend", 1, 0, std::nullopt).has_value()
                        : bridge.composing_response(append("a"), "composingAppend", 1, 0, std::nullopt).has_value());
    const auto lines = errors(capture);
    ASSERT_EQ(lines.size(), 1u);
    // Only the prefix is compared, since the rest is the decoder's own wording.
    EXPECT_TRUE(lines[0].message.starts_with("[composingAppend] response decode failed: ")) << lines[0].message;
  }
}

TEST(EngineBridge, TheRequestLineIsLoggedAtDebugLevel) {
  bridge::internal::reset_request_ids_for_test();
  ScriptedEngine engine;
  EngineBridge bridge(engine);
  palvo::test_log::Capture capture;
  bridge.composing_response(append("a"), "composingAppend", 4, 0, std::nullopt);
  // Compares all captured records, not just errors, so an accepted answer must add no line of its
  // own. The counter was reset above, which makes id=1 predictable.
  EXPECT_THAT(capture.records(), ElementsAre(palvo::test_log::Record{Level::Debug, std::string(kBridge),
                                                                     "[engine->] op=composingAppend id=1 generation=4"}));
}

TEST(EngineBridge, BoolResultIsFalseForEveryOtherAnswer) {
  ScriptedEngine engine;
  EngineBridge bridge(engine);
  palvo::test_log::Capture capture;
  engine.push(Reply::phonetics_bool(true));
  EXPECT_TRUE(bridge.bool_result(attaching(","), "isAttachingPunctuation"));
  // The payload is of the right kind but holds a string, so the call passes the general checks and
  // fails only when the bool is read. That gives a different message from an engine error.
  engine.push(Reply::phonetics_string("，"));
  EXPECT_FALSE(bridge.bool_result(attaching(","), "isAttachingPunctuation"));
  engine.push(Reply::error(wire::FAIL_INVARIANT));
  EXPECT_FALSE(bridge.bool_result(attaching(","), "isAttachingPunctuation"));
  const auto lines = errors(capture);
  // Three calls but two lines: the one that returned true logs nothing.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].message, "[isAttachingPunctuation] response carried no bool result");
  EXPECT_EQ(lines[1].message, "[isAttachingPunctuation] engine returned FailInvariant");
}

TEST(EngineBridge, CommitResultReadsTheResolution) {
  ScriptedEngine engine;
  EngineBridge bridge(engine);
  // The arguments are raw input, display text, caret and composing flag. Here the composition is
  // over, so they are empty, 0 and false.
  auto answer = testing::preedit_answer("", "", 0, false);
  // The commit text effect and the commit member are separate parts of the answer. The effect is
  // what transition.has() finds below, while document_text and the flags come from the member.
  testing::add_commit_text(answer, "臺灣");
  auto* commit = answer.mutable_commit();
  commit->set_outcome(wire::COMMIT_OUTCOME_FINALIZED);
  commit->set_document_text("臺灣");
  commit->set_wrote_romanization(true);
  commit->set_earns_auto_space(true);
  commit->set_leaves_trailing_auto_space(true);
  engine.push(Reply::composing(answer));
  auto result = bridge.commit_raw(EngineSettings{}, 2, 5);
  ASSERT_TRUE(result);
  EXPECT_TRUE(engine.requests().at(0).composing().has_commit_raw());
  EXPECT_TRUE(result->finalized());
  EXPECT_EQ(result->document_text, "臺灣");
  EXPECT_TRUE(result->wrote_romanization);
  EXPECT_TRUE(result->earns_auto_space);
  EXPECT_TRUE(result->leaves_trailing_auto_space);
  // The answer never sets this flag, so it must read false and not follow the flags set beside it.
  EXPECT_FALSE(result->taught_next_word);
  EXPECT_TRUE(result->transition.has(transition::Effect::Kind::CommitText));

  // An answer without a commit member is still a result: the outcome stays unspecified and the
  // flags false, so callers must check the outcome and not just whether a result came back.
  engine.push(Reply::composing(testing::preedit_answer("a", "a", 1, true)));
  result = bridge.commit_as_shown(EngineSettings{}, 2, 5);
  ASSERT_TRUE(result);
  EXPECT_TRUE(engine.requests().at(1).composing().has_commit_as_shown());
  EXPECT_EQ(result->outcome, wire::COMMIT_OUTCOME_UNSPECIFIED);
  EXPECT_FALSE(result->earns_auto_space);
}

TEST(EngineBridge, CommitContinuousArgsMapOntoTheWire) {
  ContinuousCandidate candidate;
  candidate.display_text = "Tâi-uân";
  candidate.roman = "tâi-uân";
  candidate.canonical_tl = "tai5-uan5";
  candidate.hanji = "臺灣";
  candidate.consumed_span_end = 8;
  candidate.syllable_count = 2;
  // Several names change on the way: consumed_span_end becomes consumed_bytes, display_text
  // becomes canonical_text, and canonical_tl becomes association_tl. Distinct sample strings make
  // a swapped pair show up.
  auto commit = bridge::CommitContinuousArgs::of(candidate, wire::COMMIT_SCRIPT_OTHER).to_wire();
  EXPECT_EQ(commit.consumed_bytes(), 8u);
  EXPECT_EQ(commit.syllable_count(), 2u);
  EXPECT_EQ(commit.canonical_text(), "Tâi-uân");
  EXPECT_EQ(commit.association_tl(), "tai5-uan5");
  EXPECT_EQ(commit.hanji(), "臺灣");
  EXPECT_EQ(commit.script(), wire::COMMIT_SCRIPT_OTHER);
  EXPECT_EQ(commit.roman(), "tâi-uân");
  // A candidate without hanji must leave the wire field absent; an empty string would count as
  // present.
  candidate.hanji.reset();
  EXPECT_FALSE(bridge::CommitContinuousArgs::of(candidate, wire::COMMIT_SCRIPT_LEAD).to_wire().has_hanji());
}

TEST(EngineNextWord, SendsTheTwoDecisionsUnderTheSettingsAndGeneration) {
  ScriptedEngine engine;
  EngineBridge bridge(engine);
  EngineNextWord next_word(bridge);
  palvo::test_log::Capture capture;
  next_word.character_typed(",", EngineSettings{}, 5, 77);
  next_word.forget_context(EngineSettings{}, 5, 78);
  ASSERT_EQ(engine.requests().size(), 2u);
  const auto& selected = engine.requests()[0];
  EXPECT_TRUE(selected.has_config_snapshot());
  EXPECT_EQ(selected.generation(), 5u);
  EXPECT_EQ(selected.nextword().word_selected().text(), ",");
  // A typed character is sent as a selected word with no romanization and with prediction switched
  // off.
  EXPECT_EQ(selected.nextword().word_selected().roman(), "");
  EXPECT_FALSE(selected.nextword().word_selected().trigger_prediction());
  EXPECT_EQ(selected.nextword().word_selected().input().now_ms(), 77);
  EXPECT_EQ(engine.requests()[1].nextword().reset_all().input().now_ms(), 78);
  EXPECT_THAT(errors(capture), IsEmpty());

  Reply filter;
  // The answer has the right payload but the wrong result inside it, filter where a decision is
  // expected. The failure must be logged under the operation that was called.
  filter.response.mutable_nextword()->mutable_filter();
  engine.push(std::move(filter));
  next_word.forget_context(EngineSettings{}, 5, 79);
  EXPECT_THAT(errors(capture), ElementsAre(palvo::test_log::Record{Level::Error, std::string(kBridge),
                                                                   "[nextwordResetAll] expected a decide result"}));
}

TEST(ComposingTransition, KeepsEngineEffectsInOrderAndDropsHandshakes) {
  palvo::test_log::Capture capture;
  auto answer = testing::preedit_answer("tai5", "tâi", 3, true);
  testing::add_update_preedit(answer, "tâi", 3);
  answer.add_effect()->mutable_next_word_word_selected()->set_text("x");
  // Skipped silently, unlike the handshake before it. That is why two effects are dropped but only
  // one error line is expected.
  answer.add_effect();  // no member
  answer.add_effect()->mutable_refresh_candidates();
  answer.add_effect()->mutable_next_word_decided();
  const auto transition = ComposingTransition::decode(answer);
  EXPECT_EQ(transition.raw_input, "tai5");
  EXPECT_EQ(transition.display_text, "tâi");
  EXPECT_EQ(transition.caret_utf16, 3u);
  EXPECT_TRUE(transition.composing);
  using Kind = transition::Effect::Kind;
  EXPECT_THAT(transition.effects, ElementsAre(transition::Effect{Kind::UpdatePreedit, "tâi", 3},
                                              transition::Effect{Kind::RefreshCandidates, "", 0},
                                              transition::Effect{Kind::NextWordDecided, "", 0}));
  EXPECT_THAT(errors(capture),
              ElementsAre(palvo::test_log::Record{Level::Error, "palvo_desktop_core::engine::transition",
                                                  "composing answer carried an unapplied next-word handshake"}));
}

TEST(ComposingTransition, AnswerWithoutPreeditIsEmpty) {
  wire::ComposingResponse answer;
  // The flag is set on purpose: being in composition must not make up a preedit when the answer
  // has none.
  answer.set_is_composing(true);
  const auto transition = ComposingTransition::decode(answer);
  EXPECT_EQ(transition.raw_input, "");
  EXPECT_EQ(transition.display_text, "");
  EXPECT_EQ(transition.caret_utf16, 0u);
  EXPECT_THAT(transition.effects, IsEmpty());
}

TEST(ContinuousFetchResult, ReadsCandidatesAndUnknownCellScriptsAsPaired) {
  wire::ComposingResponse answer;
  // Without a continuous member there is no list at all, which differs from a list with no
  // candidates.
  EXPECT_FALSE(ContinuousFetchResult::decode(answer).candidates);
  auto* candidate = answer.mutable_continuous()->add_candidates();
  candidate->set_roman("tâi");
  // Proto3 enums keep numbers they do not know, so 7 reaches the decoder as it is and must fall
  // back to Paired.
  candidate->set_cell_script(static_cast<wire::CellScript>(7));
  answer.mutable_continuous()->add_candidates()->set_cell_script(static_cast<wire::CellScript>(2));
  const auto fetched = ContinuousFetchResult::decode(answer);
  ASSERT_TRUE(fetched.candidates);
  ASSERT_EQ(fetched.candidates->size(), 2u);
  EXPECT_EQ((*fetched.candidates)[0].cell_script, ContinuousCandidate::CellScript::Paired);
  EXPECT_EQ((*fetched.candidates)[0].roman, "tâi");
  EXPECT_FALSE((*fetched.candidates)[0].hanji);
  EXPECT_EQ((*fetched.candidates)[1].cell_script, ContinuousCandidate::CellScript::Roman);
}

TEST(SystemClock, MillisecondsSinceTheEpochClampedToTheSigned64BitRange) {
  struct Case {
    std::timespec time;
    std::int64_t ms;
  };
  // The second row lies one nanosecond before the epoch and must give 0, where rounding down would
  // give -1. The third is 1000 + 999 = 1999, with the remaining nanoseconds cut off and not
  // rounded up to 2000. In the last, the seconds times 1000 no longer fit 64 bits, so the result
  // stays at the maximum instead of wrapping.
  const Case cases[] = {
      {{0, 0}, 0},
      {{-1, 999'999'999}, 0},
      {{1, 999'999'999}, 1999},
      {{1'700'000'000, 123'456'789}, 1'700'000'000'123},
      {{std::numeric_limits<std::time_t>::max(), 0}, std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& c : cases) EXPECT_EQ(clock::millis_since_epoch(c.time), c.ms) << c.time.tv_sec;
  // A coarse check of the unit on the real clock: a value in seconds would be about a thousand
  // times too small to pass.
  EXPECT_GT(SystemClock().now_ms(), 1'600'000'000'000);
}

}  // namespace
}  // namespace palvo_desktop_core::engine
