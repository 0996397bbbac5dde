/*
 * Follows next-word requests from protobuf message to answer: conversion to intents, the mask made
 * from the source toggles, the expansion of PredictNext into FilterPredictions, and
 * handle_nextword as a whole. Two fake association sources return canned rows and log their
 * arguments, so a test can check both the answer and the look-ups behind it. The fixture keeps one
 * engine for a whole test, so the order of calls matters: a selected word becomes the context of
 * the next one, and each decision moves the generation that a later query is checked against.
 */
#include "engine/nextword/requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/nextword/tests/fake_readings.h"

namespace palvo::nextword {
namespace {

// One logged look-up, used by both fakes. The texts are owned copies because the arguments arrive
// as views that may not outlive the call. The user store has no mask, so its fake logs 0 there.
struct LookUp {
  std::string word;
  std::string roman;
  std::uint64_t limit;
  std::uint32_t mask;
};

class RecordingContinuations : public ContinuationSource {
 public:
  std::vector<AssociationHit> bundled_continuations(std::string_view word, std::string_view roman, std::uint64_t limit,
                                                    std::uint32_t mask) const override {
    // Logged before the mask is checked, so a look-up with mask 0 still shows up in calls.
    calls.push_back({std::string(word), std::string(roman), limit, mask});
    if (mask == 0) return {};
    return hits;
  }
  std::vector<AssociationHit> hits;
  // Mutable because the interface makes the look-up const, yet the fake has to log it.
  mutable std::vector<LookUp> calls;
};

class FakeUserAssociations : public UserAssociations {
 public:
  std::vector<UserAssociationRow> rows_following(std::string_view word, std::string_view roman,
                                                 std::uint64_t n) override {
    // The fake returns its rows whatever n is, so a wrong limit shows only in asked, not in the
    // number of rows.
    asked.push_back({std::string(word), std::string(roman), n, 0});
    return rows;
  }
  // One entry per call, not per pair: the size of recorded counts calls, and even an empty list
  // would show.
  void record(std::vector<Association> pairs) override { recorded.push_back(std::move(pairs)); }
  std::vector<UserAssociationRow> rows;
  std::vector<LookUp> asked;
  std::vector<std::vector<Association>> recorded;
};

// Builds a PredictNext with fixed reading, generation 4 and time 99, values the expansion test
// expects to find again. Only kautian is switched on, which gives mask 1. Without toggles the
// submessage is absent altogether, not present with everything off.
engine::NextWordRequest predict(std::string word, std::int32_t limit, bool with_toggles = true) {
  engine::NextWordRequest request;
  auto* p = request.mutable_predict_next();
  p->set_word(std::move(word));
  p->set_roman("tai5-uan5");
  p->set_limit(limit);
  p->set_query_generation(4);
  p->set_now_ms(99);
  if (with_toggles) p->mutable_toggles()->set_kautian(true);
  return request;
}

TEST(IntentFromRequest, RefusalsCarryTheirTexts) {
  struct Case {
    engine::NextWordRequest request;
    const char* text;
  };
  std::vector<Case> cases;
  cases.push_back({engine::NextWordRequest{}, "nextword request missing method"});
  // Six members need an input submessage and get none here. The text set on word_selected does not
  // make up for it.
  for (int member = 0; member < 6; ++member) {
    engine::NextWordRequest r;
    switch (member) {
      case 0:
        r.mutable_word_selected()->set_text("a");
        break;
      case 1:
        r.mutable_backspace();
        break;
      case 2:
        r.mutable_context_timeout_fired();
        break;
      case 3:
        r.mutable_clear_for_new_composing();
        break;
      case 4:
        r.mutable_reset_all();
        break;
      default:
        r.mutable_update_last_selected_word();
        break;
    }
    cases.push_back({r, "intent missing decision input"});
  }
  cases.push_back({predict("臺灣", 5), "PredictNext must be expanded by engine/dispatch"});
  for (const auto& c : cases) {
    const auto intent = intent_from_request(c.request);
    // Must stop the test on failure, since reading error() from a result that holds a value is
    // undefined.
    ASSERT_FALSE(intent.has_value()) << c.text;
    EXPECT_EQ(intent.error().text, c.text);
  }

  engine::NextWordRequest zero_time;
  zero_time.mutable_reset_all()->mutable_input();  // present with now_ms 0 is accepted
  EXPECT_TRUE(intent_from_request(zero_time).has_value());
  // This member has no time to carry, so it is accepted without an input.
  engine::NextWordRequest visible;
  visible.mutable_set_predictions_visible()->set_visible(true);
  EXPECT_TRUE(intent_from_request(visible).has_value());
}

TEST(IntentFromRequest, UnknownSourceNumberSurvives) {
  engine::NextWordRequest request;
  auto* row = request.mutable_filter_predictions()->add_raw();
  row->set_hanji("好");
  // 7 is outside the named sources. Conversion has to keep the bare number, because the refusal of
  // unknown sources can only happen later if the value is still there.
  row->set_source(static_cast<engine::Source>(7));
  const auto intent = intent_from_request(request);
  ASSERT_TRUE(intent);
  EXPECT_EQ(std::get<FilterPredictions>(*intent).raw.at(0).source, 7);
}

TEST(AssociationSourceMask, FromToggles) {
  // Absent toggles and present toggles that are all off both give an empty mask.
  engine::PredictNext p;
  EXPECT_EQ(association_source_mask(p), 0u);
  p.mutable_toggles();
  EXPECT_EQ(association_source_mask(p), 0u);
  p.mutable_toggles()->set_palvotv(true);
  p.mutable_toggles()->set_khpoo(true);
  p.mutable_toggles()->set_dev(true);  // plays no part
  p.mutable_toggles()->set_lkk(true);
  // Four toggles are on but only bits 1 and 8 are set (2 + 256 = 258), so toggles and bits do not
  // match one to one.
  EXPECT_EQ(association_source_mask(p), 0b1'0000'0010u);
  auto* t = p.mutable_toggles();
  // Adds the remaining toggles to those already on, so the final mask has to cover both groups.
  for (auto setter : {&engine::DictionarySourceToggles::set_kautian, &engine::DictionarySourceToggles::set_ipalvo,
                      &engine::DictionarySourceToggles::set_sitbut, &engine::DictionarySourceToggles::set_taihoa,
                      &engine::DictionarySourceToggles::set_taijit, &engine::DictionarySourceToggles::set_kungge,
                      &engine::DictionarySourceToggles::set_stti}) {
    (t->*setter)(true);
  }
  EXPECT_EQ(association_source_mask(p), kAllSources);
}

TEST(ExpandPredictNext, DictionaryRowsFirstThenUserRows) {
  RecordingContinuations dict;
  // The second count does not fit a signed 32-bit integer, so it would come out wrong if the
  // expansion narrowed it.
  dict.hits = {{"臺灣", "人", "lang5", 40}, {"臺灣", "話", "ue7", 4'000'000'000u}};
  const std::vector<RawNextWordPrediction> user_rows = {{"人", "lang5", 3, 77, 2}};
  const auto expanded = expand_predict_next(predict("臺灣", 5), user_rows, dict);
  ASSERT_TRUE(expanded.has_filter_predictions());
  const auto& f = expanded.filter_predictions();
  EXPECT_EQ(f.query_generation(), 4u);
  EXPECT_EQ(f.now_ms(), 99);
  EXPECT_EQ(f.limit(), 5);
  ASSERT_EQ(f.raw_size(), 3);
  EXPECT_EQ(f.raw(0).hanji(), "人");
  EXPECT_EQ(f.raw(0).source(), engine::SOURCE_DICT);
  // Bundled rows have no time of last use and carry 0, while the user row below keeps its 77.
  EXPECT_EQ(f.raw(0).last_used_ms(), 0);
  EXPECT_EQ(f.raw(1).count(), 4'000'000'000);
  EXPECT_EQ(f.raw(2).source(), engine::SOURCE_USER);
  EXPECT_EQ(f.raw(2).last_used_ms(), 77);
  ASSERT_EQ(dict.calls.size(), 1u);
  EXPECT_EQ(dict.calls[0].word, "臺灣");
  EXPECT_EQ(dict.calls[0].roman, "tai5-uan5");
  // The look-up asks for twice the request's limit, so 5 becomes 10. The request's own limit still
  // travels on unchanged, as checked above.
  EXPECT_EQ(dict.calls[0].limit, 10u);
  EXPECT_EQ(dict.calls[0].mask, 1u);

  // Limits: 0 fetches 60, a huge limit is capped before it sizes the look-up.
  expand_predict_next(predict("臺灣", 0), {}, dict);
  expand_predict_next(predict("臺灣", 2'147'483'647), {}, dict);
  EXPECT_EQ(dict.calls[1].limit, 60u);
  // Doubling 2'147'483'647 would overflow a signed 32-bit integer; the look-up stops at 200
  // instead.
  EXPECT_EQ(dict.calls[2].limit, 200u);

  // Without toggles the dictionary contributes nothing.
  const auto user_only = expand_predict_next(predict("臺灣", 5, false), user_rows, dict);
  ASSERT_EQ(user_only.filter_predictions().raw_size(), 1);
  EXPECT_EQ(user_only.filter_predictions().raw(0).source(), engine::SOURCE_USER);

  // An empty word looks nothing up and drops the user rows.
  dict.calls.clear();
  // The result is still a FilterPredictions with its generation, so the engine can answer it like
  // any other query.
  const auto empty = expand_predict_next(predict("", 5), user_rows, dict);
  EXPECT_EQ(empty.filter_predictions().raw_size(), 0);
  EXPECT_EQ(empty.filter_predictions().query_generation(), 4u);
  EXPECT_TRUE(dict.calls.empty());

  // Other methods pass unchanged.
  engine::NextWordRequest reset;
  reset.mutable_reset_all()->mutable_input()->set_now_ms(3);
  EXPECT_EQ(expand_predict_next(reset, user_rows, dict).SerializeAsString(), reset.SerializeAsString());
}

class HandleNextWordTest : public ::testing::Test {
 protected:
  // The engine, readings and dictionary are shared by all calls of a test, which is how context
  // and generation carry over. A null user stands for closed user data.
  NextWordServices services(UserAssociations* user) { return {engine_, readings_, dict_, user}; }
  // Fills in the input and asks for predictions, so the request is accepted and can yield a query
  // effect.
  static engine::NextWordRequest word_selected(std::string text, std::string roman, std::int64_t now_ms) {
    engine::NextWordRequest request;
    auto* m = request.mutable_word_selected();
    m->set_text(std::move(text));
    m->set_roman(std::move(roman));
    m->set_trigger_prediction(true);
    m->mutable_input()->set_now_ms(now_ms);
    return request;
  }
  EngineHandle engine_;
  testing::FakeReadings readings_;
  RecordingContinuations dict_;
  engine::AppConfig config_;
};

TEST_F(HandleNextWordTest, LearnedAssociationsAreRecordedOnlyWhileUserDataIsOpen) {
  FakeUserAssociations store;
  ASSERT_TRUE(handle_nextword(word_selected("我", "gua2", 1'000), config_, 0, services(nullptr)));
  ASSERT_TRUE(handle_nextword(word_selected("去", "khi3", 2'000), config_, 0, services(nullptr)));
  EXPECT_TRUE(store.recorded.empty());

  auto answer = handle_nextword(word_selected("學校", "hak8-hau7", 3'000), config_, 0, services(&store));
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->has_decide());
  // One step per selection: the two made without a store count as well, so the third gives 3.
  EXPECT_EQ(answer->decide().current_generation(), 3u);
  ASSERT_EQ(answer->decide().effects_size(), 2);
  EXPECT_EQ(answer->decide().effects(0).reschedule_context_timeout().after_ms(), 30'000u);
  // The query carries the decision's generation, which the client has to send back with
  // PredictNext.
  EXPECT_EQ(answer->decide().effects(1).query_predictions().word(), "學校");
  EXPECT_EQ(answer->decide().effects(1).query_predictions().generation(), 3u);
  ASSERT_EQ(store.recorded.size(), 1u);
  // Only the pair from the third call is stored. 我 to 去 came up while no store was open, and it is
  // not kept back for later.
  EXPECT_EQ(store.recorded[0], (std::vector<Association>{{"去", "khi3", "學校", "hak8-hau7"}}));

  // A refusal records nothing.
  engine::NextWordRequest no_input;
  no_input.mutable_word_selected()->set_text("食");
  auto refused = handle_nextword(no_input, config_, 0, services(&store));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, NextWordErrorKind::MissingDecisionInput);
  EXPECT_EQ(store.recorded.size(), 1u);
}

TEST_F(HandleNextWordTest, PredictNextRanksUserRowsAboveDictionaryRows) {
  FakeUserAssociations store;
  // 人 is in both sources with the same reading, so the four rows below become three predictions.
  store.rows = {{"人", "lang5", 1, 5'000}, {"話", "ue7", 2, 5'000}};
  dict_.hits = {{"臺灣", "人", "lang5", 400}, {"臺灣", "頭", "thau5", 30}};
  // A decision has to come first, because it supplies the word and generation for the query.
  auto decided = handle_nextword(word_selected("臺灣", "tai5-uan5", 5'000), config_, 0, services(&store));
  ASSERT_TRUE(decided);
  const auto& query = decided->decide().effects(1).query_predictions();

  engine::NextWordRequest request = predict(query.word(), 5);
  // Replaces the fixed 4 from predict(), which would not match the engine's generation after a
  // single decision.
  request.mutable_predict_next()->set_query_generation(query.generation());
  request.mutable_predict_next()->set_now_ms(5'000);
  auto answer = handle_nextword(request, config_, 0, services(&store));
  ASSERT_TRUE(answer);
  ASSERT_TRUE(answer->has_filter());
  const auto& predictions = answer->filter().predictions();
  ASSERT_EQ(predictions.size(), 3);
  EXPECT_EQ(predictions[0].hanji(), "人");
  // The two parts add up to 600 and lift 人 over 話, which has the higher user count but only its
  // user row, worth 400.
  EXPECT_NEAR(predictions[0].score(), 250.0 + 350.0, 1e-6);
  EXPECT_EQ(predictions[1].hanji(), "話");
  EXPECT_NEAR(predictions[1].score(), 400.0, 1e-6);
  EXPECT_EQ(predictions[2].hanji(), "頭");
  // Two calls had the store at hand but only PredictNext read rows from it; selecting a word does
  // not.
  ASSERT_EQ(store.asked.size(), 1u);
  EXPECT_EQ(store.asked[0].limit, 10u);
  EXPECT_EQ(store.asked[0].word, "臺灣");

  // The same query after another decision is stale.
  handle_nextword(word_selected("。", "", 6'000), config_, 0, services(&store));
  auto stale = handle_nextword(request, config_, 0, services(&store));
  // A stale query is a successful answer with a flag, not an error, so callers have to look at
  // was_stale.
  ASSERT_TRUE(stale);
  EXPECT_TRUE(stale->filter().was_stale());
  EXPECT_EQ(stale->filter().predictions_size(), 0);
}

TEST_F(HandleNextWordTest, ConfigReachesTheFilter) {
  config_.set_input_mode("poj");
  // Combined display turns the single dictionary row into two predictions, the hanji cell first
  // and the roman cell second.
  config_.set_candidate_display_mode(engine::CANDIDATE_DISPLAY_MODE_COMBINED);
  dict_.hits = {{"紙", "紙路", "tsua7-lo7", 3}};
  engine::NextWordRequest request = predict("紙", 0);
  // No decision has been made yet, so the engine is still at generation 0 and the query counts as
  // current. The limit of 0 does not mean that no rows are wanted.
  request.mutable_predict_next()->set_query_generation(0);
  auto answer = handle_nextword(request, config_, 0, services(nullptr));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->filter().predictions_size(), 2);
  EXPECT_EQ(answer->filter().predictions(0).cell_script(), engine::CELL_SCRIPT_HANJI);
  EXPECT_EQ(answer->filter().predictions(1).cell_script(), engine::CELL_SCRIPT_ROMAN);
  // Only the shown text is respelled, tsua7 to choa7; tl keeps the reading as the dictionary gave
  // it.
  EXPECT_EQ(answer->filter().predictions(1).text(), "choa7-lo7");
  EXPECT_EQ(answer->filter().predictions(1).tl(), "tsua7-lo7");
}

}  // namespace
}  // namespace palvo::nextword
