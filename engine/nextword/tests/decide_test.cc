/*
 * Drives the engine through EngineHandle and checks, for each intent, the returned effects, the
 * generation counter, the learned associations and the state left behind. Most tests share the
 * fixture's `engine_` and call decide() on it, so each expectation depends on what the earlier
 * calls in that test did. The tests that loop over a table of cases build a new engine per case,
 * so no context leaks between rows. Times are plain numbers passed in with the intents, so no test
 * waits on a clock.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <thread>
#include <variant>
#include <vector>

#include "engine/nextword/handle.h"
#include "engine/nextword/tests/fake_readings.h"

namespace palvo::nextword {
namespace {

using Effects = std::vector<NextWordEffect>;

class EngineTest : public ::testing::Test {
 protected:
  // `generation` is the caller's number, which the engine compares with the last one it was given;
  // it is separate from the `current_generation` in the answer. The default 0 equals what a fresh
  // engine starts from, so it never counts as a change there.
  std::expected<Recorded, NextWordError> request(RequestMethod method, std::uint64_t generation = 0,
                                                 const PredictionConfig& config = {}) {
    return engine_.handle_recording(method, config, generation, readings_);
  }
  // A decision that must succeed; its associations land in `learned_`.
  DecideResult decide(Intent intent, std::uint64_t generation = 0, const PredictionConfig& config = {}) {
    auto recorded = request(std::move(intent), generation, config);
    // A refused request is reported as a failure and yields an empty result, and `learned_` then
    // still holds the associations of the last successful call.
    EXPECT_TRUE(recorded.has_value()) << (recorded ? "" : recorded.error().text);
    if (!recorded) return {};
    learned_ = recorded->associations;
    // std::get throws if the answer is not a decision, so a wrong kind of result ends the test
    // here.
    return std::get<DecideResult>(recorded->result);
  }
  static WordSelected selected(std::string text, std::string roman, std::int64_t now_ms, bool trigger = true,
                               std::vector<CommittedWord> preceding = {}) {
    return WordSelected{.text = std::move(text),
                        .roman = std::move(roman),
                        .require_roman_mode = false,
                        .trigger_prediction = trigger,
                        .now_ms = now_ms,
                        .preceding = std::move(preceding)};
  }

  EngineHandle engine_;
  testing::FakeReadings readings_;
  // Overwritten by each successful decide(), not added to, so it shows the pairs of the latest
  // call alone.
  std::vector<Association> learned_;
};

TEST_F(EngineTest, FirstSelectionBecomesContextAndAsksForPredictions) {
  const auto result = decide(selected("臺灣", "tai5-uan5", 1'000));
  EXPECT_TRUE(learned_.empty());
  // The query carries the generation after this selection has raised it, 0 to 1, so it equals
  // `current_generation` below.
  EXPECT_EQ(result.effects,
            (Effects{RescheduleContextTimeout{30'000}, QueryPredictions{"臺灣", "tai5-uan5", 1, 1'000}}));
  EXPECT_EQ(result.current_generation, 1u);
  EXPECT_FALSE(result.predictions_visible);
  const auto previous = engine_.previous_word_at(1'000);
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(previous->text, "臺灣");

  // Without the trigger only the query is left out: the timeout is still renewed and the pair is
  // still learned, the words being 1,000 ms apart.
  const auto quiet = decide(selected("人", "lang5", 2'000, /*trigger=*/false));
  EXPECT_EQ(quiet.effects, (Effects{RescheduleContextTimeout{30'000}}));
  EXPECT_EQ(learned_, (std::vector<Association>{{"臺灣", "tai5-uan5", "人", "lang5"}}));
}

TEST_F(EngineTest, TenSecondWindowIsExclusiveAndRejectsFutureStamps) {
  struct Case {
    std::int64_t second_at;
    bool learns;
  };
  // The ages are 9,999, 10,000, 0 and -1 ms, so both edges are covered: 0 is inside the window,
  // 10,000 is outside.
  const Case cases[] = {{50'000 + 9'999, true}, {50'000 + 10'000, false}, {50'000, true}, {49'999, false}};
  for (const auto& c : cases) {
    // A new engine per row, since the word left by the previous row would otherwise serve as
    // context for this row's first word.
    EngineHandle engine;
    ASSERT_TRUE(engine.handle_recording(selected("我", "gua2", 50'000), {}, 0, readings_));
    auto second = engine.handle_recording(selected("去", "khi3", c.second_at), {}, 0, readings_);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->associations.size(), c.learns ? 1u : 0u) << c.second_at;
    // Whatever the age, the new word is the context now.
    EXPECT_EQ(engine.snapshot().context_text, "去");
  }
}

TEST_F(EngineTest, WindowRuleIsUnsigned) {
  EXPECT_TRUE(within_context_window(100, 100));
  EXPECT_TRUE(within_context_window(100, 10'099));
  EXPECT_FALSE(within_context_window(100, 10'100));
  EXPECT_FALSE(within_context_window(100, 99));
  // The signed difference between this minimum and 100 does not fit in 64 bits, so the rule has to
  // answer without computing it that way.
  EXPECT_FALSE(within_context_window(100, std::numeric_limits<std::int64_t>::min()));
  EXPECT_TRUE(within_context_window(0, -5));  // before the epoch reads as 0
}

TEST_F(EngineTest, BreakingPunctuationResets) {
  decide(selected("食飯", "tsiah8-png7", 1'000));
  // Something has to be visible first, because a reset sends ClearPredictionsUI only when
  // predictions are showing.
  decide(SetPredictionsVisible{true});
  const auto reset = decide(selected("。", "", 2'000));
  EXPECT_TRUE(learned_.empty());
  // The selection moved the generation to 1 and the reset moves it to 2; the clear effect carries
  // the new value.
  EXPECT_EQ(reset.effects, (Effects{CancelContextTimeout{}, ClearPredictionsUI{2}}));
  EXPECT_EQ(reset.current_generation, 2u);
  EXPECT_FALSE(reset.predictions_visible);
  EXPECT_FALSE(engine_.snapshot().context_text.has_value());

  const auto again = decide(selected("？", "", 3'000));
  EXPECT_EQ(again.effects, (Effects{CancelContextTimeout{}}));  // nothing visible any more
}

TEST_F(EngineTest, TextWithoutWordMaterialChangesNothing) {
  decide(selected("食", "tsiah8", 1'000));
  // None of these is a word or a breaker. The full-width dot "．" belongs here, while "。" in the
  // test above resets the context.
  for (const char* text : {"3", "%", "", "．"}) {
    const auto result = decide(selected(text, "", 2'000));
    EXPECT_TRUE(result.effects.empty()) << text;
    EXPECT_EQ(result.current_generation, 1u) << text;
  }
  EXPECT_EQ(engine_.snapshot().context_text, "食");
}

TEST_F(EngineTest, PrecedingWordsAreLearnedInOrderAndBreakersCutTheChain) {
  decide(selected("阮", "guan2", 1'000));
  const auto result = decide(selected("去", "khi3", 2'000, true, {{"今仔日", "kin1-a2-jit8"}, {"，", ""}}));
  // The comma cuts the link from 今仔日 to 去.
  EXPECT_EQ(learned_, (std::vector<Association>{{"阮", "guan2", "今仔日", "kin1-a2-jit8"}}));
  // The generation rises once per selection, however many preceding words come with it. 去 becomes
  // the context and is queried even though the comma left it without a predecessor.
  EXPECT_EQ(result.effects, (Effects{RescheduleContextTimeout{30'000}, QueryPredictions{"去", "khi3", 2, 2'000}}));

  // The context 去 from 2,000 is linked to the preceding word and that word to the selection, so
  // one call teaches two pairs.
  const auto chained = decide(selected("矣", "ah4", 3'000, true, {{"學校", "hak8-hau7"}}));
  EXPECT_EQ(learned_,
            (std::vector<Association>{{"去", "khi3", "學校", "hak8-hau7"}, {"學校", "hak8-hau7", "矣", "ah4"}}));
  EXPECT_EQ(chained.current_generation, 3u);
}

TEST_F(EngineTest, PrecedingWordCarriedOverWhenSelectionHasNoLetter) {
  const auto result = decide(selected("3", "", 1'000, true, {{"食", "tsiah8"}}));
  EXPECT_EQ(result.effects, (Effects{RescheduleContextTimeout{30'000}}));  // no query: the word came before
  EXPECT_EQ(engine_.snapshot().context_text, "食");
  EXPECT_EQ(engine_.snapshot().context_roman, "tsiah8");

  // A breaker among the preceding words with nothing left to carry: reset.
  const auto reset = decide(selected("3", "", 60'000, true, {{"、", ""}}));
  // No ClearPredictionsUI here, as nothing in this test made predictions visible.
  EXPECT_EQ(reset.effects, (Effects{CancelContextTimeout{}}));
  EXPECT_FALSE(engine_.snapshot().context_text.has_value());
}

TEST_F(EngineTest, CompoundTeachesItsInnerPairsOnlyWhenPartsMatch) {
  struct Case {
    const char* text;
    const char* roman;
    std::vector<Association> expected;
  };
  // Each expected list starts with the pair from 前 to the whole compound. Inner pairs follow only
  // if text and reading split on white space into equally many usable parts: three parts give two
  // inner pairs, while "ho2-tsiah8" is a single part against two in the text.
  const Case cases[] = {
      {"好 食", "ho2 tsiah8", {{"前", "tsing5", "好 食", "ho2 tsiah8"}, {"好", "ho2", "食", "tsiah8"}}},
      {"好 食 物",
       "ho2 tsiah8 mih8",
       {{"前", "tsing5", "好 食 物", "ho2 tsiah8 mih8"},
        {"好", "ho2", "食", "tsiah8"},
        {"食", "tsiah8", "物", "mih8"}}},
      {"好 食", "ho2-tsiah8", {{"前", "tsing5", "好 食", "ho2-tsiah8"}}},      // part counts differ
      {"好 食", "ㄏㄜˋ tsiah8", {{"前", "tsing5", "好 食", "ㄏㄜˋ tsiah8"}}},  // Zhuyin in the reading
      {"好 3", "ho2 sann1", {{"前", "tsing5", "好 3", "ho2 sann1"}}},          // a part without a letter
      {"好食", "ho2 tsiah8", {{"前", "tsing5", "好食", "ho2 tsiah8"}}},        // no white space in the text
  };
  for (const auto& c : cases) {
    EngineHandle engine;
    ASSERT_TRUE(engine.handle_recording(selected("前", "tsing5", 0), {}, 0, readings_));
    auto result = engine.handle_recording(selected(c.text, c.roman, 1), {}, 0, readings_);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->associations, c.expected) << c.text << " / " << c.roman;
  }
}

TEST_F(EngineTest, RequireRomanModeIgnoredOnlyWhenHanjiLeads) {
  WordSelected intent = selected("食", "tsiah8", 1'000);
  intent.require_roman_mode = true;
  const auto ignored = decide(intent, 0, PredictionConfig{.input_mode = {}, .is_hanji_first = true});
  EXPECT_TRUE(ignored.effects.empty());
  EXPECT_EQ(ignored.current_generation, 0u);
  EXPECT_FALSE(engine_.snapshot().context_text.has_value());

  // Same intent on the same engine: reaching 1 and not 2 shows that the ignored call did not touch
  // the counter.
  const auto taken = decide(intent, 0, PredictionConfig{.input_mode = {}, .is_hanji_first = false});
  EXPECT_EQ(taken.effects.size(), 2u);
  EXPECT_EQ(taken.current_generation, 1u);
}

TEST_F(EngineTest, OtherDecisions) {
  // backspace: an empty character still becomes the context.
  auto back = decide(Backspace{.last_char = "", .now_ms = 7});
  EXPECT_EQ(back.effects, (Effects{QueryPredictions{"", "", 1, 7}}));
  // An empty context word is not the same as none: the optional holds "". The reading, in
  // contrast, is absent, although the query above carries "" for it.
  EXPECT_EQ(engine_.snapshot().context_text, "");
  EXPECT_FALSE(engine_.snapshot().context_roman.has_value());

  // set_predictions_visible and update_last_selected_word never move the generation.
  auto visible = decide(SetPredictionsVisible{true});
  EXPECT_TRUE(visible.effects.empty());
  EXPECT_EQ(visible.current_generation, 1u);
  EXPECT_TRUE(visible.predictions_visible);
  // The text "x" does not replace the context word, which still reads "" in the snapshot further
  // down.
  auto update = decide(UpdateLastSelectedWord{.text = "x", .roman = "y", .now_ms = 8});
  EXPECT_TRUE(update.effects.empty());
  EXPECT_EQ(update.current_generation, 1u);
  EXPECT_TRUE(update.predictions_visible);

  // clear_for_new_composing keeps the context word.
  auto clear = decide(ClearForNewComposing{9});
  EXPECT_EQ(clear.effects, (Effects{ClearPredictionsUI{2}}));
  EXPECT_FALSE(clear.predictions_visible);
  auto clear_again = decide(ClearForNewComposing{10});
  // With nothing visible the clear has no effect to send, yet it still moves the generation from 2
  // to 3.
  EXPECT_TRUE(clear_again.effects.empty());
  EXPECT_EQ(clear_again.current_generation, 3u);
  EXPECT_EQ(engine_.snapshot().context_text, "");

  auto timeout = decide(ContextTimeoutFired{11});
  EXPECT_EQ(timeout.effects, (Effects{CancelContextTimeout{}}));
  decide(SetPredictionsVisible{true});
  auto reset = decide(ResetAll{12});
  EXPECT_EQ(reset.effects, (Effects{CancelContextTimeout{}, ClearPredictionsUI{5}}));
  // The count runs backspace 1, two clears 2 and 3, timeout 4, reset 5; the visibility and update
  // calls add nothing.
  EXPECT_EQ(reset.current_generation, 5u);
}

TEST_F(EngineTest, GenerationChangeClearsContextBeforeAnythingElse) {
  decide(selected("食", "tsiah8", 1'000));
  decide(SetPredictionsVisible{true});
  // The change from 0 to 5 is applied before the method is looked at, so even a refused request
  // drops the context and moves the counter from 1 to 2.
  auto refused = request(std::unexpected(NextWordError::missing_method()), /*generation=*/5);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "nextword request missing method");
  const Engine state = engine_.snapshot();
  EXPECT_FALSE(state.context_text.has_value());
  EXPECT_FALSE(state.predictions_visible);
  EXPECT_EQ(state.generation, 2u);

  // Same generation again: nothing more is cleared.
  auto visible = decide(SetPredictionsVisible{true}, 5);
  EXPECT_EQ(visible.current_generation, 2u);

  EngineHandle fresh;
  // A first request with a non-zero generation counts as a change too, giving 1. The visibility is
  // set after that clearing, so it survives.
  auto first = fresh.handle_recording(SetPredictionsVisible{true}, {}, 5, readings_);
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<DecideResult>(first->result).current_generation, 1u);
  EXPECT_TRUE(std::get<DecideResult>(first->result).predictions_visible);
}

// Makes a filter request throw from inside the engine, since filtering derives a toneless key for
// its rows.
class ThrowingReadings : public testing::FakeReadings {
 public:
  std::string derive_notone(std::string_view) const override { throw std::runtime_error("boom"); }
};

TEST_F(EngineTest, FaultResetsStateAndEngineKeepsServing) {
  decide(selected("食", "tsiah8", 1'000), 3);
  ThrowingReadings throwing;
  // The generation change to 3 gave 1 and the selection gave 2, so 2 matches the current state. A
  // stale query would ignore its rows and never reach the throwing call.
  const FilterPredictions query{.raw = {{"飯", "png7", 1, 0, 1}, {"飯", "png7", 1, 0, 1}}, .query_generation = 2};
  // The exception must come back as an error value and not leave the call.
  auto failed = engine_.handle_recording(query, {}, 3, throwing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, NextWordErrorKind::Internal);
  EXPECT_EQ(engine_.snapshot().generation, 0u);
  EXPECT_FALSE(engine_.snapshot().context_text.has_value());
  // The next request works (and, the last generation being reset, counts as a generation change).
  auto next = decide(selected("飯", "png7", 2'000), 3);
  // Counted from the reset value 0: the generation change gives 1 and the selection gives 2.
  EXPECT_EQ(next.current_generation, 2u);
}

TEST_F(EngineTest, ConcurrentRequestsAreServedOneAtATime) {
  constexpr int kThreads = 4;
  constexpr int kRequests = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequests; ++i) {
        const Intent intent = (i % 2 == 0) ? Intent{ResetAll{i}} : Intent{selected("字", "ji7", t * 1'000'000 + i)};
        // ASSERT_TRUE returns from this lambda only, so a failure stops one thread's loop and the
        // final count then falls short as well.
        ASSERT_TRUE(engine_.handle_recording(intent, {}, 0, readings_));
      }
    });
  }
  // All threads must be joined before the snapshot, or requests still running would be missing
  // from the expected 4 * 250 = 1,000.
  for (auto& thread : threads) thread.join();
  // Every request here moves the generation by exactly one.
  EXPECT_EQ(engine_.snapshot().generation, static_cast<std::uint64_t>(kThreads * kRequests));
}

}  // namespace
}  // namespace palvo::nextword
