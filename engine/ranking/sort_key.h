#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace palvo::ranking::sort_key {

inline constexpr std::uint8_t kMatchExact = 0;
inline constexpr std::uint8_t kMatchPartial = 1;
inline constexpr std::uint8_t kMatchAbbreviation = 2;

// What a candidate contributes to its place in the list.
struct RankFacts {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  double user_score = 0.0;
  bool is_custom = false;
  std::uint8_t match_kind = kMatchExact;
  std::uint8_t context_rank = 2;
  std::uint16_t cost = 0xFFFF;
  float weighted_frequency = 0.0f;
  std::uint32_t frequency = 0;
  std::uint16_t sources = 0;
};

// 0 for a user entry, then kautian, palvotv, stti, kungge, anything else.
std::uint8_t source_priority(bool is_custom, std::uint16_t sources);

// Fields in comparison order; `operator<` puts the better candidate first.
struct CandidateSortKey {
  bool misses_target = false;
  std::uint8_t usage_tier = 2;
  bool is_partial = false;
  double user_score = 0.0;
  bool is_abbreviation = false;
  std::uint8_t context_rank = 2;
  std::uint16_t cost = 0xFFFF;
  double weighted_frequency = 0.0;
  std::uint32_t frequency = 0;
  std::uint32_t span_length = 0;
  std::uint8_t source_priority = 5;
  std::uint32_t position = 0;

  static CandidateSortKey make(const RankFacts& facts, std::uint32_t target_end, std::uint32_t position);
};

namespace internal {
// IEEE 754 total order as a signed integer (so -0.0 sorts below +0.0).
inline std::int64_t total_order(double value) {
  const auto bits = std::bit_cast<std::int64_t>(value);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}
}  // namespace internal

// Inline: a short key's listing orders hundreds of records by it.
inline bool operator<(const CandidateSortKey& a, const CandidateSortKey& b) {
  using internal::total_order;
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

// The first `limit` candidates of that order. No two keys are equal, so the rest need not be ordered to
// know which come first.
template <class T, class Facts>
std::vector<T> sort_by_candidate_key(std::vector<T> candidates, std::uint32_t target_end, Facts&& facts,
                                     std::size_t limit) {
  if (candidates.size() < 2) {
    if (candidates.size() > limit) candidates.resize(limit);
    return candidates;
  }
  // Positions are sorted, not keys: a key is several times the size of a position.
  std::vector<CandidateSortKey> keys;
  keys.reserve(candidates.size());
  std::vector<std::uint32_t> order(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    keys.push_back(CandidateSortKey::make(facts(candidates[i]), target_end, static_cast<std::uint32_t>(i)));
    order[i] = static_cast<std::uint32_t>(i);
  }
  const auto by_key = [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; };
  if (limit < order.size()) {
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(limit), order.end(), by_key);
    order.resize(limit);
  } else {
    std::sort(order.begin(), order.end(), by_key);  // no two keys are equal: as stable as a stable sort
  }
  std::vector<T> sorted;
  sorted.reserve(order.size());
  for (const std::uint32_t index : order) sorted.push_back(std::move(candidates[index]));
  return sorted;
}

// Stable: `position` is the last field, so equal facts keep their input order.
template <class T, class Facts>
std::vector<T> sort_by_candidate_key(std::vector<T> candidates, std::uint32_t target_end, Facts&& facts) {
  const std::size_t all = candidates.size();
  return sort_by_candidate_key(std::move(candidates), target_end, std::forward<Facts>(facts), all);
}

}  // namespace palvo::ranking::sort_key
