#pragma once
// Where a run of syllables starting at a shadow position may end. A syllable is whatever the inventory holds
// under the mode's key family; the rules here say where one may stop: never across a typed barrier, never
// inside a barrier-delimited piece that is itself one syllable, never between a syllable and its tone digit,
// never inside a romanised syllable the user closed with its tone digit, and in phonetic symbols never before a
// tone mark.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/composing/syllable_lookup.h"

namespace palvo::composing::syllabifier {

using Segment = std::pair<std::size_t, std::size_t>;

// "tl:", "poj:", "tps:", and "tl:" for English.
std::string_view family_prefix(std::uint8_t mode);

// Ascending end positions without repeats; `text` is the lowered shadow, `barriers` ascending.
std::vector<std::size_t> valid_span_endings_lowered_with_barriers(std::string_view text, std::size_t start,
                                                                  const SyllableLookup& inventory, std::uint8_t mode,
                                                                  std::size_t max_syllables,
                                                                  const std::vector<std::size_t>& barriers);

// The single-syllable steps of one text, found once per position and shared by every search over the text
// (the lattice searches from each of its positions).
// What one cache found, kept for the next search over a text that begins the same (a keystroke later).
struct StepTrail {
  std::uint8_t mode = 0;
  std::string text;
  std::vector<std::size_t> barriers;
  std::vector<std::vector<std::size_t>> steps;
  std::vector<bool> known;
};

class StepCache {
 public:
  StepCache(std::string_view text, const SyllableLookup& inventory, std::uint8_t mode,
            const std::vector<std::size_t>& barriers);
  // Ascending ends of one syllable starting at `p`.
  const std::vector<std::size_t>& steps(std::size_t p);
  // Ascending ends of runs of 1 to `max_syllables` syllables starting at `start`; valid until the next call.
  const std::vector<std::size_t>& endings(std::size_t start, std::size_t max_syllables);
  // Whether `endings(start, n)` holds anything, for any n of at least 1.
  bool has_endings(std::size_t start);

  // Takes the steps the trail's cache found from positions whose steps read only what the two texts and their
  // barriers share (the same inventory is the caller's to ensure). Returns the number of positions taken.
  std::size_t take_up(const StepTrail& trail);
  // The same, moving the steps out of a trail that this cache will be left in.
  std::size_t take_up(StepTrail&& trail);
  // After a take-up: the positions below this one have the same steps in this text as in the trail's (0: none).
  std::size_t steps_agree_below() const { return agreed_below_; }
  // Leaves what this cache found in `trail`; the cache is spent.
  void leave(StepTrail& trail) &&;

 private:
  // What of the trail's steps is this text's: all the steps from positions below `whole`, and from the positions
  // up to `shared` those that end before it (a character boundary; both 0 for none).
  struct Agreement {
    std::size_t whole = 0;
    std::size_t shared = 0;
  };
  Agreement agreed_limit(const StepTrail& trail) const;
  // Whether a run may start at `start`: a character boundary inside the text, not inside a one-syllable segment.
  bool may_start_run(std::size_t start) const;
  // Copies the steps from a trail given as an lvalue, moves them from one given as an rvalue.
  template <class Trail>
  std::size_t take_up_from(Trail&& trail);

  std::string text_;
  const SyllableLookup* inventory_;
  std::uint8_t mode_;
  std::vector<std::size_t> barriers_;
  std::vector<Segment> segments_;
  std::vector<std::vector<std::size_t>> steps_;
  std::vector<bool> known_;
  // By position, for steps taken up in part: the end from which they are still to be tried (empty: none such).
  std::vector<std::size_t> resume_;
  std::size_t agreed_below_ = 0;
  // Scratch of `endings`, kept across calls: the lattice asks from every position it reaches.
  std::vector<std::uint32_t> seen_in_;  // the search that last reached each position
  std::uint32_t search_ = 0;
  std::vector<std::pair<std::size_t, std::size_t>> queue_;  // (position, syllables to it)
  std::vector<std::size_t> ends_;                           // the answer of the last call
};

// The phonetic-symbol syllable test of text[p, e) (˙ already written as the combining dot), with the
// final-consonant forms tried when the literal syllable is unknown.
bool tps_is_syllable(std::string_view text, std::size_t p, std::size_t e, const SyllableLookup& inventory,
                     const std::vector<std::size_t>& barriers);
// The text the phonetic-symbol search runs on: every ˙ written as the combining dot (same length).
std::string tps_search_text(std::string_view text);

inline constexpr std::size_t kRomanSyllableBytes = 10;
inline constexpr std::size_t kTpsSyllableBytes = 24;

std::vector<Segment> one_syllable_segments(std::string_view text, const SyllableLookup& inventory, std::uint8_t mode,
                                           const std::vector<std::size_t>& barriers);

}  // namespace palvo::composing::syllabifier

namespace palvo::composing::syllabifier::tl {

bool is_single_syllable(std::string_view text, const SyllableLookup& inventory, std::uint8_t mode, std::size_t start,
                        std::size_t end, const std::vector<std::size_t>& barriers);

}  // namespace palvo::composing::syllabifier::tl
