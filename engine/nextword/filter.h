// Turns raw prediction rows (dictionary continuations and the user's own counts) into the ranked list shown
// after a word: merge by word, score, fold written variants, render, order, trim, split into cells.
#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "engine/nextword/reading_services.h"
#include "engine/nextword/types.h"

namespace palvo::nextword {

inline constexpr std::int64_t kDefaultLimit = 30;
inline constexpr std::int64_t kMaxLimit = 100;
inline constexpr double kUserBaseScore = 300.0;
inline constexpr double kUserWeightPerCount = 50.0;
inline constexpr double kDictionaryCap = 250.0;

// The number of predictions a request's limit asks for: 30 for 0 or less, never more than 100.
std::int64_t effective_limit(std::int64_t limit);

// The score a user row earns: 300 + 50 x count x max(recency, floor). Ages below 0 count as 0 and negative
// counts as 0, so the result is always finite.
double user_row_score(std::int64_t count, std::int64_t last_used_ms, std::int64_t now_ms);

namespace filter {

std::expected<FilterResult, NextWordError> filter(std::uint64_t current_generation,
                                                  std::span<const RawNextWordPrediction> raw,
                                                  std::uint64_t query_generation, std::int64_t now_ms,
                                                  std::int32_t limit, const PredictionConfig& config,
                                                  const ReadingServices& readings);

}  // namespace filter
}  // namespace palvo::nextword
