#include "engine/ranking/sort_key.h"

#include <bit>
#include <cmath>
#include <limits>

namespace palvo::ranking::sort_key {
namespace {

// A NaN would break the ordering; it ranks as the lowest score instead.
double not_nan(double value) { return std::isnan(value) ? std::numeric_limits<double>::lowest() : value; }

// IEEE 754 total order as a signed integer (so -0.0 sorts below +0.0).
std::int64_t total_order(double value) {
  const auto bits = std::bit_cast<std::int64_t>(value);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

}  // namespace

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
  key.usage_tier = facts.user_score > 0.0 ? 0 : (facts.is_custom ? 1 : 2);
  key.is_partial = facts.match_kind == kMatchPartial;
  key.user_score = not_nan(facts.user_score);
  key.is_abbreviation = facts.match_kind == kMatchAbbreviation;
  key.context_rank = facts.context_rank;
  key.cost = facts.cost;
  key.weighted_frequency = not_nan(static_cast<double>(facts.weighted_frequency));
  key.frequency = facts.frequency;
  key.span_length = facts.end >= facts.start ? facts.end - facts.start : 0;
  key.source_priority = sort_key::source_priority(facts.is_custom, facts.sources);
  key.position = position;
  return key;
}

bool operator<(const CandidateSortKey& a, const CandidateSortKey& b) {
  if (a.misses_target != b.misses_target) return !a.misses_target;
  if (a.usage_tier != b.usage_tier) return a.usage_tier < b.usage_tier;
  if (a.is_partial != b.is_partial) return !a.is_partial;
  if (const auto x = total_order(a.user_score), y = total_order(b.user_score); x != y) return x > y;
  if (a.is_abbreviation != b.is_abbreviation) return !a.is_abbreviation;
  if (a.context_rank != b.context_rank) return a.context_rank < b.context_rank;
  if (a.cost != b.cost) return a.cost < b.cost;
  if (const auto x = total_order(a.weighted_frequency), y = total_order(b.weighted_frequency); x != y) return x > y;
  if (a.frequency != b.frequency) return a.frequency > b.frequency;
  if (a.span_length != b.span_length) return a.span_length > b.span_length;
  if (a.source_priority != b.source_priority) return a.source_priority < b.source_priority;
  return a.position < b.position;
}

}  // namespace palvo::ranking::sort_key
