/*
 * Translates between string keys and their raw values. A key indexes the generated table directly,
 * while the reverse look-up uses a binary search over a copy sorted on first use.
 */
#include "shell/strings/string_key.h"

#include <algorithm>
#include <array>
#include <utility>

#include "shell/strings/generated_tables.h"

namespace palvo::shell::strings {
namespace {

constexpr std::array<StringKey, kStringKeyCount> make_all_keys() {
  std::array<StringKey, kStringKeyCount> keys{};
  // The generated cases count up from 0 without gaps, so each index below kStringKeyCount is a
  // valid key.
  for (std::size_t i = 0; i < kStringKeyCount; ++i) keys[i] = static_cast<StringKey>(i);
  return keys;
}
constexpr std::array<StringKey, kStringKeyCount> kAllKeys = make_all_keys();

// Raw values sorted once, for the look-ups the core's answers need.
const std::array<std::pair<std::string_view, StringKey>, kStringKeyCount>& sorted_raw_values() {
  static const auto sorted = [] {
    std::array<std::pair<std::string_view, StringKey>, kStringKeyCount> pairs{};
    for (std::size_t i = 0; i < kStringKeyCount; ++i) pairs[i] = {generated::kRawValues[i], kAllKeys[i]};
    // Pairs compare by raw value first, which is the order the binary search relies on.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  }();
  return sorted;
}

}  // namespace

std::string_view rawValue(StringKey key) { return generated::kRawValues[static_cast<std::size_t>(key)]; }

std::optional<StringKey> stringKey(std::string_view raw) {
  const auto& sorted = sorted_raw_values();
  const auto found = std::lower_bound(sorted.begin(), sorted.end(), raw,
                                      [](const auto& entry, std::string_view text) { return entry.first < text; });
  // lower_bound gives the first entry not less than `raw`, which may be a different key or the
  // end, so equality is checked.
  if (found == sorted.end() || found->first != raw) return std::nullopt;
  return found->second;
}

std::span<const StringKey> allStringKeys() { return kAllKeys; }

}  // namespace palvo::shell::strings
