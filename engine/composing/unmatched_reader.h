#pragma once
// How many syllables a span with no word reads as: the walk prices such a span by them.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/composing/lattice.h"
#include "engine/composing/syllable_lookup.h"

namespace palvo::composing::continuous::walk {

// Which stretches of a walk's text are syllables, as far as a walk found out, for the next walk of the lane: a
// stretch is a syllable or not by its own bytes (and the dictionary's inventory, the memo's own).
struct KnownStretches {
  std::uint8_t family = 0xFF;
  std::string text;
  std::vector<std::int8_t> known;
};

// Reads spans as chains of syllables, the way the syllabifier reads a span copied out of the shadow on its own
// (no barriers inside it, its end a text end). Which stretches are syllables is found once per walk, or taken
// from the lane's last walk for the stretches inside the text the two share.
class UnmatchedReader {
 public:
  UnmatchedReader(const shadow::keys::ContinuousKeys& keys, const SyllableLookup& inventory, std::uint8_t family,
                  KnownStretches* kept = nullptr);

  // Hands what this walk found to the next one.
  void keep(KnownStretches& kept);

  // The fewest syllables the span reads as (at least 1, at most 255), or none when it reads as none.
  std::optional<std::uint8_t> read(std::size_t start, std::size_t end);

 private:
  static constexpr std::int8_t kUnknown = -1;
  static constexpr std::uint32_t kFound = 1u << 31;

  bool contained(std::size_t a, std::size_t b);
  // The lengths of the syllables that begin at p as bits (bit L: a syllable L bytes long), found once per walk.
  std::uint32_t syllables_from(std::size_t p);
  // Whether a syllable from p to e may be followed by another inside a span ending at `end`.
  bool continues(std::size_t e, std::size_t end) const;

  const shadow::keys::ContinuousKeys& keys_;
  const SyllableLookup& inventory_;
  std::uint8_t family_;
  std::string text_;
  std::size_t window_;
  std::vector<std::int8_t> known_;
  std::vector<std::uint32_t> syllables_from_;  // by position; kFound once found
  std::vector<bool> seen_;
  std::vector<std::size_t> depth_;
  std::deque<std::size_t> queue_;
};

}  // namespace palvo::composing::continuous::walk
