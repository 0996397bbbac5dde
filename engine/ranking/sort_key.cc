/*
 * Flattens a candidate's facts into a key whose fields are compared in turn, so an earlier field
 * outweighs all later ones.
 */
#include "engine/ranking/sort_key.h"

#include <cmath>
#include <limits>

namespace palvo::ranking::sort_key {
namespace {

// A NaN would break the ordering; it ranks as the lowest score instead.
double not_nan(double value) { return std::isnan(value) ? std::numeric_limits<double>::lowest() : value; }

}  // namespace

// The first matching bit decides: sources 0x00C0 gives 3, not 4.
std::uint8_t source_priority(bool is_custom, std::uint16_t sources) {
  if (is_custom) return 0;
  if (sources & 0x0001) return 1;
  if (sources & 0x0002) return 2;
  if (sources & 0x0080) return 3;
  if (sources & 0x0040) return 4;
  return 5;
}

CandidateSortKey CandidateSortKey::make(const RankFacts& facts, std::uint32_t target_end, std::uint32_t position) {
  CandidateSortKey key;
  key.misses_target = facts.end != target_end;
  // A NaN score fails this test, so it lands in tier 1 or 2 as an unused candidate does.
  key.usage_tier = facts.user_score > 0.0 ? 0 : (facts.is_custom ? 1 : 2);
  key.is_partial = facts.match_kind == kMatchPartial;
  key.user_score = not_nan(facts.user_score);
  key.is_abbreviation = facts.match_kind == kMatchAbbreviation;
  key.context_rank = facts.context_rank;
  key.cost = facts.cost;
  key.weighted_frequency = not_nan(static_cast<double>(facts.weighted_frequency));
  key.frequency = facts.frequency;
  // An end before the start would wrap the unsigned difference and pass for a very long span.
  key.span_length = facts.end >= facts.start ? facts.end - facts.start : 0;
  key.source_priority = sort_key::source_priority(facts.is_custom, facts.sources);
  key.position = position;
  return key;
}

}  // namespace palvo::ranking::sort_key
