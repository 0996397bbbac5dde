#pragma once
// The two look-ups of continuous input: the records stored under one span key (exact step) and the records
// whose reading the typed key begins (partial-prefix fetch), each turned into ranked raw candidates.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexicon/dictionary_reader.h"
#include "engine/ranking/admitted_record.h"
#include "engine/ranking/ranked_pool.h"
#include "engine/ranking/raw_candidate.h"

namespace palvo::lexicon::continuous::exact {

using Collector = std::function<void(RawCandidate&&)>;

// One record found under `key` (the typed key, or the reading a phonetic-symbol look-up answered): nothing
// when it is absent or refused by the filter, the toneless match or the pin.
std::optional<RawCandidate> exact_candidate_for_record(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask,
                                                       const TonePin& pin, std::string_view key, std::uint32_t id,
                                                       Span span);

// The records behind `exact_candidates_for_key`, in the same order, before any user fact is applied; they depend
// on the dictionary, the filter, the key and the pin alone.
// `unmatched_prefix`, when given, receives what the index learnt of a phonetic-symbol key that matches no entry
// (`TpsReadingsFound::unmatched_prefix`), else 0.
void exact_records_for_key(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask, const TonePin& pin,
                           std::string_view key, std::span<const std::uint32_t> key_barriers,
                           const std::function<void(AdmittedRecord&&)>& collect,
                           std::size_t* unmatched_prefix = nullptr);

// The candidate of an admitted record over `span`, with the user's facts from `ctx`.
RawCandidate admitted_candidate(AdmittedRecord admitted, const ContinuousFetchCtx& ctx, Span span);

// Every admitted record stored under the key, in index order. `key_barriers`: byte offsets in the key of
// characters that end a syllable (phonetic-symbol keys only).
void exact_candidates_for_key(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask, const TonePin& pin,
                              std::string_view key, std::span<const std::uint32_t> key_barriers, Span span,
                              const Collector& collect);

// The Han texts (or readings) of the admitted records, appended to `words`.
void homophone_words_for_key(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask, const TonePin& pin,
                             std::string_view key, std::span<const std::uint32_t> key_barriers, Span span,
                             std::vector<std::string>& words);

// Appends the candidates and lowers `least_cost` (start it at 65535) to the cheapest one's cost.
void best_candidate_for_key_with_barriers(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask,
                                          const TonePin& pin, std::string_view key,
                                          std::span<const std::uint32_t> key_barriers, Span span,
                                          std::vector<RawCandidate>& candidates, std::uint16_t& least_cost);

void fetch_candidates_for_keys_with_barriers(const ContinuousFetchCtx& ctx, std::uint32_t filter_mask,
                                             const TonePin& pin, std::string_view key,
                                             std::span<const std::uint32_t> key_barriers, Span span,
                                             std::vector<RawCandidate>& candidates);

}  // namespace palvo::lexicon::continuous::exact

namespace palvo::lexicon::continuous::partial_prefix {

inline constexpr std::size_t kPartialPrefixCap = 30;

// Records whose reading begins with the span key and whose last syllable alone may be unfinished, merged with
// the user's entries, de-duplicated and sorted for `target_end`. An empty key answers nothing.
std::vector<RawCandidate> fetch_partial_prefix_candidates_unbounded(std::string_view key, Span span,
                                                                    std::uint32_t target_end,
                                                                    const ContinuousFetchCtx& ctx);

// The same, cut to the first kPartialPrefixCap candidates.
std::vector<RawCandidate> fetch_partial_prefix_candidates(std::string_view key, Span span, std::uint32_t target_end,
                                                          const ContinuousFetchCtx& ctx);

// The two halves of the fetch. The records it admits (filter, reach, toneless face, `ctx.pin`), in index order,
// depend on the dictionary, the filter, the key and the pin alone, so a caller may keep them; the candidates are
// made from them with the user's facts and entries of `ctx` and cut to `limit`.
std::vector<AdmittedRecord> partial_prefix_records(std::string_view key, const ContinuousFetchCtx& ctx);
// The candidates of the records and the user's entries for the key, ranked and made as they are taken. The
// records are borrowed (they must outlive the pool) or kept.
candidate::RankedPool partial_prefix_pool(std::span<const AdmittedRecord> records, std::string_view key, Span span,
                                          std::uint32_t target_end, const ContinuousFetchCtx& ctx);
candidate::RankedPool partial_prefix_pool(std::vector<AdmittedRecord> records, std::string_view key, Span span,
                                          std::uint32_t target_end, const ContinuousFetchCtx& ctx);
// Borrowed records with their plain order (`candidate::PlainOrder`), which outlives the pool as they do.
candidate::RankedPool partial_prefix_pool(std::span<const AdmittedRecord> records, candidate::PlainOrder& plain,
                                          std::string_view key, Span span, std::uint32_t target_end,
                                          const ContinuousFetchCtx& ctx);
std::vector<RawCandidate> partial_prefix_candidates(std::vector<AdmittedRecord> records, std::string_view key,
                                                    Span span, std::uint32_t target_end, const ContinuousFetchCtx& ctx,
                                                    std::size_t limit);

}  // namespace palvo::lexicon::continuous::partial_prefix
