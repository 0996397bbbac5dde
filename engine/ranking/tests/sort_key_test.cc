/*
 * Checks the order in which candidates are offered. RankFacts are turned into a CandidateSortKey,
 * whose fields are compared in turn until one differs, and sort_by_candidate_key arranges a list
 * by that key. Most cases give the expected loser a better value in a later field, so they fail if
 * two fields change places. The remaining tests look at single key fields, the source table and
 * very short lists.
 */
#include "engine/ranking/sort_key.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace palvo::ranking::sort_key {
namespace {

struct Named {
  std::string name;
  RankFacts facts;
};

// Returns the names in sorted order, so a failed case prints readable lists. The lambda is how the
// sort gets at the facts inside a caller's own type.
std::vector<std::string> order(std::vector<Named> list, std::uint32_t target) {
  auto sorted = sort_by_candidate_key(std::move(list), target, [](const Named& n) { return n.facts; });
  std::vector<std::string> names;
  for (const auto& n : sorted) names.push_back(n.name);
  return names;
}

// The baseline candidate: it ends at 6, the target used by the ordering cases, and costs 5000.
// Cases change just the fields they are about, so the rest tie.
RankFacts word(std::uint32_t end = 6) {
  RankFacts f;
  f.end = end;
  f.cost = 5000;
  return f;
}

struct OrderCase {
  const char* what;
  std::vector<Named> input;
  std::vector<std::string> expected;
};

TEST(CandidateSortKey, TierAndFieldOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Takes the facts by value, so each edit works on its own copy of the baseline.
  auto with = [](RankFacts f, auto&& edit) {
    edit(f);
    return f;
  };
  // Usage tier is 0 for a user score above zero, 1 for an unused custom entry and 2 for the rest.
  // In the cost case "dear" comes last despite its weighted frequency of 900, since cost is
  // compared first; 120 then beats 100, and frequency 200 beats 100. In the span case, the lengths
  // are 6, 6, 4 and 2, so source priority only has to settle the two sixes.
  const std::vector<OrderCase> cases = {
      {"target end beats a high user score",
       {{"past", with(word(8), [](RankFacts& f) { f.user_score = 3; })}, {"at", word()}},
       {"at", "past"}},
      {"unused custom entry (tier 1) beats cheaper unused word (tier 2)",
       {{"word", with(word(), [](RankFacts& f) { f.cost = 10; })},
        {"custom", with(word(), [](RankFacts& f) { f.is_custom = true; f.cost = 0xFFFF; })}},
       {"custom", "word"}},
      {"partial behind exact and abbreviation within one tier",
       {{"partial", with(word(), [](RankFacts& f) { f.match_kind = kMatchPartial; f.cost = 1; })},
        {"abbrev", with(word(), [](RankFacts& f) { f.match_kind = kMatchAbbreviation; })},
        {"exact", word()}},
       {"exact", "abbrev", "partial"}},
      {"used partial (tier 0) beats unused exact (tier 2)",
       {{"exact", word()}, {"partial", with(word(), [](RankFacts& f) { f.match_kind = kMatchPartial; f.user_score = 0.1; })}},
       {"partial", "exact"}},
      {"higher user score first",
       {{"low", with(word(), [](RankFacts& f) { f.user_score = 0.5; })},
        {"high", with(word(), [](RankFacts& f) { f.user_score = 1.5; })}},
       {"high", "low"}},
      {"context rank before cost",
       {{"none", with(word(), [](RankFacts& f) { f.cost = 1; })},
        {"one", with(word(), [](RankFacts& f) { f.context_rank = 1; f.cost = 900; })},
        {"zero", with(word(), [](RankFacts& f) { f.context_rank = 0; f.cost = 9000; })}},
       {"zero", "one", "none"}},
      {"lower cost, then higher weighted frequency, then frequency",
       {{"dear", with(word(), [](RankFacts& f) { f.cost = 6000; f.weighted_frequency = 900; })},
        {"rare", with(word(), [](RankFacts& f) { f.weighted_frequency = 100; f.frequency = 100; })},
        {"common", with(word(), [](RankFacts& f) { f.weighted_frequency = 100; f.frequency = 200; })},
        {"weighted", with(word(), [](RankFacts& f) { f.weighted_frequency = 100.0f * 1.2f; f.frequency = 100; })}},
       {"weighted", "common", "rare", "dear"}},
      {"longer span, then source priority",
       {{"khpoo", with(word(), [](RankFacts& f) { f.start = 2; f.sources = 0x0100; })},
        {"stti", with(word(), [](RankFacts& f) { f.sources = 0x0080; })},
        {"kautian+stti", with(word(), [](RankFacts& f) { f.sources = 0x0081; })},
        {"short", with(word(), [](RankFacts& f) { f.start = 4; f.sources = 0x0001; })}},
       {"kautian+stti", "stti", "khpoo", "short"}},
      {"NaN user score ranks lowest and gives no usage tier",
       {{"nan", with(word(), [nan](RankFacts& f) { f.user_score = nan; })},
        {"zero", word()},
        {"used", with(word(), [](RankFacts& f) { f.user_score = 0.01; })}},
       {"used", "zero", "nan"}},
      {"equal facts keep input order",
       {{"a", word()}, {"b", word()}, {"c", word()}},
       {"a", "b", "c"}},
  };
  for (const auto& c : cases) EXPECT_EQ(order(c.input, 6), c.expected) << c.what;
}

TEST(CandidateSortKey, KeyFields) {
  RankFacts f;
  // The start lies past the end on purpose: the span must become 0, not wrap round to a huge
  // unsigned number.
  f.start = 5;
  f.end = 3;
  f.user_score = std::nan("");
  f.weighted_frequency = std::nanf("");
  f.is_custom = true;
  const auto key = CandidateSortKey::make(f, 3, 7);
  EXPECT_FALSE(key.misses_target);
  EXPECT_EQ(key.usage_tier, 1);
  EXPECT_EQ(key.span_length, 0u);
  // NaN is replaced by the lowest double. Left in place, it would compare false with everything
  // and break the strict ordering that sorting needs.
  EXPECT_EQ(key.user_score, std::numeric_limits<double>::lowest());
  EXPECT_EQ(key.weighted_frequency, std::numeric_limits<double>::lowest());
  EXPECT_EQ(key.source_priority, 0);
  EXPECT_EQ(key.position, 7u);

  // Total order: +0.0 ranks above -0.0 for a descending field.
  RankFacts neg = word(), pos = word();
  neg.weighted_frequency = -0.0f;
  pos.weighted_frequency = 0.0f;
  // The negative zero has the earlier position, so if the two zeros counted as equal, position
  // would put it first and this would fail.
  EXPECT_TRUE(CandidateSortKey::make(pos, 6, 1) < CandidateSortKey::make(neg, 6, 0));
}

TEST(CandidateSortKey, SourcePriority) {
  struct Case {
    bool custom;
    std::uint16_t sources;
    std::uint8_t priority;
  };
  // With several source bits set, the best one decides: 0x00C2 holds 0x80, 0x40 and 0x02 and takes
  // priority 2 from the last. The order is not numeric, as 0x80 comes before 0x40. Custom entries
  // get 0 whatever their bits, and no bits at all ranks with 0x0100 at 5.
  for (const auto& c : {Case{true, 0x0001, 0}, Case{false, 0x0081, 1}, Case{false, 0x00C2, 2}, Case{false, 0x0080, 3},
                        Case{false, 0x0040, 4}, Case{false, 0x0100, 5}, Case{false, 0, 5}}) {
    EXPECT_EQ(source_priority(c.custom, c.sources), c.priority) << c.sources;
  }
}

TEST(CandidateSortKey, SmallListsPassThrough) {
  EXPECT_TRUE(order({}, 0).empty());
  // The entry ends at 9 and misses target 0, yet it stays: the target affects order and never
  // removes a candidate.
  EXPECT_EQ(order({{"only", word(9)}}, 0), std::vector<std::string>{"only"});
}

}  // namespace
}  // namespace palvo::ranking::sort_key
