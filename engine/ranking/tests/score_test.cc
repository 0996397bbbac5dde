/*
 * Checks the usage figures that feed ranking: looking up stored counts, keeping the best context
 * rank, and turning a count and a last-use time into a score that fades with age. Times are fixed
 * millisecond values passed in as arguments, so no result depends on the real clock. Both tables
 * are keyed by display text and then by reading, where the empty reading stands for whichever
 * reading is asked for.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/ranking/context.h"
#include "engine/ranking/score.h"

namespace palvo::ranking {
namespace {

using context::ContextRanks;
using score::FrequencyData;
using score::FrequencyMap;

// Milliseconds in a day; thirty of them make the 2'592'000'000 that the last decay case divides
// by.
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kNow = 1'700'000'000'000;

TEST(FrequencyMap, LookupFallsBackToAnyReading) {
  FrequencyMap map;
  EXPECT_EQ(map.get("食", "tsiah8"), FrequencyData{});

  const FrequencyData any{3, 10, 0, 0}, own{7, 20, 1, 5};
  map.by_display["食"][""] = any;
  map.by_display["食"]["tsiah8"] = own;
  map.by_display["飯"]["png7"] = own;
  map.by_display["空"];  // a key with nothing under it

  // An exact reading wins, then the entry under "", then a zeroed FrequencyData. 飯 has png7 but no
  // "" entry, so asking for puinn7 must not borrow the figures of png7.
  EXPECT_EQ(map.get("食", "tsiah8"), own);
  EXPECT_EQ(map.get("食", "sit8"), any);
  EXPECT_EQ(map.get("食", ""), any);
  EXPECT_EQ(map.get("飯", "puinn7"), FrequencyData{});
  EXPECT_EQ(map.get("空", "khang"), FrequencyData{});
  EXPECT_EQ(map.get("無", "bo5"), FrequencyData{});
}

TEST(ContextRanks, RankAndInsertKeepTheBest) {
  // Lower ranks are better, and 2 is the answer when nothing is recorded.
  EXPECT_EQ(ContextRanks::empty().rank("食", "tsiah8"), 2);
  EXPECT_EQ(&ContextRanks::empty(), &ContextRanks::empty());

  ContextRanks ranks;
  ranks.insert("食", "", 1);
  EXPECT_EQ(ranks.rank("食", "tsiah8"), 1);
  // Inserting 1, 0, 1 must leave 0: a later, worse rank may not overwrite a better one, whichever
  // order they arrive in.
  ranks.insert("食", "tsiah8", 1);
  ranks.insert("食", "tsiah8", 0);
  ranks.insert("食", "tsiah8", 1);
  EXPECT_EQ(ranks.rank("食", "tsiah8"), 0);
  EXPECT_EQ(ranks.rank("食", "sit8"), 1);

  ranks.insert("飯", "png7", 0);
  ranks.insert("飯", "png7", 1);
  EXPECT_EQ(ranks.rank("飯", "png7"), 0);
  EXPECT_EQ(ranks.rank("飯", "puinn7"), 2);
}

TEST(UserScore, DecayAndClamping) {
  struct Case {
    const char* what;
    std::int32_t count;
    std::int64_t last;
    std::int64_t now;
    double expected;
  };
  const double e1 = std::exp(-1.0);
  // The score is min(count * 0.1 + 1, 5) - 1, multiplied by exp(-age / 30 days). A count of 45
  // gives 5.5, capped to 5, hence 4.0 when fresh and 4/e after thirty days. The "fresh use" row
  // does its sum in float before widening, so that rounding matches. A count, last use or clock of
  // zero or less gives 0, and a last use in the future has age zero.
  const Case cases[] = {
      {"capped at five, one period old", 45, kNow - 30 * kDay, kNow, 4.0 * e1},
      {"fresh use", 10, kNow, kNow, static_cast<double>(10 * 0.1f + 1.0f) - 1.0},
      {"no uses", 0, kNow, kNow, 0.0},
      {"negative count counts as none", -1, kNow, kNow, 0.0},
      {"most negative count", std::numeric_limits<std::int32_t>::min(), kNow, kNow, 0.0},
      {"never used", 5, 0, kNow, 0.0},
      {"negative last use", 5, -kDay, kNow, 0.0},
      {"no clock", 5, kNow, 0, 0.0},
      {"last use in the future scores as now", 45, kNow + 365 * kDay, kNow, 4.0},
      {"far future", 45, std::numeric_limits<std::int64_t>::max(), kNow, 4.0},
      {"huge count", std::numeric_limits<std::int32_t>::max(), kNow, kNow, 4.0},
      {"ancient use", 45, 1, kNow, 4.0 * std::exp(static_cast<double>(kNow - 1) / -2'592'000'000.0)},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(score::user_score(c.count, c.last, c.now), c.expected) << c.what;
}

TEST(UserScore, AbbreviationUsesItsOwnFields) {
  const FrequencyData data{45, kNow, 0, 0};
  EXPECT_DOUBLE_EQ(score::user_score(data, false, kNow), 4.0);
  EXPECT_DOUBLE_EQ(score::user_score(data, true, kNow), 0.0);
  // The ordinary pair is zero here, so a score read from the wrong fields would come out as 0
  // instead of about 1.47.
  const FrequencyData abbrev{0, 0, 45, kNow - 30 * kDay};
  EXPECT_NEAR(score::user_score(abbrev, true, kNow), 4.0 * std::exp(-1.0), 1e-12);
}

// A row said not to move with the clock scores the same at every time; one said to move scores otherwise at some
// time. Either field set, damaged rows among them.
TEST(UserScore, MovesWithClockSaysWhetherTimeChangesTheScore) {
  // Times at or below zero count as no clock and score 0, so a row with a positive count and last
  // use shows at least two different scores across this list.
  const std::vector<std::int64_t> times = {-5, 0, 1, kNow - 400 * kDay, kNow - 1, kNow, kNow + 1, kNow + 90 * kDay};
  const std::vector<std::pair<std::int32_t, std::int64_t>> rows = {
      {3, kNow}, {1, 1}, {45, kNow + kDay}, {0, kNow}, {-2, kNow}, {3, 0}, {3, -kNow}, {0, 0}};
  for (const auto& [count, last] : rows) {
    for (const bool abbreviation : {false, true}) {
      const FrequencyData data = abbreviation ? FrequencyData{0, 0, count, last} : FrequencyData{count, last, 0, 0};
      std::vector<double> scores;
      for (const std::int64_t now : times) scores.push_back(score::user_score(data, abbreviation, now));
      // Exact comparison is intended: a row that cannot move gives the same 0.0 at every time,
      // while even a tiny decayed score differs from it.
      const bool constant = std::all_of(scores.begin(), scores.end(), [&](double s) { return s == scores.front(); });
      EXPECT_EQ(score::moves_with_clock(data, abbreviation), !constant)
          << count << " " << last << (abbreviation ? " abbreviation" : "");
    }
  }
}

TEST(RankingTables, DiagnosticRendering) {
  FrequencyMap map;
  // One key at each level keeps the expected text independent of the map's iteration order.
  map.by_display["食"]["tsiah8"] = {1, 2, 3, 4};
  EXPECT_EQ(fmt::format("{}", map),
            "FrequencyMap { by_display: { \"食\": { \"tsiah8\": FrequencyData { count: 1, last_used_ms: 2, "
            "abbrev_count: 3, abbrev_last_used_ms: 4 } } } }");
  ContextRanks ranks;
  ranks.insert("食", "", 1);
  EXPECT_EQ(fmt::format("{}", ranks), "ContextRanks { by_display: { \"食\": { \"\": 1 } } }");
}

}  // namespace
}  // namespace palvo::ranking
