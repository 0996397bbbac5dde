#include "engine/lexicon/prefix_index.h"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "engine/common/unicode.h"
#include "engine/lexicon/tps_key_pattern.h"

namespace palvo::lexicon::prefix_index {

std::expected<PrefixIndex, LexiconError> PrefixIndex::open(MappedFile file, std::string_view path) {
  auto fst = transducer::Transducer::open(file.bytes());
  if (!fst) {
    return std::unexpected(
        LexiconError::invalid_binary_format(fmt::format("fst load `{}`: {}", display_path(path), fst.error().text())));
  }
  return PrefixIndex(std::move(file), *fst);
}

std::vector<std::uint32_t> PrefixIndex::lookup_exact(std::string_view key) const {
  // An empty key or one of only 0xFF bytes has no successor and finds nothing.
  return prefix_index::lookup_exact(fst_, key);
}

std::vector<std::uint32_t> PrefixIndex::lookup_prefix(std::string_view prefix) const {
  if (prefix.empty()) return {};
  const std::optional<std::string> upper = successor(prefix);
  auto stream = fst_.range(prefix, upper ? std::optional<std::string_view>(*upper) : std::nullopt);
  std::vector<std::uint32_t> ids;
  while (auto item = stream.next()) {
    if (item->key.size() < prefix.size() + kEntryTail) continue;
    ids.push_back(split_entry(item->key)->second);
  }
  return ids;
}

std::vector<TpsReading> PrefixIndex::lookup_exact_tps_readings(std::string_view key,
                                                               std::span<const std::uint32_t> positions) const {
  std::vector<TpsReading> found;
  if (!tps_pattern::has_final_consonant_form(key)) {
    for (const std::uint32_t id : lookup_exact(key)) found.push_back(TpsReading{std::string(key), id, 0});
    return found;
  }
  const tps_pattern::TpsKeyPattern pattern(key, tps_pattern::PatternMode::ReadingWithId, positions);
  const std::size_t colon = key.find(':');
  const std::string space = colon == std::string_view::npos ? std::string(key) + ":" : std::string(key.substr(0, colon + 1));
  const std::optional<std::string> upper = successor(space);
  auto stream = fst_.search(pattern, space, upper ? std::optional<std::string_view>(*upper) : std::nullopt);
  while (auto item = stream.next()) {
    const auto entry = split_entry(item->key);
    if (!entry) continue;
    const auto [reading, id] = *entry;
    if (!unicode::is_valid_utf8(reading)) continue;
    found.push_back(TpsReading{std::string(reading), id, count_mismatches(key, reading)});
  }
  std::ranges::stable_sort(found, {}, &TpsReading::mismatches);
  return found;
}

std::vector<LookupPair> PrefixIndex::lookup_prefix_shortest_first(std::string_view key) const {
  return prefix_index::lookup_prefix_shortest_first(fst_, key);
}

std::vector<LookupPair> PrefixIndex::lookup_prefix_shortest_first_tps_readings(std::string_view key) const {
  if (key.empty()) return {};
  return prefix_index::lookup_prefix_shortest_first_tps_readings(
      fst_, key, tps_pattern::TpsKeyPattern(key, tps_pattern::PatternMode::Prefix));
}

}  // namespace palvo::lexicon::prefix_index
