/*
 * Remembers, in a fixed set of slots, key beginnings that matched nothing, so a later key can be
 * ruled out by comparing bytes and syllable ends alone.
 */
#include "engine/composing/unmatched_prefixes.h"

#include <algorithm>

namespace palvo::composing::continuous {

bool UnmatchedPrefixes::same_ends(std::span<const std::uint32_t> ends, const Beginning& kept) {
  std::size_t k = 0;
  for (const std::uint32_t end : ends) {
    // Ends at the kept length or later are ignored, as note() drops them too: for 5 kept bytes,
    // ends 2 and 5 count as just 2.
    if (end >= kept.bytes.size()) continue;
    if (k == kept.ends.size() || kept.ends[k] != end) return false;
    ++k;
  }
  return k == kept.ends.size();
}

bool UnmatchedPrefixes::rules_out(std::string_view key, std::span<const std::uint32_t> ends) {
  for (Beginning& kept : kept_) {
    if (kept.used == 0 || !key.starts_with(kept.bytes) || !same_ends(ends, kept)) continue;
    kept.used = ++clock_;
    return true;
  }
  return false;
}

void UnmatchedPrefixes::note(std::string_view key, std::span<const std::uint32_t> ends, std::size_t length) {
  if (length == 0 || length > key.size()) return;
  // Empty slots hold 0 and the clock hands out 1 upwards, so they fill first.
  Beginning& slot = *std::min_element(kept_.begin(), kept_.end(),
                                      [](const Beginning& a, const Beginning& b) { return a.used < b.used; });
  slot.bytes.assign(key.substr(0, length));
  slot.ends.clear();
  for (const std::uint32_t end : ends) {
    if (end < length) slot.ends.push_back(end);
  }
  slot.used = ++clock_;
}

}  // namespace palvo::composing::continuous
