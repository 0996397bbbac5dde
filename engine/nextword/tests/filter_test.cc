/*
 * Checks how raw prediction rows turn into the list to display: scoring, merging of dictionary and
 * user rows, folding of spelling variants, ordering, trimming and the choice of text for each
 * cell. The scoring and limit rules are first tested alone, and the later tests build on their
 * numbers. Filtering is called directly with fixed rows, a fixed time and fake readings, so the
 * tests share no state and may run in any order.
 */
#include "engine/nextword/filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/nextword/tests/fake_readings.h"

namespace palvo::nextword {
namespace {

constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kWeek = 168 * kHour;
// A fixed "now": ages are counted back from it, which keeps the scores repeatable.
constexpr std::int64_t kNow = 1'700'000'000'000;

// Source 1 is a dictionary row, whose score is its count held between 0 and 250. In most tests
// below the count can therefore be read as the expected score.
RawNextWordPrediction dict(std::string hanji, std::string tl, std::int64_t count) {
  return {.hanji = std::move(hanji), .tl = std::move(tl), .count = count, .last_used_ms = 0, .source = 1};
}
// Source 2 is a user row. With the default last use the age is 0, so a count of 1 scores 350.
RawNextWordPrediction user(std::string hanji, std::string tl, std::int64_t count, std::int64_t last_used_ms = kNow) {
  return {.hanji = std::move(hanji), .tl = std::move(tl), .count = count, .last_used_ms = last_used_ms, .source = 2};
}

class FilterTest : public ::testing::Test {
 protected:
  // Passes 7 for both generations, so the query is never stale here, and the default `limit` of 0
  // stands for 30 results.
  FilterResult run(const std::vector<RawNextWordPrediction>& raw, const PredictionConfig& config = {},
                   std::int32_t limit = 0) {
    auto result = filter::filter(7, raw, 7, kNow, limit, config, readings_);
    EXPECT_TRUE(result.has_value());
    return result ? *result : FilterResult{};
  }
  static std::vector<std::string> texts(const FilterResult& result) {
    std::vector<std::string> out;
    for (const auto& p : result.predictions) out.push_back(p.text);
    return out;
  }
  testing::FakeReadings readings_;
};

TEST(UserRowScore, ExamplesWithinRounding) {
  struct Case {
    std::int64_t count;
    std::int64_t age_ms;
    double score;
  };
  // Above a base of 300, a fresh row earns 50 per use: one use gives 350, ten give 800. Age
  // shrinks that bonus: for one use, 50 falls to 25 after a week and 15 after two. Three uses
  // resist it, keeping 142.5 of 150 at both ages.
  const Case cases[] = {
      {1, 0, 350.0},         {1, kWeek, 325.0}, {1, 2 * kWeek, 315.0}, {2, 2 * kWeek, 330.0}, {3, kWeek, 442.5},
      {3, 2 * kWeek, 442.5}, {10, 0, 800.0},    {0, 0, 300.0},         {-4, 0, 300.0},  // a negative count counts as 0
      {1, -kWeek, 350.0},  // a last use in the future counts as now
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(user_row_score(c.count, kNow - c.age_ms, kNow), c.score, 0.05) << c.count << " " << c.age_ms;
  }
}

TEST(UserRowScore, ExtremeTimesAndCountsStayFinite) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // The distance between the two extremes does not fit in a signed 64-bit integer, so a plain
  // subtraction of the times would overflow in the first two pairs.
  for (const auto& [last, now] : {std::pair{kMin, kMax}, std::pair{kMax, kMin}, std::pair{std::int64_t{0}, kMax}}) {
    for (const std::int64_t count : {kMin, std::int64_t{0}, std::int64_t{2}, kMax}) {
      const double score = user_row_score(count, last, now);
      EXPECT_TRUE(std::isfinite(score));
      EXPECT_GE(score, 300.0);
    }
  }
}

TEST(EffectiveLimit, DefaultsAndCap) {
  // Zero and negative limits mean the default of 30; anything above 100 is cut to 100.
  EXPECT_EQ(effective_limit(0), 30);
  EXPECT_EQ(effective_limit(-5), 30);
  EXPECT_EQ(effective_limit(3), 3);
  EXPECT_EQ(effective_limit(100), 100);
  EXPECT_EQ(effective_limit(std::numeric_limits<std::int32_t>::max()), 100);
}

TEST_F(FilterTest, StaleQueryIgnoresRowsEvenInvalidOnes) {
  // The first row has an invalid source, which fails a current query. Here the two generations
  // differ, 7 against 6, so the rows are not even checked.
  const std::vector<RawNextWordPrediction> raw = {{.hanji = "壞", .tl = "phainn2", .source = 0}, dict("好", "ho2", 5)};
  auto result = filter::filter(7, raw, 6, kNow, 0, {}, readings_);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->was_stale);
  EXPECT_TRUE(result->predictions.empty());
}

TEST_F(FilterTest, InvalidSourceFailsUnlessHanjiIsEmpty) {
  // A row without Han text is dropped before its source is checked, so source 0 does no harm here.
  const std::vector<RawNextWordPrediction> skipped = {{.hanji = "", .tl = "x", .source = 0}, dict("好", "ho2", 5)};
  EXPECT_EQ(run(skipped).predictions.size(), 1u);
  for (const std::int32_t source : {0, 3, -1}) {
    // The bad row comes after a good one: the whole call fails and does not return the good row
    // alone.
    const std::vector<RawNextWordPrediction> raw = {dict("好", "ho2", 5), {.hanji = "壞", .tl = "x", .source = source}};
    auto result = filter::filter(7, raw, 7, kNow, 0, {}, readings_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, NextWordErrorKind::InvalidSource);
    EXPECT_EQ(result.error().text, "invalid Source on RawNextWordPrediction");
  }
}

TEST_F(FilterTest, MergeScoresAndOrder) {
  // The cap applies to the dictionary sum, not to each row: 甲 has 200 + 100 = 300, cut to 250. The
  // user score is added on top uncapped, so 乙 reaches 450. For 丙 the first user row gives 350; the
  // second alone would have given 800.
  const auto result = run({
      dict("甲", "kah4", 200), dict("甲", "kah4", 100),   // dictionary rows add up, capped at 250
      dict("乙", "it4", 100), user("乙", "it4", 1),       // 100 + 350
      user("丙", "piann2", 1), user("丙", "piann2", 10),  // only the first user row counts
      dict("丁", "ting1", 400),                           // capped: ties with 甲, keeps its later place
      dict("戊", "boo7", -20),                            // a negative count counts as 0
  });
  ASSERT_EQ(result.predictions.size(), 5u);
  const std::vector<std::pair<std::string, double>> expected = {
      {"乙", 450.0}, {"丙", 350.0}, {"甲", 250.0}, {"丁", 250.0}, {"戊", 0.0}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(result.predictions[i].hanji, expected[i].first) << i;
    EXPECT_NEAR(result.predictions[i].score, expected[i].second, 1e-9) << i;
  }
  EXPECT_FALSE(result.was_stale);
}

TEST_F(FilterTest, EqualScoresKeepFirstAppearanceOnLongLists) {
  std::vector<RawNextWordPrediction> raw;
  // Odd rows score 20 and even rows 10, so the result must be 1, 3, ... 39 and then 0, 2, ... 38.
  // A short list can come out right even from an unstable sort, which forty rows make unlikely.
  // The limit of 100 keeps the default of 30 from cutting the list.
  for (int i = 0; i < 40; ++i) raw.push_back(dict("字" + std::to_string(i), "ji7", i % 2 == 0 ? 10 : 20));
  const auto result = run(raw, {}, 100);
  ASSERT_EQ(result.predictions.size(), 40u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(result.predictions[i].hanji, "字" + std::to_string(2 * i + 1)) << i;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(result.predictions[20 + i].hanji, "字" + std::to_string(2 * i)) << i;
}

TEST_F(FilterTest, LimitTrimsAfterSorting) {
  std::vector<RawNextWordPrediction> raw;
  // Scores rise with the index, so the best row is the last one in. Trimming before sorting would
  // lose 字119.
  for (int i = 0; i < 120; ++i) raw.push_back(dict("字" + std::to_string(i), "ji7", i));
  EXPECT_EQ(run(raw, {}, 0).predictions.size(), 30u);
  EXPECT_EQ(run(raw, {}, -5).predictions.size(), 30u);
  EXPECT_EQ(run(raw, {}, std::numeric_limits<std::int32_t>::max()).predictions.size(), 100u);
  const auto three = run(raw, {}, 3);
  ASSERT_EQ(three.predictions.size(), 3u);
  EXPECT_EQ(three.predictions[0].hanji, "字119");
}

// Groups variants by a toneless key that also ignores separators, so spelled-apart variants meet in one group.
class LooseReadings : public testing::FakeReadings {
 public:
  // "tsiah8-png7", "tsiah8 png7" and "tsiah4png7" all get the key "tsiahpng". With the plain fake
  // the first would keep its hyphen and land in another group.
  std::string derive_notone(std::string_view reading) const override {
    std::string key = FakeReadings::derive_notone(reading);
    std::erase_if(key, [](char c) { return c == '-' || c == ' '; });
    return key;
  }
};

TEST_F(FilterTest, FoldsWrittenVariantsIntoFirstHyphenatedRow) {
  LooseReadings loose;
  const auto run_loose = [&](const std::vector<RawNextWordPrediction>& raw, const PredictionConfig& config = {}) {
    return *filter::filter(7, raw, 7, kNow, 0, config, loose);
  };
  // Rows without a separator fold without any test; A keeps its place and collects every score.
  const auto folded = run_loose({dict("粥", "be5", 1), dict("食飯", "tsiah8png7", 10), dict("食飯", "tsiah8-png7", 20),
                                 user("食飯", "tsiah4png7", 1)});
  ASSERT_EQ(folded.predictions.size(), 2u);
  EXPECT_EQ(folded.predictions[0].tl, "tsiah8-png7");
  // The dictionary rows add 10 + 20 and the user row adds 350, although its reading has another
  // tone: without a separator it is not compared.
  EXPECT_NEAR(folded.predictions[0].score, 30.0 + 350.0, 1e-9);

  // Every later separated variant must read like A once separators are skipped; one failure keeps the group.
  EXPECT_EQ(run_loose({dict("食飯", "tsiah8-png7", 20), dict("食飯", "tsiah8 png7", 10)}).predictions.size(), 1u);
  // "tsiah4 png7" has a separator and differs from the first row in tone, so all three stay, even
  // "tsiah8png7", which would have folded without it.
  EXPECT_EQ(run_loose({dict("食飯", "tsiah8-png7", 20), dict("食飯", "tsiah4 png7", 10), dict("食飯", "tsiah8png7", 1)})
                .predictions.size(),
            3u);
  // No separated row at all: nothing folds.
  EXPECT_EQ(run_loose({dict("飯", "png7", 1), dict("飯", "png", 1)}).predictions.size(), 2u);
  // Different Han text never folds.
  EXPECT_EQ(run_loose({dict("飯", "png-7", 1), dict("販", "png7", 1)}).predictions.size(), 2u);

  // With the neutral tone rendered, variants must also render to the same Han text.
  const std::vector<RawNextWordPrediction> neutral = {dict("走去", "tsau2--khi3", 20),
                                                      dict("走去", "tsau2-khi3--", 10)};
  EXPECT_EQ(run_loose(neutral, PredictionConfig{.input_mode = {}, .khinsiann_in_hanji = false}).predictions.size(), 1u);
  // The first row renders as 走--去. The second has its mark after the last syllable, so no
  // character is left to follow it and the text stays 走去. The texts differ, so the rows stay
  // apart.
  const auto kept = run_loose(neutral, PredictionConfig{.input_mode = {}, .khinsiann_in_hanji = true});
  ASSERT_EQ(kept.predictions.size(), 2u);
  EXPECT_EQ(kept.predictions[0].hanji, "走--去");
  EXPECT_EQ(kept.predictions[0].subtitle, "走--去");
}

TEST_F(FilterTest, RomanisationFollowsTheModeRule) {
  struct Case {
    const char* mode;
    std::int32_t separator;
    const char* text;
  };
  // The mode text is matched by exact case: "tl", "tps" and "TPS" keep the stored spelling, while
  // anything else is rewritten, here "tsua7" to "choa7". Separator values such as 1 and 9 leave
  // the hyphen in place.
  const Case cases[] = {
      {"tl", 0, "tsua7-lo7"},
      {"tps", 0, "tsua7-lo7"},
      {"TPS", 0, "tsua7-lo7"},
      // Every other mode text is shown in POJ, whatever its case.
      {"TL", 0, "choa7-lo7"},
      {"Tl", 0, "choa7-lo7"},
      {"", 0, "choa7-lo7"},
      {"EN", 0, "choa7-lo7"},
      {"english", 0, "choa7-lo7"},
      {"Tps", 0, "choa7-lo7"},
      {"poj", 0, "choa7-lo7"},
      {"POJ", 0, "choa7-lo7"},
      {"tl", kSeparatorSpace, "tsua7 lo7"},
      {"poj", kSeparatorNone, "choa7lo7"},
      {"tl", 1, "tsua7-lo7"},
      {"tl", 9, "tsua7-lo7"},
      {"TPS", kSeparatorSpace, "tsua7-lo7"},  // no separator in the phonetic-symbol mode
  };
  for (const auto& c : cases) {
    const auto result =
        run({dict("紙路", "tsua7-lo7", 1)}, PredictionConfig{.input_mode = c.mode, .syllable_separator = c.separator});
    ASSERT_EQ(result.predictions.size(), 1u) << c.mode;
    EXPECT_EQ(result.predictions[0].text, c.text) << c.mode << " " << c.separator;
    // Only `text` follows the mode and separator; `tl` keeps the reading as it came in.
    EXPECT_EQ(result.predictions[0].tl, "tsua7-lo7");
    EXPECT_EQ(result.predictions[0].subtitle, "紙路");
  }
}

TEST_F(FilterTest, RowWithoutReadingNeedsHanjiFirst) {
  // The first row has no reading, so with romanisation leading it has no text to show and is
  // dropped. With Han text leading it stays, with an empty subtitle.
  const std::vector<RawNextWordPrediction> raw = {user("𠢕", "", 1), dict("好", "ho2", 1)};
  EXPECT_EQ(texts(run(raw, PredictionConfig{.input_mode = {}, .is_hanji_first = false})),
            (std::vector<std::string>{"ho2"}));
  const auto kept = run(raw, PredictionConfig{.input_mode = {}, .is_hanji_first = true});
  ASSERT_EQ(kept.predictions.size(), 2u);
  EXPECT_EQ(kept.predictions[0].text, "𠢕");
  EXPECT_EQ(kept.predictions[0].subtitle, "");
  EXPECT_EQ(kept.predictions[0].hanji, "𠢕");
}

TEST_F(FilterTest, RomanOnlyDropsRepeatedTextsBeforeTrimming) {
  const std::vector<RawNextWordPrediction> raw = {dict("是", "si7", 5), dict("侍", "si7", 9), dict("死", "si2", 1)};
  const PredictionConfig roman_only{.input_mode = {}, .candidate_display_mode = kDisplayModeRomanOnly};
  // Sorted, the rows are 侍, 是, 死. Dropping the repeated "si7" first leaves two for the limit of 2;
  // trimming first would keep 侍 and 是 and end with a single result.
  const auto result = run(raw, roman_only, 2);
  ASSERT_EQ(result.predictions.size(), 2u);
  EXPECT_EQ(result.predictions[0].hanji, "侍");  // the better-scored of the two "si7"
  EXPECT_EQ(result.predictions[1].hanji, "死");
  EXPECT_EQ(run(raw, {}, 2).predictions.size(), 2u);
}

TEST_F(FilterTest, CombinedModeSplitsCells) {
  const std::vector<RawNextWordPrediction> raw = {dict("行", "kiann5", 9), dict("行", "hing5", 8),
                                                  dict("形", "hing5", 7)};
  const PredictionConfig combined{.input_mode = "tl", .candidate_display_mode = kDisplayModeCombined};
  const auto result = run(raw, combined);
  struct Cell {
    const char* text;
    const char* hanji;
    CellScript script;
  };
  // A prediction gets a Han cell and a Roman cell, each only if that script's text has not been
  // shown yet. Three predictions thus give four cells. `text` is the romanisation even in a Han
  // cell, so `cell_script` is what tells the two apart.
  const Cell expected[] = {
      {"kiann5", "行", CellScript::Hanji},
      {"kiann5", "行", CellScript::Roman},
      {"hing5", "行", CellScript::Roman},  // Han text already shown
      {"hing5", "形", CellScript::Hanji},  // romanisation already shown
  };
  ASSERT_EQ(result.predictions.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(result.predictions[i].text, expected[i].text) << i;
    EXPECT_EQ(result.predictions[i].hanji, expected[i].hanji) << i;
    EXPECT_EQ(result.predictions[i].cell_script, expected[i].script) << i;
  }

  // Up to twice the limit, no second trim; no split in the phonetic-symbol mode.
  std::vector<RawNextWordPrediction> many;
  for (int i = 0; i < 50; ++i) many.push_back(dict("字" + std::to_string(i), "ji" + std::to_string(i), 1));
  // The limit of 0 trims to 30 predictions before the split. All their texts differ, so each gives
  // two cells, 60 in total.
  EXPECT_EQ(run(many, combined, 0).predictions.size(), 60u);
  const auto tps = run(raw, PredictionConfig{.input_mode = "tps", .candidate_display_mode = kDisplayModeCombined});
  ASSERT_EQ(tps.predictions.size(), 3u);
  EXPECT_EQ(tps.predictions[0].cell_script, CellScript::Paired);
}

TEST_F(FilterTest, CombinedModeDropsPredictionsThatEarnNoCell) {
  // The fake's toneless key keeps the trailing hyphen, so the two rows are not folded and both
  // reach the cell split. Without separators their romanisation becomes the same.
  const std::vector<RawNextWordPrediction> raw = {dict("行", "kiann5", 9), dict("行", "kiann5-", 8)};
  const auto result = run(
      raw, PredictionConfig{
               .input_mode = {}, .candidate_display_mode = kDisplayModeCombined, .syllable_separator = kSeparatorNone});
  // Both render as "kiann5" under 行: the second earns neither cell.
  ASSERT_EQ(result.predictions.size(), 2u);
  EXPECT_EQ(result.predictions[1].cell_script, CellScript::Roman);
  // Shows that the Roman cell belongs to the first row, whose stored reading has no hyphen.
  EXPECT_EQ(result.predictions[1].tl, "kiann5");
}

}  // namespace
}  // namespace palvo::nextword
