#include "engine/lexicon/prefix_index.h"

#include <algorithm>
#include <array>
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

namespace internal {

std::vector<TpsReading> lookup_exact_tps_readings_streamed(const transducer::Transducer& fst, std::string_view key,
                                                           std::span<const std::uint32_t> positions) {
  const tps_pattern::TpsKeyPattern pattern(key, tps_pattern::PatternMode::ReadingWithId, positions);
  const std::size_t colon = key.find(':');
  const std::string space = colon == std::string_view::npos ? std::string(key) + ":" : std::string(key.substr(0, colon + 1));
  const std::optional<std::string> upper = successor(space);
  std::vector<TpsReading> found;
  auto stream = fst.search(pattern, space, upper ? std::optional<std::string_view>(*upper) : std::nullopt);
  while (auto item = stream.next()) {
    const auto entry = split_entry(item->key);
    if (!entry) continue;
    const auto [reading, id] = *entry;
    if (!unicode::is_valid_utf8(reading)) continue;
    found.push_back(TpsReading{std::string(reading), id, 0});
  }
  return found;
}

}  // namespace internal

namespace {

// The entries the pattern accepts, in key order, by following only the bytes of each slot's written forms from
// node to node instead of trying every transition of every node under the namespace (a long key that matches
// nothing cost the stream a walk along all its siblings). Nothing when the walk meets what only a damaged file
// holds or a slot whose forms differ in length: the caller then asks the stream, so the answer is always its.
class GuidedTpsWalk {
 public:
  GuidedTpsWalk(const transducer::Transducer& fst, const tps_pattern::TpsKeyPattern& pattern)
      : fst_(fst), slots_(pattern.slots()) {}

  std::optional<std::vector<TpsReading>> run() {
    const std::optional<transducer::Node> root = fst_.root();
    if (!root) return std::nullopt;
    if (!descend(*root, 0)) return std::nullopt;
    return std::move(found_);
  }

  // After a run that found nothing: the first slot no path of the index took, if the walk stopped before the end.
  std::optional<std::size_t> unmatched_slot() const {
    if (!found_.empty() || deepest_ >= slots_.size()) return std::nullopt;
    return deepest_;
  }

 private:
  // One byte down from `node`; false when the byte has no transition, nothing on damage. The stream tries a
  // node's transitions in the order the file gives: the search below answers the same only where they ascend.
  std::optional<bool> step(transducer::Node& node, std::uint8_t byte) {
    if (!fst_.inputs_ascend(node)) return std::nullopt;
    const std::uint32_t i = fst_.lower_bound(node, byte);
    if (i >= node.count) return false;
    const transducer::Transition arc = fst_.transition(node, i);
    if (arc.input != byte) return false;
    std::optional<transducer::Node> child = fst_.node(arc.target);
    if (!child) return std::nullopt;
    node = *child;
    return true;
  }

  bool descend(const transducer::Node& node, std::size_t slot) {
    deepest_ = std::max(deepest_, slot);
    if (slot == slots_.size()) return ids_below(node);
    const tps_pattern::TpsKeyPattern::Slot& forms = slots_[slot];
    // The stream meets the forms in byte order.
    std::array<std::string_view, tps_pattern::TpsKeyPattern::kMaxAlternatives> sorted{};
    for (std::uint8_t a = 0; a < forms.count; ++a) {
      const auto& alt = forms.alternatives[a];
      if (alt.length != forms.alternatives[0].length || alt.length == 0) return false;
      std::string_view form(reinterpret_cast<const char*>(alt.bytes.data()), alt.length);
      std::uint8_t at = a;
      for (; at > 0 && form < sorted[at - 1]; --at) sorted[at] = sorted[at - 1];
      sorted[at] = form;
    }
    for (std::uint8_t a = 0; a < forms.count; ++a) {
      transducer::Node at = node;
      bool reached = true;
      for (const char c : sorted[a]) {
        const std::optional<bool> stepped = step(at, static_cast<std::uint8_t>(c));
        if (!stepped) return false;
        if (!*stepped) {
          reached = false;
          break;
        }
      }
      if (!reached) continue;
      reading_.append(sorted[a]);
      if (reading_.size() + kEntryTail > transducer::kMaxKeyLength || !descend(at, slot + 1)) return false;
      reading_.resize(reading_.size() - sorted[a].size());
    }
    return true;
  }

  // The ids filed under the reading walked so far: the finals four bytes below its separator, in key order.
  bool ids_below(transducer::Node node) {
    const std::optional<bool> stepped = step(node, kEntrySeparator);
    if (!stepped) return false;
    if (!*stepped) return true;
    struct Frame {
      transducer::Node node;
      std::uint32_t next;
      std::size_t below;
    };
    std::array<Frame, 5> stack{};
    std::size_t depth = 0;
    stack[depth++] = Frame{node, 0, 0};
    std::array<std::uint8_t, 4> id_bytes{};
    const bool valid = unicode::is_valid_utf8(reading_);
    while (depth > 0) {
      Frame& frame = stack[depth - 1];
      if (frame.next >= frame.node.count) {
        --depth;
        continue;
      }
      const transducer::Transition arc = fst_.transition(frame.node, frame.next++);
      if (frame.next < frame.node.count && fst_.transition(frame.node, frame.next).input <= arc.input) return false;
      const std::size_t below = frame.below;
      std::optional<transducer::Node> child = fst_.node(arc.target);
      if (!child) return false;
      id_bytes[below] = arc.input;
      if (below + 1 == id_bytes.size()) {
        if (child->final && valid) {
          found_.push_back(TpsReading{reading_,
                                      std::uint32_t{id_bytes[0]} | std::uint32_t{id_bytes[1]} << 8 |
                                          std::uint32_t{id_bytes[2]} << 16 | std::uint32_t{id_bytes[3]} << 24,
                                      0});
        }
        continue;
      }
      stack[depth++] = Frame{*child, 0, below + 1};
    }
    return true;
  }

  const transducer::Transducer& fst_;
  const std::vector<tps_pattern::TpsKeyPattern::Slot>& slots_;
  std::string reading_;
  std::vector<TpsReading> found_;
  std::size_t deepest_ = 0;  // the furthest slot some path reached
};

}  // namespace

std::vector<TpsReading> lookup_exact_tps_readings(const transducer::Transducer& fst, std::string_view key,
                                                  std::span<const std::uint32_t> positions,
                                                  std::size_t* unmatched_prefix) {
  if (unmatched_prefix) *unmatched_prefix = 0;
  const tps_pattern::TpsKeyPattern pattern(key, tps_pattern::PatternMode::ReadingWithId, positions);
  // The stream starts at the namespace ("tps:"), which the key's first slots spell; another key goes to it.
  const std::size_t colon = key.find(':');
  std::optional<std::vector<TpsReading>> walked;
  if (colon != std::string_view::npos && key.size() < transducer::kMaxKeyLength &&
      !tps_pattern::has_final_consonant_form(key.substr(0, colon + 1))) {
    const std::vector<unicode::CharSpan> chars = unicode::char_spans(key);
    if (pattern.slots().size() == chars.size()) {
      GuidedTpsWalk walk(fst, pattern);
      walked = walk.run();
      // A slot's forms depend on its character, on whether the next one is a tone mark, and on the syllable ends:
      // a key that shares the characters up to the one after the unmatched slot, and its ends among them, has the
      // same slots up to it. Where the unmatched slot is the key's last, a following tone mark only narrows it.
      if (const auto slot = walked ? walk.unmatched_slot() : std::nullopt; slot && unmatched_prefix) {
        *unmatched_prefix = *slot + 1 < chars.size() ? chars[*slot + 1].offset + chars[*slot + 1].length : key.size();
      }
    }
  }
  std::vector<TpsReading> found =
      walked ? std::move(*walked) : internal::lookup_exact_tps_readings_streamed(fst, key, positions);
  for (TpsReading& r : found) r.mismatches = count_mismatches(key, r.reading);
  return found;
}

std::vector<TpsReading> PrefixIndex::lookup_exact_tps_readings(std::string_view key,
                                                               std::span<const std::uint32_t> positions) const {
  return find_tps_readings(key, positions).readings;
}

TpsReadingsFound PrefixIndex::find_tps_readings(std::string_view key, std::span<const std::uint32_t> positions) const {
  TpsReadingsFound found;
  if (!tps_pattern::has_final_consonant_form(key)) {
    for (const std::uint32_t id : lookup_exact(key)) found.readings.push_back(TpsReading{std::string(key), id, 0});
    return found;
  }
  found.readings = prefix_index::lookup_exact_tps_readings(fst_, key, positions, &found.unmatched_prefix);
  std::ranges::stable_sort(found.readings, {}, &TpsReading::mismatches);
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
