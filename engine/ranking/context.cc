#include "engine/ranking/context.h"

#include <algorithm>
#include <string>

namespace palvo::ranking::context {

std::uint8_t ContextRanks::rank(std::string_view display_key, std::string_view reading) const {
  const std::uint8_t* found = internal::find_by_display(by_display, display_key, reading);
  return found ? *found : kNoContextRank;
}

void ContextRanks::insert(std::string_view display_key, std::string_view reading, std::uint8_t rank) {
  // Each text hashed once: a fetch fills the table afresh with a few dozen pairs.
  auto& readings = by_display.try_emplace(std::string(display_key)).first->second;
  const auto [inner, added] = readings.try_emplace(std::string(reading), rank);
  if (!added) inner->second = std::min(inner->second, rank);
}

const ContextRanks& ContextRanks::empty() {
  static const ContextRanks kEmpty;
  return kEmpty;
}

}  // namespace palvo::ranking::context
