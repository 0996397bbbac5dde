#include "engine/composing/assembly.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "engine/composing/abbreviation.h"
#include "engine/composing/dedupe.h"
#include "engine/composing/keys.h"
#include "engine/composing/lattice.h"
#include "engine/composing/lead.h"
#include "engine/composing/partial_prefix.h"
#include "engine/composing/recase.h"
#include "engine/composing/shadow.h"
#include "engine/composing/text_utils.h"
#include "engine/composing/walk.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/khinsiann.h"
#include "engine/phonetics/letter_case.h"
#include "engine/phonetics/numeric_face.h"
#include "engine/phonetics/tables.h"
#include "engine/ranking/candidate.h"
#include "engine/ranking/continuous_fetch.h"
#include "engine/ranking/sort_key.h"

namespace palvo::composing::continuous::assemble {

namespace {

using lexicon::continuous::ContinuousFetchCtx;
using ranking::sort_key::CandidateSortKey;


bool valid_span(const RawCandidate& c, std::string_view buffer) {
  return c.span.first <= c.span.second && c.span.second <= buffer.size() &&
         text::is_char_boundary(buffer, c.span.first) && text::is_char_boundary(buffer, c.span.second);
}

void render_khinsiann(RawCandidate& c) {
  if (c.hanji) c.hanji = phonetics::khinsiann::render_hanji_khinsiann(*c.hanji, c.canonical_tl, true).to_string();
}

void render_khinsiann(std::vector<RawCandidate>& list) {
  for (RawCandidate& c : list) render_khinsiann(c);
}

// The keys of the candidates listed so far, made when an addition is first looked at and brought up to date for
// the next one: between the two additions the list only grows at its end.
class ListedKeys {
 public:
  const dedupe::PresentKeys& of(const std::vector<RawCandidate>& list) {
    if (!keys_) {
      keys_.emplace(list);
    } else {
      for (std::size_t i = covered_; i < list.size(); ++i) keys_->add(list[i]);
    }
    covered_ = list.size();
    return *keys_;
  }

 private:
  std::optional<dedupe::PresentKeys> keys_;
  std::size_t covered_ = 0;
};

// Adds the additions not yet in the list, best first, at most kAdditionCap of them; true when one was added.
// Only the candidates looked at are made.
bool append_new(std::vector<RawCandidate>& list, std::optional<lexicon::continuous::candidate::RankedPool> additions,
                ListedKeys& listed) {
  if (!additions || additions->empty()) return false;
  const dedupe::PresentKeys& present = listed.of(list);
  std::size_t added = 0;
  while (added < kAdditionCap) {
    auto c = additions->next();
    if (!c) break;
    if (present.holds(*c)) continue;
    list.push_back(std::move(*c));
    ++added;
  }
  return added > 0;
}

// Stable sort by candidate key; `order` receives, per sorted place, the candidate's old position.
std::vector<RawCandidate> sorted_by_key(std::vector<RawCandidate> list, std::uint32_t target_end,
                                        std::vector<std::size_t>& order) {
  // Positions are sorted, not keys; the position settles every tie, so a plain sort is stable here.
  std::vector<CandidateSortKey> keys;
  keys.reserve(list.size());
  order.resize(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    keys.push_back(CandidateSortKey::make(list[i].rank_facts(), target_end, static_cast<std::uint32_t>(i)));
    order[i] = i;
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<RawCandidate> sorted;
  sorted.reserve(list.size());
  for (const std::size_t index : order) sorted.push_back(std::move(list[index]));
  return sorted;
}

// The one-word lead moves in front of the boosted one-syllable prefix picks the key put right above it.
void lead_one_syllable_prefix_picks(std::vector<RawCandidate>& list, std::size_t k) {
  if (k == 0 || k >= list.size()) return;
  std::size_t run_start = k;
  while (run_start > 0 && list[run_start - 1].user_score > 0.0) --run_start;
  const auto is_pick = [](const RawCandidate& c) {
    return c.user_score > 0.0 && c.syllable_count == 1 && c.match_kind == ranking::sort_key::kMatchPartial;
  };
  if (std::none_of(list.begin() + static_cast<std::ptrdiff_t>(run_start), list.begin() + static_cast<std::ptrdiff_t>(k),
                   is_pick)) {
    return;
  }
  const auto rank = [&](std::size_t i) { return i == k ? 1 : (is_pick(list[i]) ? 2 : 0); };
  std::vector<std::size_t> places(k + 1 - run_start);
  std::iota(places.begin(), places.end(), run_start);
  std::stable_sort(places.begin(), places.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });
  std::vector<RawCandidate> moved;
  moved.reserve(places.size());
  for (const std::size_t p : places) moved.push_back(std::move(list[p]));
  std::move(moved.begin(), moved.end(), list.begin() + static_cast<std::ptrdiff_t>(run_start));
}

bool is_roman_break(char c) { return c == '\t' || c == ' ' || c == '-'; }

}  // namespace

std::optional<std::string> with_typed_hyphens(std::string_view roman, const std::vector<std::uint32_t>& ends,
                                              const std::vector<std::pair<std::size_t, std::size_t>>& hyphen_barriers) {
  // Pieces are the non-empty runs between breaks; gaps[i] is the text between piece i and piece i + 1.
  std::vector<std::string_view> pieces;
  std::vector<std::string_view> gaps;
  std::size_t i = 0;
  while (i < roman.size()) {
    const std::size_t gap_start = i;
    while (i < roman.size() && is_roman_break(roman[i])) ++i;
    if (!pieces.empty() && i < roman.size()) gaps.push_back(roman.substr(gap_start, i - gap_start));
    if (i >= roman.size()) break;
    const std::size_t start = i;
    while (i < roman.size() && !is_roman_break(roman[i])) ++i;
    pieces.push_back(roman.substr(start, i - start));
  }
  if (pieces.empty() || ends.size() > pieces.size()) return std::nullopt;
  // A boundary exists only between two pieces: never index past the last one.
  const std::size_t boundaries = std::min(ends.size(), pieces.size() - 1);
  std::vector<std::optional<std::size_t>> typed(boundaries);
  bool differs = false;
  for (std::size_t b = 0; b < boundaries; ++b) {
    for (const auto& [position, hyphens] : hyphen_barriers) {
      if (position != ends[b]) continue;
      typed[b] = hyphens;
      if (gaps[b] != std::string(hyphens, '-')) differs = true;
      break;
    }
  }
  if (!differs) return std::nullopt;
  std::string rebuilt(pieces[0]);
  for (std::size_t b = 0; b + 1 < pieces.size(); ++b) {
    if (b < boundaries && typed[b]) {
      rebuilt.append(*typed[b], '-');
    } else {
      rebuilt += gaps[b];
    }
    rebuilt += pieces[b + 1];
  }
  return rebuilt;
}

namespace {

constexpr std::size_t kBounded = lexicon::continuous::partial_prefix::kPartialPrefixCap;
// Past this many edges, copying the listing's lattice costs more than walking it again saves.
constexpr std::size_t kCopiedLatticeEdges = 64;

// The partial-prefix candidates of a key, with its records from the memo when one is lent.
partial_prefix::PoolFunction partial_pool(LookupMemo* memo) {
  return [memo](std::string_view key, lexicon::continuous::Span span, std::uint32_t target_end,
                const ContinuousFetchCtx& ctx) {
    namespace fetch = lexicon::continuous::partial_prefix;
    if (!memo) return fetch::partial_prefix_pool(fetch::partial_prefix_records(key, ctx), key, span, target_end, ctx);
    const auto kept = memo->ordered_partial_prefix_records(key, ctx);
    return fetch::partial_prefix_pool(std::span(kept.records), kept.plain, key, span, target_end, ctx);
  };
}

// The first kBounded of them.
partial_prefix::FetchFunction partial_fetch(LookupMemo* memo) {
  return [memo](std::string_view key, lexicon::continuous::Span span, std::uint32_t target_end,
                const ContinuousFetchCtx& ctx) { return partial_pool(memo)(key, span, target_end, ctx).take(kBounded); };
}

// The whole buffer's partial-prefix candidates, rendered as the list shows them when they are taken. `key` is
// the buffer's key without one-syllable pins.
std::optional<lexicon::continuous::candidate::RankedPool> whole_buffer_partial_pool(
    LookupMemo* memo, std::string_view buffer, const std::optional<shadow::keys::SpanKey>& key, std::uint8_t mode,
    bool khinsiann, const ContinuousFetchCtx& ctx) {
  auto pool = partial_prefix::partial_prefix_pool(buffer, key, static_cast<std::uint32_t>(buffer.size()), mode, ctx,
                                                  partial_pool(memo));
  if (pool && khinsiann) {
    pool->then([](RawCandidate& c) { render_khinsiann(c); });
  }
  return pool;
}

}  // namespace

std::vector<RawCandidate> assemble_candidates(const LexiconView& lexicon, const AssemblyInputs& in) {
  const std::string_view buffer = in.buffer;
  const auto length = static_cast<std::uint32_t>(buffer.size());

  // 1. Look-up context: without records and prefix index there is nothing to list.
  if (!lexicon.index || !lexicon.reader) return {};
  std::optional<MemoSyllables> memo;
  if (lexicon.syllables) memo.emplace(*lexicon.syllables, lexicon.memo ? &lexicon.memo->syllables : nullptr);
  const SyllableLookup* inventory = memo ? &*memo : nullptr;

  // The buffer's key without one-syllable pins, asked by several steps: made once, and kept by the memo for the
  // fetch's other listing.
  std::optional<std::optional<shadow::keys::SpanKey>> own_unpinned;
  const auto unpinned_key = [&]() -> const std::optional<shadow::keys::SpanKey>& {
    if (lexicon.memo) return lexicon.memo->whole_buffer_key(buffer, in.mode, nullptr);
    if (!own_unpinned) own_unpinned.emplace(shadow::keys::whole_buffer_span_key(buffer, in.mode, nullptr));
    return *own_unpinned;
  };

  ContinuousFetchCtx ctx;
  {
    std::optional<shadow::keys::SpanKey> own_pinned;
    const std::optional<shadow::keys::SpanKey>& whole =
        lexicon.memo ? lexicon.memo->whole_buffer_key(buffer, in.mode, inventory)
                     : (own_pinned = shadow::keys::whole_buffer_span_key(buffer, in.mode, inventory));
    if (whole) ctx.pin = whole->pin;
  }
  std::optional<std::string> custom_key;
  if (!in.custom.empty()) {
    if (const auto& whole = unpinned_key()) custom_key = whole->key;
  }
  ctx.key = custom_key;
  if (in.frequencies) ctx.frequencies = in.frequencies;
  if (in.context) ctx.context_ranks = in.context;
  ctx.custom = in.custom;
  ctx.learned = in.learned;
  ctx.index = lexicon.index;
  ctx.reader = lexicon.reader;
  ctx.now_ms = in.now_ms;
  ctx.filter_mask = in.filter_mask;
  ctx.khinsiann = in.khinsiann;
  ctx.input_mode = in.mode;
  // Symbol readings are converted syllable by syllable, which the memo's kept forms spare; romanised readings
  // mostly take plain-text shortcuts, for which a small map of this look-up's own stays warmer.
  if (lexicon.memo && in.mode == phonetics::kModeTps) ctx.lent_forms = &lexicon.memo->syllable_forms();
  if (lexicon.memo) ctx.lent_custom_readings = &lexicon.memo->custom_readings;

  std::vector<RawCandidate> list;
  ListedKeys listed;
  bool appended = false;
  lead::LeadReport lead_report;
  // The memo's keys are read where it keeps them (nothing else asks it for keys during the assembly).
  std::optional<shadow::keys::ContinuousKeys> own_keys;
  const shadow::keys::ContinuousKeys* keys = nullptr;

  // 2. Continuous keys.
  if (inventory) {
    keys = lexicon.memo ? &lexicon.memo->continuous_keys(buffer, in.mode, *inventory)
                        : &own_keys.emplace(shadow::keys::build_continuous_keys(buffer, *inventory, in.mode));
    // A buffer that starts with letters no syllable covers has no first word, but its walk may still convert the rest.
    if (keys->keys.empty() && (keys->skips.empty() || keys->skips.front().first != 0)) keys = nullptr;
  }

  if (keys) {
    // 3. Exact candidates of every span the buffer can start with.
    std::vector<RawCandidate> exact;
    const lexicon::continuous::TonePin no_pin;
    for (std::size_t i = 0; i < keys->keys.size(); ++i) {
      const auto& [span, key] = keys->keys[i];
      const std::span<const std::uint32_t> barriers =
          i < keys->key_barriers.size() ? std::span<const std::uint32_t>(keys->key_barriers[i])
                                        : std::span<const std::uint32_t>();
      const lexicon::continuous::TonePin& pin = i < keys->pins.size() ? keys->pins[i] : no_pin;
      if (lexicon.memo) {
        for (const auto& admitted : lexicon.memo->exact_records(key, barriers, in.filter_mask, pin, ctx)) {
          exact.push_back(lexicon::continuous::exact::admitted_candidate(admitted, ctx, span));
        }
      } else {
        lexicon::continuous::exact::exact_candidates_for_key(ctx, in.filter_mask, pin, key, barriers, span,
                                                             [&](RawCandidate&& c) { exact.push_back(std::move(c)); });
      }
    }
    list = lexicon::continuous::candidate::merge_custom_dedupe_sort(
        std::move(exact), ctx, length,
        custom_key ? std::optional<std::string_view>(*custom_key) : std::nullopt, ranking::sort_key::kMatchExact);

    // 4. One phonetic symbol that is not a syllable by itself (an initial).
    if (in.mode == phonetics::kModeTps && !buffer.empty() && text::char_len_at(buffer, 0) == buffer.size() &&
        text::is_bopomofo(text::decode_at(buffer, 0)) &&
        !inventory->contains_prefixed("tps:", shadow::lookup_form(buffer))) {
      auto found = partial_prefix::fetch_via_lexicon_partial_inner(buffer, unpinned_key(),
                                                                   length, phonetics::kModeTps, ctx,
                                                                   partial_fetch(lexicon.memo));
      if (!found.empty()) {
        list.insert(list.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        appended = true;
      }
    }

    // 5. Typed letter case per span; the neutral-tone join in Han forms.
    for (RawCandidate& c : list) {
      if (!valid_span(c, buffer)) continue;
      const std::uint8_t level =
          recase::raw_segment_letter_case(buffer.substr(c.span.first, c.span.second - c.span.first));
      c.roman = phonetics::case_transform::raise_case(c.roman, level, in.mode);
    }
    if (in.khinsiann) render_khinsiann(list);

    // 6-8. The walk and partial prefixes need the whole buffer in the shadow (a trailing hyphen is not).
    const bool whole_in_shadow =
        keys->text.size() < keys->offsets.size() && keys->offsets[keys->text.size()] == buffer.size();
    if (whole_in_shadow) {
      // A listing with stored rows takes up the lattice of the listing without them and leaves it as it was, for
      // the next key's listing without them, when it is small enough to copy (the word at the caret); a larger one
      // (a whole buffer listed for want of a conversion) has a lane of its own.
      const bool with_rows = ctx.frequencies && !ctx.frequencies->by_display.empty();
      const bool own_lane = with_rows && keys->edges.size() > kCopiedLatticeEdges;
      if (const auto path = walk::walk_buffer(
              *keys, *inventory, ctx, lexicon.memo ? &lexicon.memo->edges : nullptr,
              own_lane ? walk::EdgeMemo::Lane::ListingWithRows : walk::EdgeMemo::Lane::Listing,
              !with_rows || own_lane)) {
        const lead::LeadInputs lead_in{buffer,      in.mode,           ctx.frequencies, in.now_ms,
                                       in.khinsiann, in.segment_listing, lexicon.memo};
        lead_report = lead::add_lead(*path, *keys, *inventory, lead_in, list);
      }
      auto pool = whole_buffer_partial_pool(lexicon.memo, buffer, unpinned_key(), in.mode, in.khinsiann, ctx);
      appended = append_new(list, std::move(pool), listed) || appended;
    }
  } else {
    // 10. No continuous keys: the bounded partial-prefix fetch alone.
    list = partial_prefix::fetch_via_lexicon_partial_inner(buffer, unpinned_key(), length,
                                                           in.mode, ctx, partial_fetch(lexicon.memo));
    if (in.khinsiann) render_khinsiann(list);
  }

  // 11. Abbreviations.
  appended = append_new(list, abbreviation::abbreviation_pool(buffer, in.mode, ctx, lexicon.memo), listed) || appended;

  // 12. Re-rank.
  const bool one_word_lead = lead_report.added && lead_report.one_word;
  const bool multi_word_lead = lead_report.added && lead_report.multi_word;
  const bool reranked = one_word_lead || appended;
  if (reranked && !list.empty()) {
    std::vector<std::size_t> order;
    if (one_word_lead) {
      list = sorted_by_key(std::move(list), length, order);
      const auto k = static_cast<std::size_t>(std::find(order.begin(), order.end(), 0u) - order.begin());
      lead_one_syllable_prefix_picks(list, k);
    } else {
      const std::size_t head = multi_word_lead ? 1 : 0;
      std::vector<RawCandidate> tail(std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(head)),
                                     std::make_move_iterator(list.end()));
      list.resize(head);
      tail = sorted_by_key(std::move(tail), length, order);
      list.insert(list.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    }
  }

  // 13. A longer boosted prefix reading of the whole buffer may pass a multi-word lead.
  if (reranked && multi_word_lead && lead_report.swap_candidate && list.size() > 1) {
    const RawCandidate& second = list[1];
    if (second.match_kind == ranking::sort_key::kMatchPartial && second.span.second == length &&
        second.user_score > list[0].user_score && second.syllable_count != 1) {
      std::swap(list[0], list[1]);
    }
  }

  // 14. Typed hyphens shown where the user typed them.
  bool rewritten = false;
  if ((in.mode == phonetics::kModeTl || in.mode == phonetics::kModePoj) && keys && !keys->hyphen_barriers.empty()) {
    for (RawCandidate& c : list) {
      if (c.roman.find_first_of("- ") == std::string::npos) continue;
      const auto walked = phonetics::syllable::typed_syllable_walk(in.mode, keys->text, c.canonical_tl);
      if (!walked) continue;
      if (auto rebuilt = with_typed_hyphens(c.roman, walked->ends, keys->hyphen_barriers)) {
        c.roman = std::move(*rebuilt);
        rewritten = true;
      }
    }
  }

  // 15. Rendering.
  for (RawCandidate& c : list) {
    if (in.mode == phonetics::kModePoj) c.roman = recase::recase_tl_as_poj_display(c.roman);
    if (in.separator && c.roman.find('-') != std::string::npos) {
      c.roman = phonetics::separators::syllable_joiner_display(c.roman, *in.separator);
    }
    c.roman = phonetics::case_transform::apply_nasal_marker_case(std::move(c.roman), in.lowercase_nasal_marker);
  }

  // 16. Dedupe.
  if (in.mode == phonetics::kModePoj || in.separator || rewritten) {
    dedupe::retain_first_by_key(list, dedupe::DedupeKey::RenderedContinuous);
  }
  if (in.hanji_dedupe) dedupe::retain_first_by_key(list, dedupe::DedupeKey::SameCommitHanji);

  // 17. A segment listing shows the longest consumed spans first (in place order within one end: candidates
  // are large, so their places are sorted and each is moved once).
  if (in.segment_listing && list.size() > 1) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> order;  // span end, place
    order.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) order.emplace_back(list[i].span.second, static_cast<std::uint32_t>(i));
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<RawCandidate> sorted;
    sorted.reserve(list.size());
    for (const auto& [end, place] : order) sorted.push_back(std::move(list[place]));
    list = std::move(sorted);
  }
  return list;
}

}  // namespace palvo::composing::continuous::assemble
