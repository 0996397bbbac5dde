/*
 * Builds one string from the picked segments by deciding what stands between each pair. The
 * settings are first reduced to a few separator choices; one left-to-right pass then asks at each
 * position how many segments form a dictionary word and which boundary goes before them. That pass
 * runs inside the lexicon callback only when two neighbours could form a word, and otherwise uses
 * a finder that answers 1 everywhere. The live tail is appended last, with its byte position
 * recorded for the caret.
 */
#include "engine/composing/nailed.h"

#include <optional>

#include "engine/common/unicode.h"
#include "engine/composing/commit_text.h"
#include "engine/composing/conversion.h"
#include "engine/lexicon/source_filter.h"
#include "engine/phonetics/syllable.h"

namespace palvo::composing::nailed {
namespace {

// Bounds both the scan for a run and the lookups: at most three per position, for 4, 3 and 2
// segments.
constexpr std::size_t kLongestCompound = 4;
constexpr std::string_view kMiddleDot = "\u00B7";

const std::string& text_in(const NailedSegment& segment, JoinMode mode) {
  return mode == JoinMode::Shown ? segment.shown_text : segment.reading;
}

// Counts the hyphens typed in front of the segment, so "--a" gives 2. The typed text is read
// because the shown text or reading may not carry them.
std::size_t hyphen_run(const NailedSegment& segment) {
  std::size_t h = 0;
  while (h < segment.typed_text.size() && segment.typed_text[h] == '-') ++h;
  return h;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with_hyphen(std::string_view text) { return !text.empty() && text.back() == '-'; }

// Letters only once decomposed, with marks, "-" and "·" passed over; at least one letter.
bool is_single_roman_syllable_text(std::string_view text) {
  if (text.empty() || ends_with_hyphen(text)) return false;
  bool letter = false;
  for (char32_t c : unicode::decode(unicode::nfd(text))) {
    if (c == U'-' || c == U'\u00B7' || unicode::combining_class(c) != 0) continue;
    // Tested before the ASCII check below, which would reject both characters.
    if (c == U'\u207F' || c == U'\u1D3A') {  // the nasal marker decomposes to a letter
      letter = true;
      continue;
    }
    if (!unicode::is_ascii_letter(c)) return false;
    letter = true;
  }
  return letter;
}

// The defaults are what reading mode uses, so the separator settings don't reach a learned
// reading.
struct Separators {
  bool force = false;
  bool khinsiann = false;
  // No value keeps typed hyphens and the default separators; an empty string is a real choice and
  // joins with nothing.
  std::optional<std::string> override_text;
};

Separators separators_of(JoinMode mode, const engine::AppConfig& config) {
  Separators s;
  if (mode == JoinMode::Reading) return s;
  s.force = config.output_both_scripts();
  s.khinsiann = config.khinsiann_in_hanji();
  if (!commit_text::is_tps_mode(config)) {
    if (config.syllable_separator() == engine::SYLLABLE_SEPARATOR_NONE) s.override_text = "";
    if (config.syllable_separator() == engine::SYLLABLE_SEPARATOR_SPACE) s.override_text = " ";
  }
  return s;
}

// Without typed hyphens the fallback is used. Otherwise a text that starts with "-" brings its own
// separator, and an override replaces the typed run but keeps one middle dot per pair of hyphens:
// with " " as override, "--" becomes " ·" and a single "-" becomes " ".
void push_boundary(std::string& out, const NailedSegment& next, JoinMode mode, std::string_view fallback,
                   const std::optional<std::string>& override_text) {
  const std::size_t h = hyphen_run(next);
  if (h == 0) {
    out += fallback;
    return;
  }
  const std::string& s = text_in(next, mode);
  if (starts_with(s, "-")) return;
  const bool dot = starts_with(s, kMiddleDot);
  if (override_text) {
    out += *override_text;
    if (h >= 2 && !dot) {
      for (std::size_t i = 0; i < h / 2; ++i) out += kMiddleDot;
    }
    return;
  }
  // A leading middle dot already stands for the typed hyphens, so they are not repeated.
  if (!dot) out.append(next.typed_text, 0, h);
}

// True when the caller must put the neutral-tone joiner before `next`.
bool push_inter_segment_boundary(std::string& out, std::string_view previous, const NailedSegment& next,
                                 JoinMode mode, const Separators& s) {
  if (mode == JoinMode::Reading || s.force) {
    push_boundary(out, next, mode, " ", s.override_text);
    return false;
  }
  const bool next_roman = commit_text::starts_with_romanization(next.shown_text);
  // Two romanised sides need a visible separator; the cases below have Han text on at least one
  // side, where words touch unless hyphens were typed.
  if (commit_text::ends_in_romanization(previous) && next_roman) {
    push_boundary(out, next, JoinMode::Shown, " ", s.override_text);
    return false;
  }
  const std::size_t h = hyphen_run(next);
  if (h == 0) return false;
  if (next_roman) {
    // Blanks the override between Han and romanised text, so a space setting adds no space here
    // while a typed "--" still leaves its dot.
    const std::optional<std::string> emptied = s.override_text ? std::optional<std::string>("") : std::nullopt;
    push_boundary(out, next, JoinMode::Shown, "", emptied);
    return false;
  }
  // Before Han text typed hyphens are dropped, except that two or more ask the caller for a joiner
  // when the setting is on.
  return h >= 2 && s.khinsiann;
}

// Looks up runs of single syllables that form one dictionary word; only built when two neighbours qualify.
class CompoundFinder {
 public:
  // Keeps a reference to the segments and a pointer to the view, so it must not outlive the
  // lexicon callback that supplied the view.
  CompoundFinder(const std::vector<NailedSegment>& nailed, JoinMode mode, std::uint32_t mask, const LexiconView* view)
      : nailed_(nailed), mode_(mode), mask_(mask), view_(view) {}

  std::size_t length_at(std::size_t i) const {
    if (view_ == nullptr || view_->index == nullptr || view_->reader == nullptr) return 1;
    std::size_t run = 0;
    while (i + run < nailed_.size() && run < kLongestCompound && is_compound_member(nailed_[i + run], mode_)) ++run;
    // Tries the longest run first, so a three-syllable word wins over a two-syllable word that
    // begins it.
    for (std::size_t k = run; k >= 2; --k) {
      std::string han;
      std::string reading;
      for (std::size_t j = i; j < i + k; ++j) {
        han += nailed_[j].picked_text;
        reading += nailed_[j].reading;
      }
      if (reading.empty()) continue;
      for (std::uint32_t id : view_->index->lookup_exact("hanzi:" + han)) {
        const auto record = view_->reader->record(id);
        // The syllable count must equal the number of segments, since each member stands for one
        // syllable.
        if (!record || !record->hanji || *record->hanji != han || record->syllable_count != k) continue;
        if (!lexicon::dictionary_filters::admits(record->sources, record->subcollections, mask_)) continue;
        // Words written alike can be read differently; only one whose reading agrees with the
        // picked readings joins the run.
        if (phonetics::reading_key::roman_reading_eq(record->roman, reading)) return k;
      }
    }
    return 1;
  }

 private:
  const std::vector<NailedSegment>& nailed_;
  JoinMode mode_;
  std::uint32_t mask_;
  const LexiconView* view_;
};

std::string join_with(const std::vector<NailedSegment>& nailed, JoinMode mode, const Separators& s,
                      const CompoundFinder& finder) {
  std::string out;
  const std::string member_separator = s.override_text ? *s.override_text : "-";
  std::size_t i = 0;
  while (i < nailed.size()) {
    std::size_t k = 1;
    bool joiner = false;
    // After a trailing hyphen the next segment is attached directly, with neither a boundary nor a
    // word lookup.
    if (out.empty() || !ends_with_hyphen(out)) {
      k = finder.length_at(i);
      if (i > 0) joiner = push_inter_segment_boundary(out, text_in(nailed[i - 1], mode), nailed[i], mode, s);
    }
    const std::string& text = text_in(nailed[i], mode);
    if (joiner && !out.empty() && !ends_with_hyphen(out) && !starts_with(text, "-")) out += "--";
    out += text;
    // Members after the first take typed hyphens if there are any, else the member separator:
    // "tai" and "uan" give "tai-uan" by default and "taiuan" when the override is empty.
    for (std::size_t j = i + 1; j < i + k; ++j) {
      push_boundary(out, nailed[j], mode, member_separator, s.override_text);
      out += text_in(nailed[j], mode);
    }
    i += k;
  }
  return out;
}

}  // namespace

bool is_compound_member(const NailedSegment& segment, JoinMode mode) {
  if (segment.syllable_count != 1) return false;
  // An empty reading still qualifies here; the finder skips a run only when all its readings are
  // empty.
  if (mode == JoinMode::Reading) return segment.reading.empty() || !ends_with_hyphen(segment.reading);
  return is_single_roman_syllable_text(segment.shown_text);
}

std::string nailed_join(const std::vector<NailedSegment>& nailed, JoinMode mode, const engine::AppConfig& config,
                        const LexiconAccess* lexicon) {
  const Separators s = separators_of(mode, config);
  bool needs_look_up = false;
  // One qualifying pair is enough to need the lexicon, and without one the callback is avoided
  // altogether.
  for (std::size_t i = 0; i + 1 < nailed.size() && !needs_look_up; ++i) {
    needs_look_up = is_compound_member(nailed[i], mode) && is_compound_member(nailed[i + 1], mode);
  }
  if (!needs_look_up || lexicon == nullptr) return join_with(nailed, mode, s, CompoundFinder(nailed, mode, 0, nullptr));
  const std::uint32_t mask = conversion::filter_mask_of(config);
  // Stays empty if the callback is not run, which leads to the plain join at the end.
  std::optional<std::string> joined;
  lexicon->with_lexicon([&](const LexiconView& view) {
    joined = join_with(nailed, mode, s, CompoundFinder(nailed, mode, mask, &view));
  });
  if (joined) return *joined;
  return join_with(nailed, mode, s, CompoundFinder(nailed, mode, 0, nullptr));
}

Joined join_nailed_prefix_and_tail(const std::vector<NailedSegment>& nailed, std::string_view tail,
                                   const engine::AppConfig& config, const LexiconAccess* lexicon) {
  std::string prefix = nailed_join(nailed, JoinMode::Shown, config, lexicon);
  // A hyphen on either side already separates the two. Otherwise both-scripts output takes a space
  // here, and other output only between romanised sides.
  if (!prefix.empty() && !tail.empty() && !ends_with_hyphen(prefix) && tail.front() != '-' &&
      (config.output_both_scripts() ||
       (commit_text::ends_in_romanization(prefix) && commit_text::starts_with_romanization(tail)))) {
    prefix += ' ';
  }
  Joined joined{std::move(prefix), 0};
  // Taken after the optional space, so that space counts as part of the prefix when the caret is
  // placed.
  joined.tail_offset = joined.text.size();
  joined.text += tail;
  return joined;
}

}  // namespace palvo::composing::nailed
