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

// What the continuous look-up needs of the installed prefix index. The prefix index implements it; tests and
// tools can use TransducerCandidateIndex below.
class CandidateIndex {
 public:
  virtual ~CandidateIndex() = default;
  virtual std::vector<std::uint32_t> lookup_exact(std::string_view key) const = 0;
  // `positions`: byte offsets in the key of characters that end a syllable.
  virtual std::vector<TpsReading> lookup_exact_tps_readings(std::string_view key,
                                                            std::span<const std::uint32_t> positions) const = 0;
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
}  // namespace internal

template <transducer::Automaton Pattern>
std::vector<LookupPair> lookup_prefix_shortest_first_tps_readings(const transducer::Transducer& index,
                                                                  std::string_view key, const Pattern& pattern) {
  struct Found {
    std::size_t length;
    std::uint32_t mismatches;
    std::uint32_t id;
    std::string reading;
  };
  const std::size_t colon = key.find(':');
  const std::string lower = colon == std::string_view::npos ? std::string(key) + ":" : std::string(key.substr(0, colon + 1));
  const std::optional<std::string> upper = successor(lower);
  std::vector<Found> found;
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
      found.push_back(Found{reading.size(), count_mismatches(key, reading), id, std::string(reading)});
    }
    if (found.size() >= kShortestFirstCap) break;
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.length != b.length ? a.length < b.length : a.mismatches < b.mismatches;
  });
  if (found.size() > kShortestFirstCap) found.resize(kShortestFirstCap);
  std::vector<LookupPair> pairs;
  pairs.reserve(found.size());
  for (auto& f : found) pairs.push_back(LookupPair{std::move(f.reading), f.id});
  return pairs;
}

}  // namespace palvo::lexicon::prefix_index
