/*
 * Checks next-word requests from the envelope down to the adapters beneath it. Most tests reset
 * the process's engine, take the prediction generation from that answer and put it into the
 * request under test, because a query carrying another generation is answered as stale. The rest
 * cover how engine errors become dispatch errors, how an injected fault is answered and logged,
 * and how the phonetics functions look through PhoneticsReadings. Two generations are in play: the
 * caller's, set on the envelope, and the engine's own, returned in each decision.
 */
#include "engine/dispatch/nextword_road.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/common/tests/log_capture.h"
#include "engine/dispatch/nextword_services.h"
#include "engine/dispatch/tests/dispatch_fixture.h"

namespace palvo::dispatch {
namespace {

using palvo::log::Level;
using palvo::test_log::Capture;
using palvo::test_log::Record;
using testing::answer_of;
using testing::as_span;

// The next-word engine is the process's own: every test first moves it to a generation of its own with a
// reset, and reads the prediction generation from the answers instead of assuming one.
constexpr std::uint64_t kEnvelopeGeneration = 9'000;

engine::Request nextword_request(std::uint32_t id, std::uint64_t generation = kEnvelopeGeneration) {
  engine::Request request;
  request.set_id(id);
  request.set_generation(generation);
  // Selects the next-word payload without choosing a method. Callers add one; sent as it is, the
  // request is refused as missing its method.
  request.mutable_nextword();
  return request;
}

engine::Request reset_all(std::uint64_t generation = kEnvelopeGeneration) {
  engine::Request request = nextword_request(1, generation);
  // The decision input has to be present: an intent without it is refused, as the refusals test
  // below shows with word_selected.
  request.mutable_nextword()->mutable_reset_all()->mutable_input()->set_now_ms(1'000);
  return request;
}

// Sending the request is what moves the engine on, so each call has an effect and two calls do not
// give the same number. Call it last before building a query that depends on the generation.
std::uint64_t current_generation(const engine::Request& request) {
  const engine::Response answer = answer_of(request);
  EXPECT_EQ(answer.error(), engine::OK);
  EXPECT_TRUE(answer.nextword().has_decide());
  return answer.nextword().decide().current_generation();
}

// SOURCE_UNSPECIFIED is passed only to provoke a refusal; the default is a source the engine
// accepts.
engine::RawNextWordPrediction raw_row(std::string_view hanji, std::string_view tl, std::int64_t count,
                                      engine::Source source = engine::SOURCE_DICT) {
  engine::RawNextWordPrediction row;
  row.set_hanji(std::string(hanji));
  row.set_tl(std::string(tl));
  row.set_count(count);
  row.set_source(source);
  return row;
}

TEST(NextWordRoad, DecisionsRunUnderTheEnvelopesGeneration) {
  const std::uint64_t first = current_generation(reset_all());
  // Same caller generation, so the reset alone counts: one step. With a new caller generation
  // below there are two steps, clearing the context and then the reset, which takes first + 1 to
  // first + 3.
  EXPECT_EQ(current_generation(reset_all()), first + 1);
  // A new caller generation clears the context before the reset counts.
  EXPECT_EQ(current_generation(reset_all(kEnvelopeGeneration + 1)), first + 3);

  // Keeps the caller generation just introduced, so that the selection itself is what moves the
  // engine past first + 3.
  engine::Request selected = nextword_request(2, kEnvelopeGeneration + 1);
  engine::WordSelected& word = *selected.mutable_nextword()->mutable_word_selected();
  word.set_text("\u98DF\u98EF");
  word.set_roman("tsia\u030Dh-pn\u0304g");
  word.set_trigger_prediction(true);
  word.mutable_input()->set_now_ms(2'000);
  const engine::Response answer = answer_of(selected);
  EXPECT_EQ(answer.id(), 2u);
  EXPECT_EQ(answer.error(), engine::OK);
  ASSERT_TRUE(answer.nextword().has_decide());
  const engine::DecideResult& decided = answer.nextword().decide();
  // Only growth is required; the number of steps a selection takes is not fixed here.
  EXPECT_GT(decided.current_generation(), first + 3);
  ASSERT_FALSE(decided.effects().empty());
  EXPECT_TRUE(decided.effects(0).has_reschedule_context_timeout());
  EXPECT_EQ(decided.effects(0).reschedule_context_timeout().after_ms(), 30'000u);
}

TEST(NextWordRoad, PredictionsAreShapedWithThePhoneticsReadings) {
  const std::uint64_t generation = current_generation(reset_all());
  engine::Request request = nextword_request(3);
  request.mutable_config_snapshot()->set_input_mode("poj");
  request.mutable_config_snapshot()->set_syllable_separator(engine::SYLLABLE_SEPARATOR_SPACE);
  engine::FilterPredictions& filter = *request.mutable_nextword()->mutable_filter_predictions();
  // Must equal the engine's current generation, or the rows below would be dropped as stale before
  // any shaping.
  filter.set_query_generation(generation);
  *filter.add_raw() = raw_row("\u98DF\u98EF", "tsia\u030Dh-pn\u0304g", 5);
  *filter.add_raw() = raw_row("\u98DF\u98EF", "Tsia\u030Dhpn\u0304g", 3);
  *filter.add_raw() = raw_row("\u53F0\u7063", "T\u00E2i-u\u00E2n", 2);
  const engine::Response answer = answer_of(request);
  EXPECT_EQ(answer.error(), engine::OK);
  ASSERT_TRUE(answer.nextword().has_filter());
  const engine::FilterResult& result = answer.nextword().filter();
  EXPECT_FALSE(result.was_stale());
  // The two spellings of one word share a toneless key and fold into one row (its scores added); the readings
  // show in POJ with the syllables spaced.
  ASSERT_EQ(result.predictions_size(), 2);
  // The folded row shows the reading of the spelling with count 5, not the capitalised one with
  // count 3. In POJ "ts" becomes "ch", and the hyphen becomes the requested space.
  EXPECT_EQ(result.predictions(0).text(), "chia\u030Dh pn\u0304g");
  EXPECT_EQ(result.predictions(0).hanji(), "\u98DF\u98EF");
  // 5 + 3 from the two spellings; the 台灣 row with count 2 follows it.
  EXPECT_DOUBLE_EQ(result.predictions(0).score(), 8.0);
  EXPECT_EQ(result.predictions(1).text(), "T\u00E2i o\u00E2n");

  // A query of another generation is stale.
  filter.set_query_generation(generation + 100);
  const engine::Response stale = answer_of(request);
  EXPECT_TRUE(stale.nextword().filter().was_stale());
  EXPECT_TRUE(stale.nextword().filter().predictions().empty());
}

TEST(NextWordRoad, PredictNextWithoutDictionaryOrUserStoreIsEmpty) {
  const std::uint64_t generation = current_generation(reset_all());
  engine::Request request = nextword_request(4);
  engine::PredictNext& predict = *request.mutable_nextword()->mutable_predict_next();
  predict.set_word("\u98DF");
  // The generation is current, so the empty answer checked below comes from the lack of sources
  // and not from staleness.
  predict.set_query_generation(generation);
  predict.set_limit(5);
  engine::DictionarySourceToggles& toggles = *predict.mutable_toggles();
  toggles.set_kautian(true);

  // Starts after the reset, which keeps that request's log lines out of the capture.
  Capture logs;
  const engine::Response answer = answer_of(request);
  EXPECT_EQ(answer.error(), engine::OK);
  ASSERT_TRUE(answer.nextword().has_filter());
  EXPECT_FALSE(answer.nextword().filter().was_stale());
  EXPECT_TRUE(answer.nextword().filter().predictions().empty());
  // Only the dictionary's line: the user store's own lines depend on whether an earlier test opened user data.
  std::vector<Record> context_records;
  for (const Record& record : logs.records()) {
    if (record.category == "dispatch::context") context_records.push_back(record);
  }
  // The missing dictionary is reported at Debug and the answer stays OK: prediction without a
  // lexicon is a normal state. This relies on the process-wide lexicon being empty when the test
  // runs.
  EXPECT_EQ(context_records,
            (std::vector<Record>{{Level::Debug, "dispatch::context",
                                  "assoc.bundled_lookup_skipped: not initialized \u2014 call install before search"}}));
}

TEST(NextWordRoad, RefusalsAreInvariantFailuresAndTheEngineKeepsServing) {
  const std::uint64_t generation = current_generation(reset_all());
  engine::Request no_method = nextword_request(9);
  engine::Request no_input = nextword_request(9);
  no_input.mutable_nextword()->mutable_word_selected()->set_text("\u98DF");
  engine::Request bad_source = nextword_request(9);
  // With the current generation the request cannot be turned away as stale, so the refusal has to
  // come from the bad source in its row.
  bad_source.mutable_nextword()->mutable_filter_predictions()->set_query_generation(generation);
  *bad_source.mutable_nextword()->mutable_filter_predictions()->add_raw() =
      raw_row("\u98DF", "tsia\u030Dh", 1, engine::SOURCE_UNSPECIFIED);
  struct Case {
    engine::Request request;
    std::string_view text;
  };
  const Case cases[] = {
      {no_method, "nextword request missing method"},
      {no_input, "intent missing decision input"},
      {bad_source, "invalid Source on RawNextWordPrediction"},
  };
  for (const auto& c : cases) {
    Capture logs;
    const std::string bytes = c.request.SerializeAsString();
    // Protobuf wire bytes: tag 0x08 is field 1 as a varint, here the id 9, and tag 0x10 is field
    // 2, the error code 4. Nothing follows, so a refused request carries no payload.
    EXPECT_EQ(process_request(as_span(bytes)), (std::vector<std::uint8_t>{0x08, 0x09, 0x10, 0x04})) << c.text;
    EXPECT_EQ(logs.records(), (std::vector<Record>{{Level::Warn, "dispatch",
                                                    fmt::format("nextword dispatch failed (id=9): {}", c.text)}}));
  }
  // The refusals must leave the shared engine usable for the next request.
  EXPECT_EQ(answer_of(reset_all()).error(), engine::OK);
}

TEST(NextWordRoad, EngineFaultsMapToInternalAndRefusalsToInvariant) {
  struct Case {
    nextword::NextWordError error;
    ErrorKind kind;
  };
  const Case cases[] = {
      {nextword::NextWordError::missing_method(), ErrorKind::Invariant},
      {nextword::NextWordError::missing_decision_input(), ErrorKind::Invariant},
      {nextword::NextWordError::invalid_source(), ErrorKind::Invariant},
      {nextword::NextWordError::predict_next_not_expanded(), ErrorKind::Invariant},
      {nextword::NextWordError::internal("boom"), ErrorKind::Internal},
  };
  for (const auto& c : cases) {
    const DispatchError mapped = nextword_failure(c.error);
    EXPECT_EQ(mapped.kind, c.kind) << c.error.text;
    EXPECT_EQ(mapped.text, c.error.text);
    // The flag stays false even for missing_method(). That error therefore takes the ordinary
    // "nextword dispatch failed" log line, unlike a lexicon request without a method, which has a
    // line of its own.
    EXPECT_FALSE(mapped.missing_method);
  }
}

// Has the signature of the nextword entry in Roads, ignores its arguments and fails each time, so
// the answer below depends on the dispatcher alone.
RoadResult faulting_nextword(const RequestContext&, const engine::NextWordRequest&, engine::NextWordResponse&) {
  return std::unexpected(nextword_failure(nextword::NextWordError::internal("engine fault")));
}

TEST(NextWordRoad, CaughtEngineFaultIsAnsweredInternalWithTheRequestsId) {
  Capture logs;
  const std::string bytes = nextword_request(12).SerializeAsString();
  // The answer is id 12 (0x0C) and error code 2, read as in the refusals test. An internal fault
  // is logged at Error here, whereas refusals are logged at Warn.
  EXPECT_EQ(process_request(as_span(bytes), Roads{.nextword = &faulting_nextword}),
            (std::vector<std::uint8_t>{0x08, 0x0C, 0x10, 0x02}));
  EXPECT_EQ(logs.records(),
            (std::vector<Record>{{Level::Error, "dispatch", "nextword dispatch failed (id=12): engine fault"}}));
}

TEST(PhoneticsReadings, AdaptThePhoneticsFunctions) {
  const PhoneticsReadings readings;
  // Lower-cases and drops tone marks, hyphens and tone digits, which is what lets two spellings of
  // one word share a key.
  EXPECT_EQ(readings.derive_notone("T\u00E2i-u\u00E2n"), "taiuan");
  EXPECT_EQ(readings.derive_notone("ts\u00EEnn7"), "tsinn");
  // Hyphen and space count as the same separator, but case still matters: "tâi" and "Tâi" differ.
  EXPECT_TRUE(readings.roman_reading_eq("t\u00E2i-u\u00E2n", "t\u00E2i u\u00E2n"));
  EXPECT_FALSE(readings.roman_reading_eq("t\u00E2i-u\u00E2n", "T\u00E2i-u\u00E2n"));
  EXPECT_EQ(readings.rewrite_display_poj("tsiann"), "chiaⁿ");
  // The hyphen is replaced by the given joiner; an empty joiner closes the syllables up.
  EXPECT_EQ(readings.syllable_joiner_display("t\u00E2i-u\u00E2n", " "), "t\u00E2i u\u00E2n");
  EXPECT_EQ(readings.syllable_joiner_display("t\u00E2i-u\u00E2n", ""), "t\u00E2iu\u00E2n");
  // No change is no text.
  EXPECT_EQ(readings.render_hanji_khinsiann("\u98DF\u98EF", "tsia\u030Dh-pn\u0304g", true), std::nullopt);
  EXPECT_EQ(readings.render_hanji_khinsiann("\u8D70\u51FA\u53BB", "tsa\u0301u--tshut-khi", false), std::nullopt);
  // The "--" in the reading stands before the second syllable, so the mark goes before the second
  // character. The two calls above return nothing because the first reading has no "--" and the
  // second call passes false.
  const auto rendered = readings.render_hanji_khinsiann("\u8D70\u51FA\u53BB", "tsa\u0301u--tshut-khi", true);
  ASSERT_TRUE(rendered.has_value());
  EXPECT_TRUE(rendered->starts_with("\u8D70--\u51FA")) << *rendered;
}

}  // namespace
}  // namespace palvo::dispatch
