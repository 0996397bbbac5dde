#pragma once
// The index side of the continuous candidate fetch: the look-ups the fetch asks of the prefix index, and the
// shortest-first prefix look-ups that walk the index in bands of entry length, so that a short typed key
// finds its short readings without streaming the whole namespace.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lexicon/byte_reader.h"
#include "engine/lexicon/id_tails.h"
#include "engine/lexicon/transducer.h"

namespace palvo::lexicon {

// One (key text, record id) pair of a look-up. For romanised keys the key text is the typed key; for
// phonetic-symbol keys it is the reading of the index entry found.
struct LookupPair {
  std::string key;
  std::uint32_t id = 0;
  friend bool operator==(const LookupPair&, const LookupPair&) = default;
};

struct TpsReading {
  std::string reading;
  std::uint32_t id = 0;
  std::uint32_t mismatches = 0;
  friend bool operator==(const TpsReading&, const TpsReading&) = default;
};

// The entries of a phonetic-symbol key, and when there are none, how much of the key already rules every entry out.
struct TpsReadingsFound {
  std::vector<TpsReading> readings;
  // With no readings: the length of a beginning of the key that no entry's reading begins with (final-consonant
  // forms tolerated as the look-up does), so that every key beginning with these bytes, whose syllable ends
  // among them are the same, finds nothing either. 0 when not known.
  std::size_t unmatched_prefix = 0;
};

// What the continuous look-up needs of the installed prefix index. The prefix index implements it; tests and
// tools can use TransducerCandidateIndex below.
class CandidateIndex {
 public:
  virtual ~CandidateIndex() = default;
  virtual std::vector<std::uint32_t> lookup_exact(std::string_view key) const = 0;
  // `positions`: byte offsets in the key of characters that end a syllable.
  virtual std::vector<TpsReading> lookup_exact_tps_readings(std::string_view key,
                                                            std::span<const std::uint32_t> positions) const = 0;
  // The same readings, with what the look-up learnt of the key when it found none; this one learns nothing.
  virtual TpsReadingsFound find_tps_readings(std::string_view key, std::span<const std::uint32_t> positions) const {
    return {lookup_exact_tps_readings(key, positions), 0};
  }
  // At most kShortestFirstCap pairs each, shortest readings first.
  virtual std::vector<LookupPair> lookup_prefix_shortest_first(std::string_view key) const = 0;
  virtual std::vector<LookupPair> lookup_prefix_shortest_first_tps_readings(std::string_view key) const = 0;
};

}  // namespace palvo::lexicon

namespace palvo::lexicon::prefix_index {

inline constexpr std::size_t kShortestFirstCap = 500;
inline constexpr std::uint8_t kEntrySeparator = 0xFF;
inline constexpr std::size_t kEntryTail = 5;  // separator + little-endian id

// The exclusive upper end of the keys that begin with `text`; none for an empty text or one of 0xFF bytes.
std::optional<std::string> successor(std::string_view text);

// Accepts index entries whose length (reading + 5) lies in (lo, hi]; no hi means unbounded.
class EntryLenBand {
 public:
  struct State {
    std::uint32_t read = 0;
    std::uint32_t separator = kNoSeparator;
  };
  static constexpr std::uint32_t kNoSeparator = 0xFFFFFFFF;

  EntryLenBand(std::uint64_t lo, std::optional<std::uint64_t> hi) : lo_(lo), hi_(hi) {}

  State start() const { return {}; }
  State accept(State state, std::uint8_t byte) const;
  bool matches(State state) const;
  bool can_continue(State state) const;

 private:
  bool in_band(std::uint64_t length) const { return length > lo_ && (!hi_ || length <= *hi_); }
  std::uint64_t lo_;
  std::optional<std::uint64_t> hi_;
};

// Both automata must accept.
template <transducer::Automaton A, transducer::Automaton B>
class BothAutomata {
 public:
  using State = std::pair<transducer::AutomatonState<A>, transducer::AutomatonState<B>>;
  BothAutomata(A a, B b) : a_(std::move(a)), b_(std::move(b)) {}
  State start() const { return {a_.start(), b_.start()}; }
  State accept(const State& s, std::uint8_t byte) const { return {a_.accept(s.first, byte), b_.accept(s.second, byte)}; }
  bool matches(const State& s) const { return a_.matches(s.first) && b_.matches(s.second); }
  bool can_continue(const State& s) const { return a_.can_continue(s.first) && b_.can_continue(s.second); }

 private:
  A a_;
  B b_;
};

// The length bands of a typed key of n bytes: (n + 4, n + 7], (n + 7, n + 9], (n + 9, n + 13], (n + 13, n + 21],
// (n + 21, n + 37], (n + 37, unbounded).
std::vector<EntryLenBand> entry_length_bands(std::size_t key_length);

// Splits an index entry into its reading and record id; nothing when it is shorter than the tail.
std::optional<std::pair<std::string_view, std::uint32_t>> split_entry(std::string_view entry);

std::vector<std::uint32_t> lookup_exact(const transducer::Transducer& index, std::string_view key);

// Ids under readings that begin with the key, shortest readings first, at most kShortestFirstCap.
std::vector<LookupPair> lookup_prefix_shortest_first(const transducer::Transducer& index, std::string_view key);

// Character positions at which the typed key and the reading differ, up to the end of the shorter.
std::uint32_t count_mismatches(std::string_view typed, std::string_view reading);

// The phonetic-symbol variant: entries of the "tps:" namespace that `pattern` (the key's pattern in prefix
// mode) accepts, ordered by reading length and then mismatches, at most kShortestFirstCap.
template <transducer::Automaton Pattern>
std::vector<LookupPair> lookup_prefix_shortest_first_tps_readings(const transducer::Transducer& index,
                                                                  std::string_view key, const Pattern& pattern);

// Accepts keys that begin with a literal prefix followed by at least one more byte.
class LiteralPrefix {
 public:
  struct State {
    std::uint32_t read = 0;
    bool dead = false;
  };
  explicit LiteralPrefix(std::string prefix) : prefix_(std::move(prefix)) {}
  State start() const { return {}; }
  State accept(State s, std::uint8_t byte) const;
  bool matches(State s) const { return !s.dead && s.read > prefix_.size(); }
  bool can_continue(State s) const { return !s.dead; }

 private:
  std::string prefix_;
};

// A CandidateIndex over an opened "dictionary.fst". The phonetic-symbol look-ups match the key literally:
// the pattern that also accepts the other written forms of final consonants belongs to the prefix index.
class TransducerCandidateIndex final : public CandidateIndex {
 public:
  explicit TransducerCandidateIndex(const transducer::Transducer& index) : index_(&index) {}
  std::vector<std::uint32_t> lookup_exact(std::string_view key) const override;
  std::vector<TpsReading> lookup_exact_tps_readings(std::string_view key,
                                                    std::span<const std::uint32_t> positions) const override;
  // Literal too: a key that finds nothing is ruled out up to the character where its bytes leave every key.
  TpsReadingsFound find_tps_readings(std::string_view key, std::span<const std::uint32_t> positions) const override;
  std::vector<LookupPair> lookup_prefix_shortest_first(std::string_view key) const override;
  std::vector<LookupPair> lookup_prefix_shortest_first_tps_readings(std::string_view key) const override;

 private:
  const transducer::Transducer* index_;
};

namespace internal {
bool valid_utf8(std::string_view text);
// lookup_exact as a plain range stream; lookup_exact answers the same, faster.
std::vector<std::uint32_t> lookup_exact_streamed(const transducer::Transducer& index, std::string_view key);
// lookup_prefix_shortest_first as one range stream per length band; the level walk answers the same, faster,
// and hands a damaged file to this one.
std::vector<LookupPair> lookup_prefix_shortest_first_banded(const transducer::Transducer& index,
                                                            std::string_view key);

// One entry a phonetic-symbol look-up found, before the order by reading length and mismatches; the entries
// of one reading share its text.
struct TpsFound {
  std::size_t length;
  std::uint32_t mismatches;
  std::uint32_t id;
  std::uint32_t reading;  // index into the look-up's readings
};

// The entries in (reading length, mismatches, key order), at most kShortestFirstCap, as pairs.
std::vector<LookupPair> shortest_tps_pairs(std::vector<TpsFound> found, const std::vector<std::string>& readings);

// The range every phonetic-symbol reading lies in: the key up to and including its first ":" (the key and ":"
// when it has none).
std::string tps_namespace(std::string_view key);

// The phonetic-symbol look-up as one range stream per length band, as first written; the level walk below
// answers the same, faster, and hands a damaged file to this one.
template <transducer::Automaton Pattern>
std::vector<LookupPair> lookup_prefix_shortest_first_tps_readings_banded(const transducer::Transducer& index,
                                                                         std::string_view key,
                                                                         const Pattern& pattern) {
  const std::string lower = tps_namespace(key);
  const std::optional<std::string> upper = successor(lower);
  std::vector<TpsFound> found;
  std::vector<std::string> readings;
  for (const EntryLenBand& band : entry_length_bands(key.size())) {
    auto stream = index.search(BothAutomata<Pattern, EntryLenBand>(pattern, band), lower,
                               upper ? std::optional<std::string_view>(*upper) : std::nullopt);
    std::string bad_reading;
    bool has_bad = false;
    while (auto item = stream.next()) {
      const auto entry = split_entry(item->key);
      if (!entry) continue;
      const auto [reading, id] = *entry;
      if (has_bad && reading == bad_reading) continue;
      if (!internal::valid_utf8(reading)) {
        bad_reading.assign(reading);
        has_bad = true;
        continue;
      }
      if (readings.empty() || readings.back() != reading) readings.emplace_back(reading);
      found.push_back(TpsFound{reading.size(), count_mismatches(key, reading), id,
                               static_cast<std::uint32_t>(readings.size() - 1)});
    }
    if (found.size() >= kShortestFirstCap) break;
  }
  return shortest_tps_pairs(std::move(found), readings);
}

// A level walk visits at most this many paths; a sound dictionary needs a small share of it.
inline constexpr std::size_t kTpsWalkPathCap = std::size_t{1} << 18;
// Room the walk takes at once for its steps (a quarter for each level): enough for most short keys.
inline constexpr std::size_t kTpsWalkReserve = 4096;

// The same look-up as one breadth-first walk below the namespace, the pattern run along each path: readings
// come level by level (one level per reading length), each level in key order. The bands end after the band in
// which the count reaches the cap, and the order puts length first, so finishing the level in which it does
// gives the same first entries. Nothing when the file shows damage or the walk outgrows its path cap.
template <transducer::Automaton Pattern>
std::optional<std::vector<LookupPair>> tps_readings_by_level(const transducer::Transducer& index,
                                                             std::string_view key, const Pattern& pattern) {
  using State = transducer::AutomatonState<Pattern>;
  constexpr std::uint32_t kNoParent = 0xFFFFFFFF;
  // Each path below the namespace leaves a step (its last byte and the step above it), so that the reading of
  // an entry can be read back; only the current level and the next keep a path's node and automaton states.
  // Both stay small: a large block fresh from the system on every key press costs more than the walk.
  struct Step {
    std::uint32_t parent;
    std::uint8_t byte;
  };
  struct Path {
    std::uint64_t address;
    State state;
    lexicon::internal::Utf8Check utf8;
    std::uint32_t step;
  };
  const std::string lower = tps_namespace(key);
  std::optional<transducer::Node> node = index.root();
  if (!node) return std::nullopt;
  State state = pattern.start();
  lexicon::internal::Utf8Check utf8;
  for (const char c : lower) {
    const auto byte = static_cast<std::uint8_t>(c);
    state = pattern.accept(state, byte);
    if (!utf8.step(byte) || !pattern.can_continue(state)) return std::vector<LookupPair>{};
    const std::uint32_t i = index.lower_bound(*node, byte);
    if (i >= node->count) return std::vector<LookupPair>{};
    const transducer::Transition arc = index.transition(*node, i);
    if (arc.input != byte) return std::vector<LookupPair>{};
    if (i + 1 < node->count && index.transition(*node, i + 1).input <= byte) return std::nullopt;
    node = index.node(arc.target);
    if (!node) return std::nullopt;
  }

  std::vector<Step> steps;
  std::vector<Path> level;
  std::vector<Path> next;
  steps.reserve(kTpsWalkReserve);
  level.reserve(kTpsWalkReserve / 4);
  next.reserve(kTpsWalkReserve / 4);
  level.push_back(Path{node->address, state, utf8, kNoParent});
  const auto reading_of = [&](std::uint32_t step) {
    std::string reading;
    for (; step != kNoParent; step = steps[step].parent) reading.push_back(static_cast<char>(steps[step].byte));
    reading.append(lower.rbegin(), lower.rend());
    std::reverse(reading.begin(), reading.end());
    return reading;
  };
  std::vector<TpsFound> found;
  std::vector<std::string> readings;
  IdTails tails(index, kShortestFirstCap);
  for (std::size_t depth = lower.size(); !level.empty(); ++depth) {
    if (depth + kEntryTail > transducer::kMaxKeyLength) return std::nullopt;
    next.clear();
    for (const Path& path : level) {
      const std::optional<transducer::Node> at_path = index.node(path.address);
      if (!at_path) return std::nullopt;
      int last_input = -1;
      for (std::uint32_t i = 0; i < at_path->count; ++i) {
        const transducer::Transition arc = index.transition(*at_path, i);
        if (arc.input <= last_input) return std::nullopt;
        last_input = arc.input;
        if (arc.input != kEntrySeparator) {
          lexicon::internal::Utf8Check below_utf8 = path.utf8;
          const State below = pattern.accept(path.state, arc.input);
          // No reading below a byte that breaks the text, or that the pattern refuses, can count.
          if (!below_utf8.step(arc.input) || !pattern.can_continue(below)) continue;
          if (steps.size() == kTpsWalkPathCap) return std::nullopt;
          next.push_back(Path{arc.target, below, below_utf8, static_cast<std::uint32_t>(steps.size())});
          steps.push_back(Step{path.step, arc.input});
          continue;
        }
        // Readings shorter than the typed key lie outside every band.
        if (depth < key.size() || !path.utf8.complete()) continue;
        const State after = pattern.accept(path.state, kEntrySeparator);
        if (!pattern.can_continue(after)) continue;
        const std::optional<transducer::Node> separator = index.node(arc.target);
        if (!separator) return std::nullopt;
        std::optional<std::uint32_t> reading;
        std::uint32_t mismatches = 0;
        const bool sound = tails.each_id(*separator, [&](std::uint32_t id) {
          State tail = after;
          for (unsigned b = 0; b < 4; ++b) {
            tail = pattern.accept(tail, static_cast<std::uint8_t>(id >> (8 * b)));
            if (!pattern.can_continue(tail)) return true;
          }
          if (!pattern.matches(tail)) return true;
          if (!reading) {
            reading = static_cast<std::uint32_t>(readings.size());
            readings.push_back(reading_of(path.step));
            mismatches = count_mismatches(key, readings.back());
          }
          found.push_back(TpsFound{readings[*reading].size(), mismatches, id, *reading});
          return true;
        });
        if (!sound) return std::nullopt;
      }
    }
    if (found.size() >= kShortestFirstCap) break;
    level.swap(next);
  }
  return shortest_tps_pairs(std::move(found), readings);
}

}  // namespace internal

template <transducer::Automaton Pattern>
std::vector<LookupPair> lookup_prefix_shortest_first_tps_readings(const transducer::Transducer& index,
                                                                  std::string_view key, const Pattern& pattern) {
  if (auto pairs = internal::tps_readings_by_level(index, key, pattern)) return std::move(*pairs);
  return internal::lookup_prefix_shortest_first_tps_readings_banded(index, key, pattern);
}

}  // namespace palvo::lexicon::prefix_index
