#include "engine/composing/syllabifier.h"

#include <algorithm>
#include <string>
#include <type_traits>

#include "engine/composing/text_utils.h"
#include "engine/phonetics/tables.h"

namespace palvo::composing::syllabifier {
namespace {

constexpr std::uint8_t kEnglish = 3;
constexpr std::size_t kRomanWindow = kRomanSyllableBytes;
constexpr std::size_t kTpsWindow = kTpsSyllableBytes;

bool has_barrier_inside(const std::vector<std::size_t>& barriers, std::size_t lo, std::size_t hi) {
  const auto it = std::upper_bound(barriers.begin(), barriers.end(), lo);
  return it != barriers.end() && *it < hi;
}

bool is_barrier(const std::vector<std::size_t>& barriers, std::size_t pos) {
  return std::binary_search(barriers.begin(), barriers.end(), pos);
}

// Whether a roman syllable may end at `end`: on a barrier, at the text's end, after a tone digit, or anywhere but
// before one.
bool may_end_roman_syllable(std::string_view text, std::size_t end, const std::vector<std::size_t>& barriers) {
  if (is_barrier(barriers, end)) return true;
  if (end == text.size()) return true;
  if (end > 0 && text::is_tone_digit(static_cast<unsigned char>(text[end - 1]))) return true;
  return !text::is_tone_digit(static_cast<unsigned char>(text[end]));
}

// The fifteen letters whose written form depends on their place in the syllable.
bool is_ambiguous_letter(char32_t c) {
  switch (c) {
    case 0x3105: case 0x3107: case 0x3109: case 0x310B: case 0x310D: case 0x310F: case 0x312B:
    case 0x3123: case 0x3125: case 0x31AC: case 0x31AD: case 0x31B4: case 0x31B5: case 0x31B7: case 0x31BB:
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

// tps_is_syllable once the inventory has said whether the text is a key as it stands.
bool tps_is_syllable_given(bool a_key, std::string_view text, std::size_t p, std::size_t e,
                           const SyllableLookup& inventory, const std::vector<std::size_t>& barriers) {
  if (a_key) return true;
  const std::string_view y = text.substr(p, e - p);
  bool ambiguous = false;
  for (std::size_t i = 0; i < y.size();) {
    std::size_t len = 0;
    if (is_ambiguous_letter(text::decode_at(y, i, &len))) ambiguous = true;
    i += len;
  }
  if (!ambiguous) return false;
  std::string key = "tps:";
  key.append(y);
  std::vector<std::uint32_t> hints;
  if (is_barrier(barriers, e)) hints.push_back(static_cast<std::uint32_t>(4 + text::prev_char_start(y, y.size())));
  return inventory.any_tps_form_cached(key, hints);
}

}  // namespace

bool tps_is_syllable(std::string_view text, std::size_t p, std::size_t e, const SyllableLookup& inventory,
                     const std::vector<std::size_t>& barriers) {
  return tps_is_syllable_given(inventory.contains_prefixed("tps:", text.substr(p, e - p)), text, p, e, inventory,
                               barriers);
}

std::string tps_search_text(std::string_view original) {
  std::string text(original);
  for (std::size_t at = text.find("\u02D9"); at != std::string::npos; at = text.find("\u02D9", at + 2)) {
    text.replace(at, 2, "\u0307");
  }
  return text;
}

std::string_view family_prefix(std::uint8_t mode) {
  switch (mode) {
    case phonetics::kModePoj:
      return "poj:";
    case phonetics::kModeTps:
      return "tps:";
    default:
      return "tl:";
  }
}

std::vector<Segment> one_syllable_segments(std::string_view text, const SyllableLookup& inventory, std::uint8_t mode,
                                           const std::vector<std::size_t>& barriers) {
  std::vector<Segment> out;
  if ((mode != 0 && mode != phonetics::kModePoj) || barriers.empty()) return out;
  const std::string_view prefix = family_prefix(mode);
  std::size_t q = 0;
  for (const std::size_t r : barriers) {
    if (q < r && r <= text.size() && text::is_char_boundary(text, q) && text::is_char_boundary(text, r) &&
        inventory.contains_prefixed(prefix, text.substr(q, r - q))) {
      out.emplace_back(q, r);
    }
    q = r;
  }
  return out;
}

StepCache::StepCache(std::string_view text, const SyllableLookup& inventory, std::uint8_t mode,
                     const std::vector<std::size_t>& barriers)
    : text_(text), inventory_(&inventory), mode_(mode), steps_(text.size() + 1), known_(text.size() + 1, false) {
  if (mode_ == phonetics::kModeTps) text_ = tps_search_text(text_);  // ˙ and the combining dot are both two bytes
  if (mode_ != kEnglish) barriers_ = barriers;
  if (mode_ != phonetics::kModeTps) segments_ = one_syllable_segments(text_, inventory, mode_, barriers_);
}

const std::vector<std::size_t>& StepCache::steps(std::size_t p) {
  if (known_[p]) return steps_[p];
  known_[p] = true;
  std::vector<std::size_t>& out = steps_[p];  // holds the ends before `resume` when taken up in part
  const std::size_t resume = resume_.empty() ? 0 : resume_[p];
  const std::string_view text = text_;
  const std::size_t last = std::min(p + (mode_ == phonetics::kModeTps ? kTpsWindow : kRomanWindow), text.size());
  // Syllables from p, all lengths in one question.
  const std::uint64_t syllables = !text::is_char_boundary(text, p)
                                      ? 0
                                      : inventory_->prefixed_lengths(family_prefix(mode_), text.substr(p, last - p));
  // A syllable the user closed with a tone digit is not cut in two (siang1 is not si + ang1): no syllable from p
  // ends before the digit when the letters up to it, with the digit, are one syllable.
  std::size_t closed_end = p;
  if (mode_ == 0 || mode_ == phonetics::kModePoj) {
    for (std::size_t e = p + 1; e <= last; ++e) {
      if (((syllables >> (e - p - 1)) & 1) != 0 && text::is_tone_digit(static_cast<unsigned char>(text[e - 1])) &&
          !has_barrier_inside(barriers_, p, e)) {
        closed_end = e;
        break;
      }
    }
  }
  for (std::size_t e = std::max(p + 1, resume); e <= last; ++e) {
    if (!text::is_char_boundary(text, e) || has_barrier_inside(barriers_, p, e) || e < closed_end) continue;
    if (mode_ == phonetics::kModeTps) {
      const bool a_key = ((syllables >> (e - p - 1)) & 1) != 0;
      if (!tps_is_syllable_given(a_key, text, p, e, *inventory_, barriers_)) continue;
      if (e < text.size() && text::is_tps_tone_mark(text::decode_at(text, e))) continue;
    } else {
      const bool splits_segment = std::any_of(segments_.begin(), segments_.end(),
                                              [&](const Segment& s) { return s.first < e && e < s.second; });
      const bool syllable = ((syllables >> (e - p - 1)) & 1) != 0;
      if (splits_segment || !syllable || !may_end_roman_syllable(text, e, barriers_)) continue;
    }
    out.push_back(e);
  }
  return out;
}

StepCache::Agreement StepCache::agreed_limit(const StepTrail& trail) const {
  if (trail.mode != mode_) return {};
  // Agreed: the bytes both texts hold alike, below the first barrier that either has and the other lacks.
  std::size_t agreed = static_cast<std::size_t>(
      std::mismatch(text_.begin(), text_.end(), trail.text.begin(), trail.text.end()).first - text_.begin());
  const auto odd = std::mismatch(barriers_.begin(), barriers_.end(), trail.barriers.begin(), trail.barriers.end());
  if (odd.first != barriers_.end()) agreed = std::min(agreed, *odd.first);
  if (odd.second != trail.barriers.end()) agreed = std::min(agreed, *odd.second);
  const bool same = text_ == trail.text && barriers_ == trail.barriers;
  const std::size_t kept = std::min(trail.known.size(), trail.steps.size());
  Agreement agreement;
  if (mode_ != phonetics::kModeTps) {
    // A roman step from p reads the window of a syllable's bytes from p, the byte after it, the barriers up to there
    // and the one-syllable segments it meets: the steps from p agree when the window and its next byte lie in what
    // the two share, and every piece between barriers that the window meets ends at a barrier they share.
    std::size_t whole = agreed > kRomanWindow ? agreed - kRomanWindow : 0;
    if (!barriers_.empty() || !trail.barriers.empty()) {
      const auto shared_barriers_end = std::lower_bound(barriers_.begin(), barriers_.end(), agreed);
      const std::size_t last = shared_barriers_end == barriers_.begin() ? 0 : *std::prev(shared_barriers_end);
      whole = std::min(whole, last > kRomanWindow - 1 ? last - (kRomanWindow - 1) : 0);
    }
    agreement.whole = std::min(same ? known_.size() : whole, kept);
    return agreement;
  }
  // A step from p reads up to a syllable's bytes, the character after its end, and the barriers up to there: the
  // steps from p agree when all of that lies in what the two share (or when they share everything).
  constexpr std::size_t kReach = kTpsWindow + 4;
  agreement.whole = std::min(same ? known_.size() : (agreed < kReach ? 0 : agreed - kReach + 1), kept);
  // A step from p to e reads the bytes between them, the character at e and the barriers up to e: one to an end
  // before a character boundary both texts share is the same in both.
  if (!same) {
    std::size_t shared = std::min(agreed, text_.size());
    while (shared > 0 && !text::is_char_boundary(text_, shared)) --shared;
    agreement.shared = std::min(shared, kept);
  }
  return agreement;
}

template <class Trail>
std::size_t StepCache::take_up_from(Trail&& trail) {
  const auto [limit, shared] = agreed_limit(trail);
  agreed_below_ = limit;
  std::size_t taken = 0;
  for (std::size_t p = 0; p < limit; ++p) {
    if (!trail.known[p] || known_[p]) continue;
    known_[p] = true;
    if constexpr (std::is_lvalue_reference_v<Trail>) {
      steps_[p] = trail.steps[p];
    } else {
      steps_[p] = std::move(trail.steps[p]);
    }
    ++taken;
  }
  // Typing at the end leaves the last positions' steps to ends in the shared text as they were: only the ends
  // from there on are tried (a step's syllable tests are most of a key's reachability).
  for (std::size_t p = limit; p < shared; ++p) {
    if (!trail.known[p] || known_[p]) continue;
    std::vector<std::size_t>& ends = steps_[p];
    ends.clear();
    for (const std::size_t e : trail.steps[p]) {
      if (e < shared) ends.push_back(e);
    }
    if (resume_.empty()) resume_.assign(known_.size(), 0);
    resume_[p] = shared;
  }
  return taken;
}

std::size_t StepCache::take_up(const StepTrail& trail) { return take_up_from(trail); }

std::size_t StepCache::take_up(StepTrail&& trail) { return take_up_from(std::move(trail)); }

void StepCache::leave(StepTrail& trail) && {
  trail.mode = mode_;
  trail.text = std::move(text_);
  trail.barriers = std::move(barriers_);
  trail.steps = std::move(steps_);
  trail.known = std::move(known_);
}

bool StepCache::may_start_run(std::size_t start) const {
  if (start >= text_.size() || !text::is_char_boundary(text_, start)) return false;
  return std::none_of(segments_.begin(), segments_.end(),
                      [&](const Segment& s) { return s.first < start && start < s.second; });
}

bool StepCache::has_endings(std::size_t start) { return may_start_run(start) && !steps(start).empty(); }

const std::vector<std::size_t>& StepCache::endings(std::size_t start, std::size_t max_syllables) {
  ends_.clear();
  if (!may_start_run(start)) return ends_;
  if (max_syllables == 1) return steps(start);  // ascending and distinct already
  // Breadth first, so each end is first reached with the fewest syllables.
  if (seen_in_.size() != text_.size() + 1 || search_ == UINT32_MAX) {
    seen_in_.assign(text_.size() + 1, 0);
    search_ = 0;
  }
  const std::uint32_t search = ++search_;
  std::vector<std::size_t>& result = ends_;
  queue_.clear();
  queue_.emplace_back(start, 0);
  for (std::size_t next = 0; next < queue_.size(); ++next) {
    const auto [p, c] = queue_[next];
    if (c >= max_syllables) continue;
    for (const std::size_t e : steps(p)) {
      if (seen_in_[e] == search) continue;
      seen_in_[e] = search;
      result.push_back(e);
      queue_.emplace_back(e, c + 1);
    }
  }
  std::sort(result.begin(), result.end());
  return result;
}

std::vector<std::size_t> valid_span_endings_lowered_with_barriers(std::string_view text, std::size_t start,
                                                                  const SyllableLookup& inventory, std::uint8_t mode,
                                                                  std::size_t max_syllables,
                                                                  const std::vector<std::size_t>& barriers) {
  if (start >= text.size() || !text::is_char_boundary(text, start)) return {};
  StepCache cache(text, inventory, mode, barriers);
  return cache.endings(start, max_syllables);
}

}  // namespace palvo::composing::syllabifier

namespace palvo::composing::syllabifier::tl {

bool is_single_syllable(std::string_view text, const SyllableLookup& inventory, std::uint8_t mode, std::size_t start,
                        std::size_t end, const std::vector<std::size_t>& barriers) {
  if (end > text.size() || end < start || !text::is_char_boundary(text, start) || !text::is_char_boundary(text, end)) {
    return false;
  }
  if (!inventory.contains_prefixed(family_prefix(mode), text.substr(start, end - start))) return false;
  return may_end_roman_syllable(text, end, barriers);
}

}  // namespace palvo::composing::syllabifier::tl
