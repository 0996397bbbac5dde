/*
 * Turns stored usage counts and times into a recency-weighted score. A lookup that finds nothing
 * yields zeroed facts, which score 0 just as a row never used does.
 */
#include "engine/ranking/score.h"

#include <algorithm>
#include <cmath>

namespace palvo::ranking::score {

FrequencyData FrequencyMap::get(std::string_view display_key, std::string_view reading) const {
  const FrequencyData* found = internal::find_by_display(by_display, display_key, reading);
  return found ? *found : FrequencyData{};
}

double user_score(std::int32_t count, std::int64_t last_used_ms, std::int64_t now_ms) {
  if (now_ms <= 0 || last_used_ms <= 0) return 0.0;
  const std::int64_t last = std::min(last_used_ms, now_ms);
  const std::int32_t uses = std::max<std::int32_t>(count, 0);
  // Single precision on purpose: scores must tie exactly where the stored counts tie.
  const float weight = std::min(static_cast<float>(uses) * 0.1f + 1.0f, 5.0f);
  // Ten uses give a weight of 2 and a factor of 1, which decays to about 0.37 after 30 days; from
  // 40 uses on the factor stays at 4.
  const double factor = static_cast<double>(weight) - 1.0;
  return factor * std::exp(static_cast<double>(now_ms - last) / -2'592'000'000.0);
}

double user_score(const FrequencyData& data, bool abbreviation, std::int64_t now_ms) {
  return abbreviation ? user_score(data.abbrev_count, data.abbrev_last_used_ms, now_ms)
                      : user_score(data.count, data.last_used_ms, now_ms);
}

// Tests the stored values that let user_score leave 0, so the two must change together.
bool moves_with_clock(const FrequencyData& data, bool abbreviation) {
  return abbreviation ? data.abbrev_count > 0 && data.abbrev_last_used_ms > 0 : data.count > 0 && data.last_used_ms > 0;
}

}  // namespace palvo::ranking::score
