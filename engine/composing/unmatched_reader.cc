/*
 * Finds the fewest syllables a span splits into by a breadth-first search over positions in the
 * text. The search asks for the syllable lengths at each position, which are gathered once from a
 * table of yes, no or unknown answers per stretch. That table can come from an earlier walk and
 * goes back through keep(), which must be the last call because it swaps the text and the table
 * away.
 */
#include "engine/composing/unmatched_reader.h"

#include <algorithm>
#include <bit>

#include "engine/composing/keys.h"
#include "engine/composing/syllabifier.h"
#include "engine/composing/text_utils.h"
#include "engine/phonetics/tables.h"

namespace palvo::composing::continuous::walk {

UnmatchedReader::UnmatchedReader(const shadow::keys::ContinuousKeys& keys, const SyllableLookup& inventory,
                                 std::uint8_t family, KnownStretches* kept)
    : keys_(keys),
      inventory_(inventory),
      family_(family),
      text_(family == phonetics::kModeTps ? syllabifier::tps_search_text(keys.text) : keys.text),
      window_(family == phonetics::kModeTps ? syllabifier::kTpsSyllableBytes : syllabifier::kRomanSyllableBytes) {
  // Lengths are stored as bits of a 32-bit word whose bit 31 is kFound, so every length must stay
  // below 31.
  static_assert(syllabifier::kTpsSyllableBytes < 31 && syllabifier::kRomanSyllableBytes < 31);
  syllables_from_.assign(text_.size() + 1, 0);
  const std::size_t row = window_ + 1;
  if (!kept || kept->family != family_) {
    known_.assign((text_.size() + 1) * row, kUnknown);
    return;
  }
  const std::size_t same = static_cast<std::size_t>(
      std::mismatch(kept->text.begin(), kept->text.end(), text_.begin(), text_.end()).first - kept->text.begin());
  // The row width follows from the family, checked above, so the old rows still line up after the
  // swap.
  known_.swap(kept->known);
  known_.resize((text_.size() + 1) * row, kUnknown);
  // What was found of stretches that read past the shared text is forgotten.
  for (std::size_t a = same > window_ ? same - window_ : 0; a <= text_.size(); ++a) {
    // An answer survives only while a + length is within the shared text: with 10 shared bytes and
    // a = 8, lengths up to 2 stay and 3 onwards are reset.
    for (std::size_t length = a < same ? same - a + 1 : 0; length <= window_; ++length) {
      known_[a * row + length] = kUnknown;
    }
  }
}

void UnmatchedReader::keep(KnownStretches& kept) {
  kept.family = family_;
  kept.text.swap(text_);
  kept.known.swap(known_);
}

std::optional<std::uint8_t> UnmatchedReader::read(std::size_t start, std::size_t end) {
  if (start >= end || end > text_.size()) return std::nullopt;
  const std::size_t length = end - start;
  bool ends_on_barrier = false;
  if (family_ == phonetics::kModeTl || family_ == phonetics::kModePoj) {
    const auto local = shadow::keys::span_local_barriers(keys_.barriers, start, end);
    if (std::any_of(local.begin(), local.end(), [&](std::size_t b) { return b < length; })) return std::nullopt;
    ends_on_barrier = !local.empty();
  }
  // A span that is one barrier-closed syllable is a segment: nothing may end inside it.
  if (ends_on_barrier && contained(start, end)) return 1;
  // Breadth first, one syllable a step: the first time the end is reached it is by the fewest.
  seen_.assign(length + 1, false);
  depth_.assign(length + 1, 0);
  queue_.clear();
  queue_.push_back(start);
  while (!queue_.empty()) {
    const std::size_t p = queue_.front();
    queue_.pop_front();
    // The lowest set bit is taken and then cleared, so ends come in rising order and the first one
    // past the end stops the loop. Bits 2 and 5 give p + 2, then p + 5.
    for (std::uint32_t lengths = syllables_from(p) & ~kFound; lengths != 0; lengths &= lengths - 1) {
      const std::size_t e = p + static_cast<std::size_t>(std::countr_zero(lengths));
      if (e > end) break;
      if (seen_[e - start] || !continues(e, end)) continue;
      seen_[e - start] = true;
      depth_[e - start] = depth_[p - start] + 1;
      if (e == end) return static_cast<std::uint8_t>(std::clamp<std::size_t>(depth_[e - start], 1, 255));
      queue_.push_back(e);
    }
  }
  return std::nullopt;
}

std::uint32_t UnmatchedReader::syllables_from(std::size_t p) {
  // The reference stays valid because contained() writes only to known_.
  std::uint32_t& lengths = syllables_from_[p];
  if (!(lengths & kFound)) {
    lengths = kFound;
    const std::size_t last = std::min(p + window_, text_.size());
    for (std::size_t e = p + 1; e <= last; ++e) {
      if (text::is_char_boundary(text_, e) && contained(p, e)) lengths |= 1u << (e - p);
    }
  }
  return lengths;
}

bool UnmatchedReader::contained(std::size_t a, std::size_t b) {
  std::int8_t& k = known_[a * (window_ + 1) + (b - a)];
  if (k == kUnknown) {
    static const std::vector<std::size_t> kNoBarriers;
    const std::string_view piece = std::string_view(text_).substr(a, b - a);
    k = family_ == phonetics::kModeTps ? syllabifier::tps_is_syllable(text_, a, b, inventory_, kNoBarriers)
                                       : inventory_.contains_prefixed(syllabifier::family_prefix(family_), piece);
  }
  return k != 0;
}

// Keeps a tone with its syllable: "tai5" may not be cut before the 5. The end is tested first, so
// text_[e] is read only inside the span.
bool UnmatchedReader::continues(std::size_t e, std::size_t end) const {
  if (e == end) return true;
  if (family_ == phonetics::kModeTps) return !text::is_tps_tone_mark(text::decode_at(text_, e));
  if (text::is_tone_digit(static_cast<unsigned char>(text_[e - 1]))) return true;
  return !text::is_tone_digit(static_cast<unsigned char>(text_[e]));
}

}  // namespace palvo::composing::continuous::walk
