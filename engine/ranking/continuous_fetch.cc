#include "engine/ranking/continuous_fetch.h"

#include <limits>
#include <unordered_set>
#include <utility>

#include "engine/lexicon/candidate_fetch.h"
#include "engine/ranking/candidate.h"
#include "engine/ranking/ranked_pool.h"
#include "engine/ranking/reach.h"
#include "engine/ranking/reading_forms.h"

namespace palvo::lexicon::continuous {

namespace exact {

namespace {

std::optional<AdmittedRecord> admitted_record(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask,
                                              const TonePin& pin, std::string_view key, std::uint32_t id) {
  if (!ctx.reader) return std::nullopt;
  auto record = ctx.reader->record(id);
  if (!record) return std::nullopt;
  const RecordFilter filter{filter_mask};
  if (!filter.admits(*record)) return std::nullopt;
  if (!toneless_match::matches_continuous_toneless_key(key, record->roman, ctx.forms())) return std::nullopt;
  if (!pin.admits(key, record->roman, ctx.forms())) return std::nullopt;
  const std::uint16_t sources = filter.effective_sources(*record);
  return AdmittedRecord{std::move(*record), sources};
}

}  // namespace

RawCandidate admitted_candidate(AdmittedRecord admitted, const ContinuousFetchCtx& ctx, Span span) {
  return candidate::record_to_candidate(std::move(admitted.record), admitted.sources, span.first, span.second,
                                        *ctx.frequencies, ctx.now_ms, *ctx.context_ranks,
                                        ranking::sort_key::kMatchExact);
}

std::optional<RawCandidate> exact_candidate_for_record(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask,
                                                       const TonePin& pin, std::string_view key, std::uint32_t id,
                                                       Span span) {
  auto admitted = admitted_record(ctx, filter_mask, pin, key, id);
  if (!admitted) return std::nullopt;
  return admitted_candidate(std::move(*admitted), ctx, span);
}

void exact_records_for_key(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask, const TonePin& pin,
                           std::string_view key, std::span<const std::uint32_t> key_barriers,
                           const std::function<void(AdmittedRecord&&)>& collect, std::size_t* unmatched_prefix) {
  if (unmatched_prefix) *unmatched_prefix = 0;
  if (!ctx.index || !ctx.reader) return;
  if (key.size() > 3 && key.starts_with("tps:")) {
    const TpsReadingsFound found = ctx.index->find_tps_readings(key, key_barriers);
    for (const TpsReading& reading : found.readings) {
      if (auto a = admitted_record(ctx, filter_mask, pin, reading.reading, reading.id)) collect(std::move(*a));
    }
    if (unmatched_prefix) *unmatched_prefix = found.unmatched_prefix;
    return;
  }
  for (const std::uint32_t id : ctx.index->lookup_exact(key)) {
    if (auto a = admitted_record(ctx, filter_mask, pin, key, id)) collect(std::move(*a));
  }
}

void exact_candidates_for_key(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask, const TonePin& pin,
                              std::string_view key, std::span<const std::uint32_t> key_barriers, Span span,
                              const Collector& collect) {
  exact_records_for_key(ctx, filter_mask, pin, key, key_barriers,
                        [&](AdmittedRecord&& a) { collect(admitted_candidate(std::move(a), ctx, span)); });
}

void homophone_words_for_key(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask, const TonePin& pin,
                             std::string_view key, std::span<const std::uint32_t> key_barriers, Span span,
                             std::vector<std::string>& words) {
  exact_candidates_for_key(ctx, filter_mask, pin, key, key_barriers, span,
                           [&](RawCandidate&& c) { words.push_back(std::move(c.text)); });
}

void best_candidate_for_key_with_barriers(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask,
                                          const TonePin& pin, std::string_view key,
                                          std::span<const std::uint32_t> key_barriers, Span span,
                                          std::vector<RawCandidate>& candidates, std::uint16_t& least_cost) {
  exact_candidates_for_key(ctx, filter_mask, pin, key, key_barriers, span, [&](RawCandidate&& c) {
    if (c.cost < least_cost) least_cost = c.cost;
    candidates.push_back(std::move(c));
  });
}

void fetch_candidates_for_keys_with_barriers(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask,
                                             const TonePin& pin, std::string_view key,
                                             std::span<const std::uint32_t> key_barriers, Span span,
                                             std::vector<RawCandidate>& candidates) {
  exact_candidates_for_key(ctx, filter_mask, pin, key, key_barriers, span,
                           [&](RawCandidate&& c) { candidates.push_back(std::move(c)); });
}

}  // namespace exact

namespace partial_prefix {
namespace {

// The face of a toneless typed key must begin with the body; a toned key leaves the tones to the pin.
// `face` is scratch space kept across records.
bool passes_toneless_prefix(std::string_view k, std::string_view roman, forms::SyllableForms& syllable_forms,
                            std::string& face) {
  if (k.starts_with("poj:")) {
    const std::string_view body = k.substr(4);
    if (forms::has_ascii_digit(body)) return true;
    syllable_forms.poj_toneless_face(roman, face);
    return toneless_match::starts_with_face_or_nasal_oo_alias(face, body);
  }
  if (k.starts_with("tps:")) {
    const std::string_view body = k.substr(4);
    if (forms::has_tps_tone_mark(body)) return true;
    syllable_forms.tps_notone_text(roman, face);
    if (face.starts_with(body)) return true;
    const auto variant = forms::tps_notone_or_variant(face);
    return variant && variant->starts_with(body);
  }
  if (k.starts_with("tl:")) {
    const std::string_view body = k.substr(3);
    if (forms::has_ascii_digit(body)) return true;
    syllable_forms.tl_toneless_face(roman, face);
    return toneless_match::starts_with_face_or_nasal_oo_alias(face, body);
  }
  return true;
}

// Faces kept from one reading to the next.
struct FitScratch {
  std::string face;
  forms::Face reach;
};

// Whether a record's reading fits a pair's key: the body reaches into its last syllable, the toneless face
// begins with the body, the pin agrees. The reach test goes first: it is cheap and refuses most readings a
// short key meets, those of several syllables.
bool fits_partial_key(std::string_view pair_key, std::string_view roman, std::optional<std::string_view> name_space,
                      std::size_t typed_body, const ContinuousFetchCtx& ctx, FitScratch& scratch) {
  // Every face has at most one syllable end per piece of the reading (POJ: when no tab hides in a piece), so
  // a reading of one piece cannot fail the reach test.
  const bool one_piece =
      name_space &&
      (*name_space == "tl:" || *name_space == "tps:" ||
       (*name_space == "poj:" && roman.find('\t') == std::string_view::npos)) &&
      forms::piece_count(roman) < 2;
  if (name_space && !one_piece && pair_key.starts_with(*name_space)) {
    // Only the last syllable may be unfinished: the body must reach into it.
    if (reach::SyllableReach::stops_before_last_syllable(*name_space, pair_key.substr(name_space->size()), roman,
                                                         typed_body, ctx.forms(), scratch.reach)) {
      return false;
    }
  }
  return passes_toneless_prefix(pair_key, roman, ctx.forms(), scratch.face) &&
         ctx.pin.admits(pair_key, roman, ctx.forms());
}

// A set of record ids below a bound (ids are dense, 1 to the record count). A flag per record is the cheapest set
// for a key that reaches much of the dictionary; a key that reaches a few records keeps them by id rather than
// clearing a flag for every record.
class RecordFlags {
 public:
  RecordFlags(std::size_t ids, std::size_t asked) : ids_(ids), dense_(asked * 16 >= ids) {
    if (dense_) {
      flags_.assign(ids, false);
    } else {
      sparse_.reserve(asked);
    }
  }
  bool has(std::uint32_t id) const {
    if (id >= ids_) return false;
    return dense_ ? flags_[id] : sparse_.contains(id);
  }
  void set(std::uint32_t id) {
    if (id >= ids_) return;
    if (dense_) {
      flags_[id] = true;
    } else {
      sparse_.insert(id);
    }
  }

 private:
  std::size_t ids_;
  bool dense_;
  std::vector<bool> flags_;
  std::unordered_set<std::uint32_t> sparse_;
};

}  // namespace

std::vector<AdmittedRecord> partial_prefix_records(std::string_view key, const ContinuousFetchCtx& ctx) {
  // An empty buffer has nothing to complete; answering every learned phrase would only be noise.
  std::vector<AdmittedRecord> admitted;
  if (key.empty() || !ctx.index || !ctx.reader) return admitted;
  const std::vector<LookupPair> pairs = key.size() >= 4 && key.starts_with("tps:")
                                            ? ctx.index->lookup_prefix_shortest_first_tps_readings(key)
                                            : ctx.index->lookup_prefix_shortest_first(key);
  const std::size_t colon = key.find(':');
  const std::optional<std::string_view> name_space =
      colon == std::string_view::npos ? std::nullopt : std::optional(key.substr(0, colon + 1));
  const std::size_t typed_body = colon == std::string_view::npos ? 0 : key.size() - colon - 1;
  const RecordFilter filter{ctx.filter_mask};
  FitScratch scratch;
  // A record often stands under two keys (toned and toneless). Once it was admitted, another pair of it adds only
  // an exact copy, which the de-duplication drops; once it was refused by the record alone, or under the typed key
  // text (every romanised pair has it), it is refused again. Records are tested in place: a short key refuses
  // most of what it reaches.
  RecordFlags settled(ctx.reader->record_count() + std::size_t{1}, pairs.size());
  RecordFlags refused_for_key(ctx.reader->record_count() + std::size_t{1}, pairs.size());
  // Room for all at once: growing a list of records moves every record made so far.
  admitted.reserve(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    ctx.reader->prefetch_ahead(i, pairs.size(), [&](std::size_t k) { return pairs[k].id; });
    const LookupPair& pair = pairs[i];
    const bool typed_key = pair.key == key;
    if (settled.has(pair.id) || (typed_key && refused_for_key.has(pair.id))) continue;
    const auto record = ctx.reader->record_view(pair.id);
    if (!record || !filter.admits(*record)) {
      settled.set(pair.id);
      continue;
    }
    if (!fits_partial_key(pair.key, record->roman, name_space, typed_body, ctx, scratch)) {
      if (typed_key) refused_for_key.set(pair.id);
      continue;
    }
    settled.set(pair.id);
    admitted.push_back(AdmittedRecord{record->to_record(), filter.effective_sources(*record)});
  }
  return admitted;
}

candidate::RankedPool partial_prefix_pool(std::span<const AdmittedRecord> records, std::string_view key, Span span,
                                          std::uint32_t target_end, const ContinuousFetchCtx& ctx) {
  return candidate::RankedPool(records,
                               candidate::user_entries_for_key(ctx, target_end, key, ranking::sort_key::kMatchPartial),
                               span, ranking::sort_key::kMatchPartial, target_end, ctx);
}

candidate::RankedPool partial_prefix_pool(std::vector<AdmittedRecord> records, std::string_view key, Span span,
                                          std::uint32_t target_end, const ContinuousFetchCtx& ctx) {
  return candidate::RankedPool(std::move(records),
                               candidate::user_entries_for_key(ctx, target_end, key, ranking::sort_key::kMatchPartial),
                               span, ranking::sort_key::kMatchPartial, target_end, ctx);
}

candidate::RankedPool partial_prefix_pool(std::span<const AdmittedRecord> records, candidate::PlainOrder& plain,
                                          std::string_view key, Span span, std::uint32_t target_end,
                                          const ContinuousFetchCtx& ctx) {
  return candidate::RankedPool(records, plain,
                               candidate::user_entries_for_key(ctx, target_end, key, ranking::sort_key::kMatchPartial),
                               span, ranking::sort_key::kMatchPartial, target_end, ctx);
}

std::vector<RawCandidate> partial_prefix_candidates(std::vector<AdmittedRecord> records, std::string_view key,
                                                    Span span, std::uint32_t target_end, const ContinuousFetchCtx& ctx,
                                                    std::size_t limit) {
  if (key.empty()) return {};
  return partial_prefix_pool(std::move(records), key, span, target_end, ctx).take(limit);
}

namespace {

std::vector<RawCandidate> fetch_partial_prefix(std::string_view key, Span span, std::uint32_t target_end,
                                               const ContinuousFetchCtx& ctx, std::size_t limit) {
  return partial_prefix_candidates(partial_prefix_records(key, ctx), key, span, target_end, ctx, limit);
}

}  // namespace

std::vector<RawCandidate> fetch_partial_prefix_candidates_unbounded(std::string_view key, Span span,
                                                                    std::uint32_t target_end,
                                                                    const ContinuousFetchCtx& ctx) {
  return fetch_partial_prefix(key, span, target_end, ctx, std::numeric_limits<std::size_t>::max());
}

// The cut comes after merging and de-duplicating, so only the ordering work is saved.
std::vector<RawCandidate> fetch_partial_prefix_candidates(std::string_view key, Span span, std::uint32_t target_end,
                                                          const ContinuousFetchCtx& ctx) {
  return fetch_partial_prefix(key, span, target_end, ctx, kPartialPrefixCap);
}

}  // namespace partial_prefix
}  // namespace palvo::lexicon::continuous
