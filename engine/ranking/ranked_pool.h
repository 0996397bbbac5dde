#pragma once
// A fetched list in candidate-key order whose dictionary records become candidates only when they are taken.
// A short key can find hundreds of records while a listing adds a few dozen of them: ranking the records on
// their facts and making only the candidates taken keeps such a keystroke cheap. The list is the one
// `merge_custom_dedupe_sort` answers for the same records and entries.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/ranking/admitted_record.h"
#include "engine/ranking/candidate.h"
#include "engine/ranking/raw_candidate.h"
#include "engine/ranking/sort_key.h"

namespace palvo::lexicon::continuous::candidate {

class RankedPool {
 public:
  // The records over `span` with `match_kind`, then the user's entries (already candidates), de-duplicated as
  // `dedupe_by_roman_hanji_span` does and ordered for `target_end`. The records are borrowed: they must outlive
  // the pool and be de-duplicated already (`dedupe_records` under the context's khinsiann setting).
  RankedPool(std::span<const AdmittedRecord> records, std::vector<RawCandidate> entries, Span span,
             std::uint8_t match_kind, std::uint32_t target_end, const ContinuousFetchCtx& ctx);
  // The same over records the pool keeps and de-duplicates.
  RankedPool(std::vector<AdmittedRecord> records, std::vector<RawCandidate> entries, Span span,
             std::uint8_t match_kind, std::uint32_t target_end, const ContinuousFetchCtx& ctx);

  RankedPool(RankedPool&&) noexcept = default;
  RankedPool& operator=(RankedPool&&) noexcept = default;

  // A change every candidate undergoes as it is taken, after the ones added before it.
  void then(std::function<void(RawCandidate&)> finish) { finishes_.push_back(std::move(finish)); }

  // Candidates not taken yet.
  std::size_t size() const { return heap_.size(); }
  bool empty() const { return heap_.empty(); }

  // The best candidate not taken yet.
  std::optional<RawCandidate> next();
  // The next `limit` candidates (all that are left when fewer).
  std::vector<RawCandidate> take(std::size_t limit);

 private:
  struct Ranked {
    ranking::sort_key::CandidateSortKey key;
    std::uint32_t entry;  // records first, then the user's entries
  };

  // The heap's order: the better key on top.
  static bool worse(const Ranked& a, const Ranked& b) { return b.key < a.key; }
  std::vector<bool> kept_with_entries(bool khinsiann) const;
  void rank(std::uint8_t match_kind, std::uint32_t target_end, const ContinuousFetchCtx& ctx);

  std::vector<AdmittedRecord> owned_;
  std::span<const AdmittedRecord> records_;
  std::vector<RawCandidate> entries_;
  Span span_;
  std::uint8_t match_kind_;
  std::vector<UserFacts> facts_;  // per record
  std::vector<Ranked> heap_;      // best on top
  std::vector<std::function<void(RawCandidate&)>> finishes_;
};

}  // namespace palvo::lexicon::continuous::candidate
