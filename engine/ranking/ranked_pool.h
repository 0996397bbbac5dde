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

class RankedPool;

// The order a list of records takes when the user has stored nothing for any of them, worked out once for records
// that are listed again (a fetch lists twice once the stores know a listed word): a pool over them then ranks
// afresh only the records the user's rows or context may touch. It holds whatever the pool's span and match: these
// are the same for every record of a pool, so they never tell two apart. Kept beside the records it orders; empty
// until a pool works it out.
class PlainOrder {
 private:
  friend class RankedPool;
  bool fits(std::size_t records) const { return made_ && slots_.size() == records; }

  bool made_ = false;
  std::vector<std::uint32_t> order_;  // record positions, best first
  std::vector<std::uint8_t> slots_;   // per record: where its stored-row key falls in a `TextSieve`
};

class RankedPool {
 public:
  // The records over `span` with `match_kind`, then the user's entries (already candidates), de-duplicated as
  // `dedupe_by_roman_hanji_span` does and ordered for `target_end`. The records are borrowed: they must outlive
  // the pool and be de-duplicated already (`dedupe_records` under the context's khinsiann setting).
  RankedPool(std::span<const AdmittedRecord> records, std::vector<RawCandidate> entries, Span span,
             std::uint8_t match_kind, std::uint32_t target_end, const ContinuousFetchCtx& ctx);
  // The same, taking the records' plain order from `plain` (worked out there first when it has none for them);
  // it is borrowed as the records are.
  RankedPool(std::span<const AdmittedRecord> records, PlainOrder& plain, std::vector<RawCandidate> entries, Span span,
             std::uint8_t match_kind, std::uint32_t target_end, const ContinuousFetchCtx& ctx);
  // The same over records the pool keeps and de-duplicates.
  RankedPool(std::vector<AdmittedRecord> records, std::vector<RawCandidate> entries, Span span,
             std::uint8_t match_kind, std::uint32_t target_end, const ContinuousFetchCtx& ctx);

  RankedPool(RankedPool&&) noexcept = default;
  RankedPool& operator=(RankedPool&&) noexcept = default;

  // A change every candidate undergoes as it is taken, after the ones added before it.
  void then(std::function<void(RawCandidate&)> finish) { finishes_.push_back(std::move(finish)); }

  // Candidates not taken yet.
  std::size_t size() const { return heap_.size() + plain_left_; }
  bool empty() const { return size() == 0; }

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
  void rank_apart_from(PlainOrder& plain, std::uint32_t target_end, const ContinuousFetchCtx& ctx);
  void work_out(PlainOrder& plain) const;
  ranking::sort_key::CandidateSortKey key_of(std::uint32_t record, const UserFacts& facts) const;
  // The best record of the plain order not ranked apart, if any.
  std::optional<std::uint32_t> plain_next();

  std::vector<AdmittedRecord> owned_;
  std::span<const AdmittedRecord> records_;
  std::vector<RawCandidate> entries_;
  Span span_;
  std::uint8_t match_kind_;
  std::uint32_t target_end_ = 0;
  std::vector<UserFacts> facts_;  // per record
  std::vector<Ranked> heap_;      // best on top
  // With a plain order: the records it still holds are taken from it, in order, and only those the user's rows,
  // context or entries may touch go through the heap (or are dropped as repeats of an entry).
  const PlainOrder* plain_ = nullptr;
  UserFacts nothing_;                // the facts of a record nothing is stored for
  std::vector<bool> apart_;          // per record: not the plain order's to give
  std::size_t cursor_ = 0;           // in the plain order
  std::size_t plain_left_ = 0;       // records the plain order still gives
  std::vector<std::function<void(RawCandidate&)>> finishes_;
};

}  // namespace palvo::lexicon::continuous::candidate
