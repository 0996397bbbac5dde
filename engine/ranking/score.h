#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/common/hash.h"

namespace palvo::ranking {

// Display key -> reading -> value; the reading "" stands for every reading without an entry of its own.
template <class V>
using ByDisplay = common::TextMap<common::TextMap<V>>;

namespace internal {
template <class V>
const V* find_by_display(const ByDisplay<V>& map, std::string_view display_key, std::string_view reading) {
  const auto outer = map.find(display_key);
  if (outer == map.end() || outer->second.empty()) return nullptr;
  if (const auto own = outer->second.find(reading); own != outer->second.end()) return &own->second;
  if (const auto any = outer->second.find(std::string_view{}); any != outer->second.end()) return &any->second;
  return nullptr;
}
}  // namespace internal

}  // namespace palvo::ranking

namespace palvo::ranking::score {

// Times are milliseconds on the request's clock; a time that is not positive means never.
struct FrequencyData {
  std::int32_t count = 0;
  std::int64_t last_used_ms = 0;
  std::int32_t abbrev_count = 0;
  std::int64_t abbrev_last_used_ms = 0;
  friend bool operator==(const FrequencyData&, const FrequencyData&) = default;
};

struct FrequencyMap {
  ByDisplay<FrequencyData> by_display;

  // All zero when nothing is stored for the key and reading (nor under the reading "").
  FrequencyData get(std::string_view display_key, std::string_view reading) const;
};

// Recency-weighted usage: (min(1 + 0.1 * count, 5) - 1) * exp(-age / 30 days). Stored data is clamped:
// a negative count counts as 0 and a last use after `now_ms` as now, so the score is never negative or
// inflated by a clock that ran ahead.
double user_score(std::int32_t count, std::int64_t last_used_ms, std::int64_t now_ms);

// The facts of one candidate: the abbreviation fields for an abbreviation match, the plain ones otherwise.
double user_score(const FrequencyData& data, bool abbreviation, std::int64_t now_ms);

// Whether the score of these facts may differ at another `now_ms`: a row never used, or used 0 times or fewer,
// scores 0 at any time.
bool moves_with_clock(const FrequencyData& data, bool abbreviation);

}  // namespace palvo::ranking::score

template <>
struct fmt::formatter<palvo::ranking::score::FrequencyData> : fmt::formatter<std::string_view> {
  auto format(const palvo::ranking::score::FrequencyData& d, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(),
                          "FrequencyData {{ count: {}, last_used_ms: {}, abbrev_count: {}, abbrev_last_used_ms: {} }}",
                          d.count, d.last_used_ms, d.abbrev_count, d.abbrev_last_used_ms);
  }
};

template <>
struct fmt::formatter<palvo::ranking::score::FrequencyMap> : fmt::formatter<std::string_view> {
  auto format(const palvo::ranking::score::FrequencyMap& map, fmt::format_context& ctx) const {
    auto out = fmt::format_to(ctx.out(), "FrequencyMap {{ by_display: {{");
    bool first_key = true;
    for (const auto& [key, readings] : map.by_display) {
      out = fmt::format_to(out, "{}\"{}\": {{", first_key ? " " : ", ", key);
      bool first = true;
      for (const auto& [reading, data] : readings) {
        out = fmt::format_to(out, "{}\"{}\": {}", first ? " " : ", ", reading, data);
        first = false;
      }
      out = fmt::format_to(out, " }}");
      first_key = false;
    }
    return fmt::format_to(out, " }} }}");
  }
};
