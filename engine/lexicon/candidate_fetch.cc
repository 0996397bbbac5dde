#include "engine/lexicon/candidate_fetch.h"

#include <algorithm>
#include <array>

#include "engine/common/unicode.h"
#include "engine/lexicon/byte_reader.h"
#include "engine/lexicon/id_tails.h"

namespace palvo::lexicon::prefix_index {

namespace internal {
bool valid_utf8(std::string_view text) { return unicode::is_valid_utf8(text); }
}  // namespace internal

std::optional<std::string> successor(std::string_view text) {
  std::string next(text);
  while (!next.empty() && static_cast<std::uint8_t>(next.back()) == kEntrySeparator) next.pop_back();
  if (next.empty()) return std::nullopt;
  next.back() = static_cast<char>(static_cast<std::uint8_t>(next.back()) + 1);
  return next;
}

EntryLenBand::State EntryLenBand::accept(State state, std::uint8_t byte) const {
  if (state.read < 0xFFFFFFFE) ++state.read;
  if (state.separator == kNoSeparator && byte == kEntrySeparator) state.separator = state.read - 1;
  return state;
}

bool EntryLenBand::matches(State state) const {
  return state.separator != kNoSeparator && state.read == std::uint64_t{state.separator} + kEntryTail &&
         in_band(std::uint64_t{state.separator} + kEntryTail);
}

bool EntryLenBand::can_continue(State state) const {
  if (state.separator == kNoSeparator) return !hi_ || std::uint64_t{state.read} + kEntryTail <= *hi_;
  const std::uint64_t length = std::uint64_t{state.separator} + kEntryTail;
  return state.read <= length && in_band(length);
}

std::vector<EntryLenBand> entry_length_bands(std::size_t key_length) {
  const std::uint64_t n = key_length;
  return {EntryLenBand(n + 4, n + 7),   EntryLenBand(n + 7, n + 9),   EntryLenBand(n + 9, n + 13),
          EntryLenBand(n + 13, n + 21), EntryLenBand(n + 21, n + 37), EntryLenBand(n + 37, std::nullopt)};
}

std::optional<std::pair<std::string_view, std::uint32_t>> split_entry(std::string_view entry) {
  if (entry.size() < kEntryTail) return std::nullopt;
  const std::size_t at = entry.size() - 4;
  std::uint32_t id = 0;
  for (std::size_t i = 0; i < 4; ++i) id |= std::uint32_t{static_cast<std::uint8_t>(entry[at + i])} << (8 * i);
  return std::pair{entry.substr(0, entry.size() - kEntryTail), id};
}

namespace internal {

std::string tps_namespace(std::string_view key) {
  const std::size_t colon = key.find(':');
  return colon == std::string_view::npos ? std::string(key) + ":" : std::string(key.substr(0, colon + 1));
}

std::vector<LookupPair> shortest_tps_pairs(std::vector<TpsFound> found, const std::vector<std::string>& readings) {
  std::stable_sort(found.begin(), found.end(), [](const TpsFound& a, const TpsFound& b) {
    return a.length != b.length ? a.length < b.length : a.mismatches < b.mismatches;
  });
  if (found.size() > kShortestFirstCap) found.resize(kShortestFirstCap);
  std::vector<LookupPair> pairs;
  pairs.reserve(found.size());
  for (const TpsFound& f : found) pairs.push_back(LookupPair{readings[f.reading], f.id});
  return pairs;
}

// The range stream over [key 0xFF, successor(key)). Only a damaged file needs it: see lookup_exact.
std::vector<std::uint32_t> lookup_exact_streamed(const transducer::Transducer& index, std::string_view key) {
  const std::optional<std::string> upper = successor(key);
  if (!upper) return {};
  std::string lower(key);
  lower.push_back(static_cast<char>(kEntrySeparator));
  std::vector<std::uint32_t> ids;
  auto stream = index.range(lower, *upper);
  while (auto item = stream.next()) {
    if (item->key.size() != key.size() + kEntryTail) continue;
    ids.push_back(split_entry(item->key)->second);
  }
  return ids;
}

}  // namespace internal

// Walks straight down the key and its separator, then reads the ids below: the keys the range stream would
// answer, in the same order, without its bookkeeping. Where a node on the way holds a second transition not
// above the one taken (only a damaged file), the stream's own walk is asked instead, so that even then the
// answer is the stream's.
std::vector<std::uint32_t> lookup_exact(const transducer::Transducer& index, std::string_view key) {
  if (key.find_first_not_of(static_cast<char>(kEntrySeparator)) == std::string_view::npos) return {};
  if (key.size() + 1 > transducer::kMaxKeyLength) return {};
  std::optional<transducer::Node> node = index.root();
  if (!node) return {};
  for (std::size_t depth = 0; depth <= key.size(); ++depth) {
    const auto byte = depth < key.size() ? static_cast<std::uint8_t>(key[depth]) : kEntrySeparator;
    const std::uint32_t i = index.lower_bound(*node, byte);
    if (i >= node->count) return {};
    const transducer::Transition arc = index.transition(*node, i);
    if (arc.input != byte) return {};
    if (i + 1 < node->count && index.transition(*node, i + 1).input <= byte) return internal::lookup_exact_streamed(index, key);
    node = index.node(arc.target);
    if (!node) return {};
  }

  // Depth-first below the separator, every node in transition order, stopping at a malformed node or an
  // overlong path as the stream does; ids are the finals exactly four bytes down.
  struct Frame {
    transducer::Node node;
    std::uint32_t next;
    std::size_t below;  // bytes read below the separator
  };
  std::vector<std::uint32_t> ids;
  std::vector<Frame> stack;
  stack.reserve(kEntryTail);
  stack.push_back(Frame{*node, 0, 0});
  std::array<std::uint8_t, 4> id_bytes{};
  const std::size_t base = key.size() + 1;
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.node.count) {
      stack.pop_back();
      continue;
    }
    const transducer::Transition arc = index.transition(frame.node, frame.next++);
    const std::size_t below = frame.below;
    std::optional<transducer::Node> child = index.node(arc.target);
    if (!child || base + below + 1 > transducer::kMaxKeyLength) break;
    if (below < id_bytes.size()) id_bytes[below] = arc.input;
    if (child->final && below + 1 == id_bytes.size()) {
      ids.push_back(std::uint32_t{id_bytes[0]} | std::uint32_t{id_bytes[1]} << 8 | std::uint32_t{id_bytes[2]} << 16 |
                    std::uint32_t{id_bytes[3]} << 24);
    }
    stack.push_back(Frame{*child, 0, below + 1});
  }
  return ids;
}

namespace internal {

// One range stream per length band, shortest band first, until a band brings the count to the cap.
constexpr std::uint64_t kDamagedBandVisits = 1 << 16;

std::vector<LookupPair> lookup_prefix_shortest_first_banded(const transducer::Transducer& index, std::string_view key) {
  if (key.empty()) return {};
  const std::optional<std::string> upper = successor(key);
  // Ids filed by reading length; bands never share a length, so the map order is the answer order.
  std::map<std::size_t, std::vector<std::uint32_t>> by_length;
  std::size_t counted = 0;
  for (const EntryLenBand& band : entry_length_bands(key.size())) {
    auto stream = index.search(band, key, upper ? std::optional<std::string_view>(*upper) : std::nullopt);
    // Only a damaged file comes here, and its transitions may loop: the last band has no length bound, so the
    // walk is bounded by the nodes it may visit instead.
    stream.set_visit_limit(kDamagedBandVisits);
    // Entries of one reading come together: its UTF-8 check is made once.
    std::string last_reading;
    bool last_valid = false;
    bool have_last = false;
    while (auto item = stream.next()) {
      const auto entry = split_entry(item->key);
      if (!entry) continue;
      const auto [reading, id] = *entry;
      if (!have_last || reading != last_reading) {
        last_reading.assign(reading);
        last_valid = internal::valid_utf8(reading);
        have_last = true;
      }
      if (!last_valid) continue;
      by_length[reading.size()].push_back(id);
      ++counted;
    }
    if (counted >= kShortestFirstCap) break;
  }
  std::vector<LookupPair> pairs;
  pairs.reserve(std::min(counted, kShortestFirstCap));
  for (const auto& [length, ids] : by_length) {
    for (const std::uint32_t id : ids) {
      if (pairs.size() == kShortestFirstCap) return pairs;
      pairs.push_back(LookupPair{std::string(key), id});
    }
  }
  return pairs;
}

}  // namespace internal

namespace {

using lexicon::internal::Utf8Check;

constexpr std::size_t kLevelReserve = 1024;

// The breadth-first walk below: readings come level by level, each level in key order, which is exactly
// the (reading length, key) order the banded streams sort into. Nothing when the file shows damage, so
// that the caller can ask the streams, whose answer on a damaged file is the one to keep.
std::optional<std::vector<LookupPair>> shortest_first_by_level(const transducer::Transducer& index,
                                                               std::string_view key) {
  // Nodes are decoded when their level comes: a level can hold thousands of readings, and the walk
  // usually stops inside the last one.
  struct Reading {
    std::uint64_t address;
    Utf8Check utf8;
  };
  Utf8Check key_utf8;
  for (const char c : key) {
    if (!key_utf8.step(static_cast<std::uint8_t>(c))) return std::vector<LookupPair>{};
  }
  // Down the key as the range stream goes: a second transition not above the one taken is damage.
  std::optional<transducer::Node> node = index.root();
  if (!node) return std::nullopt;
  for (const char c : key) {
    const auto byte = static_cast<std::uint8_t>(c);
    const std::uint32_t i = index.lower_bound(*node, byte);
    if (i >= node->count) return std::vector<LookupPair>{};
    const transducer::Transition arc = index.transition(*node, i);
    if (arc.input != byte) return std::vector<LookupPair>{};
    if (i + 1 < node->count && index.transition(*node, i + 1).input <= byte) return std::nullopt;
    node = index.node(arc.target);
    if (!node) return std::nullopt;
  }

  // Most keys fill the cap; growing by doubling would move every pair up to nine times.
  std::vector<LookupPair> pairs;
  pairs.reserve(kShortestFirstCap);
  // Every pair carries the typed key: one string to copy from.
  const std::string key_text(key);
  const auto add = [&](std::uint32_t id) {
    pairs.emplace_back(key_text, id);
    return pairs.size() < kShortestFirstCap;
  };
  IdTails tails(index, kShortestFirstCap);
  // The two levels swap roles, so their buffers are reused; most walks stop within a thousand readings or two.
  std::vector<Reading> level;
  std::vector<Reading> next;
  level.reserve(kLevelReserve);
  next.reserve(kLevelReserve);
  level.push_back(Reading{node->address, key_utf8});
  for (std::size_t depth = key.size(); !level.empty(); ++depth) {
    if (depth + kEntryTail > transducer::kMaxKeyLength) return std::nullopt;
    next.clear();
    for (const Reading& reading : level) {
      const std::optional<transducer::Node> at_reading = index.node(reading.address);
      if (!at_reading) return std::nullopt;
      int last_input = -1;
      for (std::uint32_t i = 0; i < at_reading->count; ++i) {
        const transducer::Transition arc = index.transition(*at_reading, i);
        if (arc.input <= last_input) return std::nullopt;
        last_input = arc.input;
        if (arc.input != kEntrySeparator) {
          Utf8Check utf8 = reading.utf8;
          // No reading below a byte that breaks the text can count, so its nodes need no visit.
          if (!utf8.step(arc.input)) continue;
          next.push_back(Reading{arc.target, utf8});
          continue;
        }
        const std::optional<transducer::Node> separator = index.node(arc.target);
        if (!separator) return std::nullopt;
        if (!reading.utf8.complete()) continue;
        if (!tails.each_id(*separator, add)) return std::nullopt;
        if (pairs.size() == kShortestFirstCap) return pairs;
      }
    }
    level.swap(next);
  }
  return pairs;
}

}  // namespace

std::vector<LookupPair> lookup_prefix_shortest_first(const transducer::Transducer& index, std::string_view key) {
  if (key.empty()) return {};
  // A key holding the separator byte can match no whole entry (the first 0xFF ends the reading).
  if (key.find(static_cast<char>(kEntrySeparator)) != std::string_view::npos) return {};
  if (auto pairs = shortest_first_by_level(index, key)) return std::move(*pairs);
  return internal::lookup_prefix_shortest_first_banded(index, key);
}

std::uint32_t count_mismatches(std::string_view typed, std::string_view reading) {
  std::size_t i = 0;
  std::size_t j = 0;
  std::uint32_t mismatches = 0;
  while (i < typed.size() && j < reading.size()) {
    if (unicode::next_char(typed, i) != unicode::next_char(reading, j)) ++mismatches;
  }
  return mismatches;
}

LiteralPrefix::State LiteralPrefix::accept(State s, std::uint8_t byte) const {
  if (s.dead) return s;
  if (s.read < prefix_.size() && static_cast<std::uint8_t>(prefix_[s.read]) != byte) return State{s.read, true};
  if (s.read <= prefix_.size()) ++s.read;
  return s;
}

std::vector<std::uint32_t> TransducerCandidateIndex::lookup_exact(std::string_view key) const {
  return prefix_index::lookup_exact(*index_, key);
}

std::vector<TpsReading> TransducerCandidateIndex::lookup_exact_tps_readings(
    std::string_view key, std::span<const std::uint32_t> /*positions*/) const {
  std::vector<TpsReading> readings;
  for (const std::uint32_t id : prefix_index::lookup_exact(*index_, key)) readings.push_back({std::string(key), id, 0});
  return readings;
}

TpsReadingsFound TransducerCandidateIndex::find_tps_readings(std::string_view key,
                                                             std::span<const std::uint32_t> positions) const {
  TpsReadingsFound found{lookup_exact_tps_readings(key, positions), 0};
  if (!found.readings.empty()) return found;
  std::optional<transducer::Node> node = index_->root();
  for (std::size_t depth = 0; node && depth < key.size(); ++depth) {
    // Only where the inputs ascend does a missing byte mean that no key goes on this way.
    if (!index_->inputs_ascend(*node)) return found;
    const auto byte = static_cast<std::uint8_t>(key[depth]);
    const std::uint32_t i = index_->lower_bound(*node, byte);
    if (i >= node->count || index_->transition(*node, i).input != byte) {
      std::size_t end = depth + 1;
      while (end < key.size() && (static_cast<std::uint8_t>(key[end]) & 0xC0) == 0x80) ++end;
      found.unmatched_prefix = end;
      return found;
    }
    node = index_->node(index_->transition(*node, i).target);
  }
  return found;
}

std::vector<LookupPair> TransducerCandidateIndex::lookup_prefix_shortest_first(std::string_view key) const {
  return prefix_index::lookup_prefix_shortest_first(*index_, key);
}

std::vector<LookupPair> TransducerCandidateIndex::lookup_prefix_shortest_first_tps_readings(
    std::string_view key) const {
  if (key.empty()) return {};
  return prefix_index::lookup_prefix_shortest_first_tps_readings(*index_, key, LiteralPrefix(std::string(key)));
}

}  // namespace palvo::lexicon::prefix_index
