#include "engine/ranking/context.h"

#include <algorithm>
#include <string>

namespace palvo::ranking::context {

std::uint8_t ContextRanks::rank(std::string_view display_key, std::string_view reading) const {
  const std::uint8_t* found = internal::find_by_display(by_display, display_key, reading);
  return found ? *found : kNoContextRank;
}

void ContextRanks::insert(std::string_view display_key, std::string_view reading, std::uint8_t rank) {
  auto outer = by_display.find(display_key);
  if (outer == by_display.end()) outer = by_display.emplace(std::string(display_key), decltype(outer->second){}).first;
  auto& readings = outer->second;
  if (auto inner = readings.find(reading); inner != readings.end()) {
    inner->second = std::min(inner->second, rank);
  } else {
    readings.emplace(std::string(reading), rank);
  }
}

const ContextRanks& ContextRanks::empty() {
  static const ContextRanks kEmpty;
  return kEmpty;
}

}  // namespace palvo::ranking::context
