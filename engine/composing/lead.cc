/*
 * Turns the walk's path into one candidate for the whole buffer and puts it at the front of the
 * list. The path gives one romanised piece per word, or greedy syllables when no word matched, and
 * the joined pieces give the canonical reading and the text shown. Text and reading together look
 * up the user's boost. The result is then merged with the list before duplicates are dropped, so
 * the merge can still take a duplicate's record data.
 */
#include "engine/composing/lead.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/composing/keys.h"
#include "engine/composing/lexicon_access.h"
#include "engine/composing/recase.h"
#include "engine/composing/shadow.h"
#include "engine/composing/text_utils.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/khinsiann.h"
#include "engine/phonetics/letter_case.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tables.h"
#include "engine/ranking/sort_key.h"

namespace palvo::composing::continuous::lead {

namespace {

// A plain cast would wrap, turning 256 into 0; here 256 and above become 255.
std::uint8_t saturate(std::size_t n) { return static_cast<std::uint8_t>(std::min<std::size_t>(n, 255)); }

// A buffer span reached through the offset map, when it is a valid span of the buffer.
std::optional<std::pair<std::size_t, std::size_t>> buffer_span(const shadow::OffsetMap& offsets, std::string_view buffer,
                                                               std::size_t start, std::size_t end) {
  // Both ends are looked up as positions, so an end equal to the map's size is refused as well.
  if (start >= offsets.size() || end >= offsets.size()) return std::nullopt;
  const std::size_t a = offsets[start];
  const std::size_t b = offsets[end];
  // Callers compute second minus first as an unsigned length, so a reversed pair must not get
  // through, and a cut inside a multi-byte character would give broken text.
  if (a > b || b > buffer.size() || !text::is_char_boundary(buffer, a) || !text::is_char_boundary(buffer, b)) {
    return std::nullopt;
  }
  return std::pair{a, b};
}

// Two absent forms count as equal, so a romanised lead can match a romanised candidate.
bool same_hanji(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

}  // namespace

// A count of 10 gives a factor of 2 and a boost of 1.0 right after use, about 0.37 after 30 days.
// The factor stops at 5 from a count of 40, so the boost stays at or below 4; a negative count
// gives 0.
double lead_user_boost(std::int32_t count, std::int64_t last_used_ms, std::int64_t now_ms) {
  if (last_used_ms <= 0 || last_used_ms > now_ms) return 0.0;
  const float factor = count < 0 ? 1.0f : std::min(5.0f, 1.0f + 0.1f * static_cast<float>(count));
  const double age = static_cast<double>(now_ms - last_used_ms);
  return (static_cast<double>(factor) - 1.0) * std::exp(age / -2592000000.0);
}

// The list is first changed in step 7, so an earlier return leaves it as it was and the report all
// false.
LeadReport add_lead(const walk::WalkResult& path, const shadow::keys::ContinuousKeys& keys,
                    const SyllableLookup& inventory, const LeadInputs& in, std::vector<RawCandidate>& list) {
  LeadReport report;
  // Spans and choices are read below with the same index, so the shorter of the two sets the
  // number of words.
  const std::size_t words = std::min(path.spans.size(), path.choices.size());
  if (words == 0) return report;
  const auto buffer_length = static_cast<std::uint32_t>(in.buffer.size());

  // 1. Romanisation pieces.
  const bool any_word = std::any_of(path.choices.begin(), path.choices.begin() + static_cast<std::ptrdiff_t>(words),
                                    [](const walk::EdgeChoice& c) { return c.has_word; });
  std::vector<std::string> pieces;
  std::uint8_t syllables = 0;
  if (!any_word) {
    const std::vector<std::size_t> barriers =
        (in.mode == phonetics::kModeTl || in.mode == phonetics::kModePoj) ? shadow::keys::span_local_barriers(keys.barriers, 0, keys.text.size())
                                            : std::vector<std::size_t>{};
    const auto greedy = shadow::keys::greedy_longest_syllabification(keys.text, in.mode, barriers, inventory);
    // Without full cover by single syllables there is no reading to offer. In TL and POJ a lone
    // syllable gives no lead either.
    if (!greedy || greedy->empty()) return report;
    if (greedy->size() == 1 && (in.mode == phonetics::kModeTl || in.mode == phonetics::kModePoj)) return report;
    for (const auto& [a, b] : *greedy) {
      if (a > b || b > keys.text.size()) continue;
      pieces.push_back(shadow::strip_tones_for_mode(std::string_view(keys.text).substr(a, b - a), in.mode));
    }
    if (pieces.empty()) return report;
    syllables = saturate(greedy->size());
  } else {
    std::size_t count = 0;
    for (std::size_t i = 0; i < words; ++i) {
      const walk::EdgeChoice& choice = path.choices[i];
      std::string piece = choice.roman;
      // The matched reading takes its letter case from the bytes typed for that word. When the
      // span does not map back to the buffer, the reading keeps the case it came with.
      if (const auto span = buffer_span(keys.offsets, in.buffer, path.spans[i].first, path.spans[i].second)) {
        const std::uint8_t level =
            recase::raw_segment_letter_case(in.buffer.substr(span->first, span->second - span->first));
        piece = phonetics::case_transform::raise_case(piece, level, in.mode);
      }
      pieces.push_back(std::move(piece));
      count += choice.syllable_count;
    }
    syllables = saturate(count);
  }

  // 2. The words' readings joined by single spaces.
  std::string roman;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) roman += ' ';
    roman += pieces[i];
  }

  // 3. Han form: when at least one word has one. A span no word matched stays romanised on its own, as typed
  // (tone marks from typed digits), rather than turning the whole phrase back into romanisation.
  std::optional<std::string> hanji;
  // The Han form stays unset when no word has one, and the display then falls back to the
  // canonical reading.
  if (any_word) {
    bool some_hanji = false;
    for (std::size_t i = 0; i < words; ++i) some_hanji = some_hanji || path.choices[i].hanji.has_value();
    if (some_hanji) {
      std::string joined;
      for (std::size_t i = 0; i < words; ++i) {
        const walk::EdgeChoice& choice = path.choices[i];
        const auto [start, end] = path.spans[i];
        std::string fallback = pieces[i];
        if (!choice.has_word && (in.mode == phonetics::kModeTl || in.mode == phonetics::kModePoj)) {
          if (const auto span = buffer_span(keys.offsets, in.buffer, start, end)) {
            fallback = phonetics::display_rewrite::canonical_tl_form(
                in.buffer.substr(span->first, span->second - span->first), in.mode);
          }
        }
        const std::string shown = walk::segment_text(in.mode, in.buffer, keys.offsets, start, end, choice, fallback);
        if (!in.khinsiann) {
          joined += shown;
          continue;
        }
        // A pair of (5, 2) joins a word starting at shadow position 5 to the one before it, while
        // (5, 1) does not. The first word has nothing before it to join.
        const bool join = i > 0 && std::any_of(keys.hyphen_barriers.begin(), keys.hyphen_barriers.end(),
                                               [&](const auto& b) { return b.first == start && b.second >= 2; });
        if (choice.hanji) {
          const auto rendered = phonetics::khinsiann::render_hanji_khinsiann(*choice.hanji, choice.canonical_tl, true);
          phonetics::khinsiann::push_hanji_with_interword_khinsiann(joined, rendered.view(), join);
        } else {
          phonetics::khinsiann::push_hanji_with_interword_khinsiann(joined, shown, join);
        }
      }
      hanji = std::move(joined);
    }
  }

  // 4. Reading and display.
  std::string canonical = in.memo ? in.memo->lead_canonical(roman, in.mode)
                                  : phonetics::display_rewrite::canonical_tl_form(roman, in.mode);
  // Copied rather than moved, because the Han form is still needed for the candidate and for the
  // comparisons in steps 7 and 8.
  std::string display = hanji ? *hanji : canonical;

  // 5. User boost.
  double boost = 0.0;
  // The boost is looked up by the learning key of the shown text together with the canonical
  // reading, so both must be final by now.
  if (in.frequencies) {
    const auto data = in.frequencies->get(phonetics::khinsiann::learning_hanji_key(display).view(), canonical);
    boost = lead_user_boost(data.count, data.last_used_ms, in.now_ms);
  }

  // 6. A segment listing keeps only a one-word path.
  if (words != 1 && in.segment_listing) return report;
  const bool any_custom = std::any_of(path.choices.begin(), path.choices.begin() + static_cast<std::ptrdiff_t>(words),
                                      [](const walk::EdgeChoice& c) { return c.is_custom; });
  // The record fields start out as those of a candidate with no lexicon record; an identical twin
  // may replace them in step 7.
  RawCandidate made;
  made.text = std::move(display);
  made.roman = std::move(roman);
  made.canonical_tl = std::move(canonical);
  made.hanji = std::move(hanji);
  made.span = {0, buffer_length};
  made.user_score = boost;
  made.record_id = 0;
  made.weighted_frequency = 0.0f;
  made.frequency = 0;
  made.cost = 0xFFFF;
  made.sources = 0;
  made.is_custom = any_custom;
  made.syllable_count = syllables;
  made.context_rank = ranking::context::kNoContextRank;
  made.match_kind = ranking::sort_key::kMatchExact;

  // 7. Merge with an exact whole-buffer candidate that says the same thing.
  bool same_reading_found = false;
  if (!list.empty()) {
    const auto whole_exact = [&](const RawCandidate& c) {
      return c.match_kind == ranking::sort_key::kMatchExact && c.span.first == 0 && c.span.second == buffer_length &&
             same_hanji(c.hanji, made.hanji);
    };
    std::optional<std::size_t> identical;
    std::optional<std::size_t> same_reading;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!whole_exact(list[i])) continue;
      // Identical means the same romanisation byte for byte, while the looser test below compares
      // readings. The first match of each kind is kept.
      if (!identical && list[i].roman == made.roman) identical = i;
      if (!same_reading && phonetics::reading_key::roman_reading_eq(list[i].roman, made.roman)) same_reading = i;
      if (identical && same_reading) break;
    }
    same_reading_found = same_reading.has_value();
    // The lead keeps its own text and reading but takes the twin's record data, the higher user
    // score and the lower context rank. Step 8 then removes the twin, which has the same Han form,
    // span and romanisation.
    if (identical && !any_custom) {
      const RawCandidate& twin = list[*identical];
      made.record_id = twin.record_id;
      made.weighted_frequency = twin.weighted_frequency;
      made.frequency = twin.frequency;
      made.cost = twin.cost;
      made.sources = twin.sources;
      made.syllable_count = twin.syllable_count;
      made.user_score = std::max(made.user_score, twin.user_score);
      made.context_rank = std::min<std::uint8_t>(twin.context_rank, ranking::context::kNoContextRank);
    } else if (!identical && same_reading && !any_custom) {
      // The listed candidate becomes the lead as a whole, and the boost worked out above goes with
      // the lead it replaces. Its emptied place must be erased before step 8 reads the list.
      made = std::move(list[*same_reading]);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(*same_reading));
    }
  }

  // 8. Drop what the lead makes redundant; the lead goes first.
  std::erase_if(list, [&](const RawCandidate& c) {
    // The match kind is not looked at, so a candidate that is not exact goes too when it says the
    // same over the whole buffer.
    return same_hanji(c.hanji, made.hanji) && c.span == made.span &&
           (c.canonical_tl == made.canonical_tl || c.roman == made.roman);
  });
  list.insert(list.begin(), std::move(made));

  // 9. Reports.
  report.added = true;
  report.one_word = words == 1;
  report.multi_word = words > 1;
  // Uses what step 7 found before the list changed: a two-word path with no exact whole-buffer
  // candidate of the same Han form and reading gives true.
  report.swap_candidate = report.multi_word && !same_reading_found;
  return report;
}

}  // namespace palvo::composing::continuous::lead
