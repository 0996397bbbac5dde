#include "engine/ranking/ranked_pool.h"

#include <algorithm>
#include <compare>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace palvo::lexicon::continuous::candidate {
namespace {

using ranking::sort_key::CandidateSortKey;
using ranking::sort_key::RankFacts;

RankFacts record_rank_facts(const AdmittedRecord& a, Span span, std::uint8_t match_kind, const UserFacts& facts) {
  RankFacts f;
  f.start = span.first;
  f.end = span.second;
  f.user_score = facts.user_score;
  f.is_custom = false;
  f.match_kind = match_kind;
  f.context_rank = facts.context_rank;
  f.cost = a.record.cost;
  f.weighted_frequency = weighted_frequency(a.record.frequency, a.record.syllable_count);
  f.frequency = a.record.frequency;
  f.sources = a.sources;
  return f;
}

// The fields of a record's sort key that can differ between the records of one pool when nothing is stored for
// any of them: span, match and the facts of nothing stored are the pool's, so the rest of the key is the same for
// all. Compared in the key's own order, a quarter of its size: a short key's pool holds tens of thousands.
struct PlainKey {
  std::int64_t weighted_frequency;  // `total_order` of the key's value
  std::uint32_t frequency;
  std::uint16_t cost;
  std::uint8_t source_priority;

  static PlainKey of(const CandidateSortKey& key) {
    return {ranking::sort_key::internal::total_order(key.weighted_frequency), key.frequency, key.cost,
            key.source_priority};
  }
  // As `CandidateSortKey::operator<` orders these fields; the caller settles ties by position.
  friend std::strong_ordering order(const PlainKey& a, const PlainKey& b) {
    if (a.cost != b.cost) return a.cost <=> b.cost;
    if (a.weighted_frequency != b.weighted_frequency) return b.weighted_frequency <=> a.weighted_frequency;
    if (a.frequency != b.frequency) return b.frequency <=> a.frequency;
    return a.source_priority <=> b.source_priority;
  }
};

}  // namespace

RankedPool::RankedPool(std::span<const AdmittedRecord> records, std::vector<RawCandidate> entries, Span span,
                       std::uint8_t match_kind, std::uint32_t target_end, const ContinuousFetchCtx& ctx)
    : records_(records), entries_(std::move(entries)), span_(span), match_kind_(match_kind) {
  rank(match_kind, target_end, ctx);
}

RankedPool::RankedPool(std::vector<AdmittedRecord> records, std::vector<RawCandidate> entries, Span span,
                       std::uint8_t match_kind, std::uint32_t target_end, const ContinuousFetchCtx& ctx)
    : owned_(std::move(records)), entries_(std::move(entries)), span_(span), match_kind_(match_kind) {
  dedupe_records(owned_, ctx.khinsiann);
  records_ = owned_;
  rank(match_kind, target_end, ctx);
}

RankedPool::RankedPool(std::span<const AdmittedRecord> records, PlainOrder& plain, std::vector<RawCandidate> entries,
                       Span span, std::uint8_t match_kind, std::uint32_t target_end, const ContinuousFetchCtx& ctx)
    : records_(records), entries_(std::move(entries)), span_(span), match_kind_(match_kind) {
  rank_apart_from(plain, target_end, ctx);
}

std::vector<bool> RankedPool::kept_with_entries(bool khinsiann) const {
  // The records are unique among themselves, so a repeat always involves a user's entry: only the entries and
  // the records that share a reading with one are compared. The second pass, by canonical reading, runs when a
  // custom entry is left, as in `dedupe_by_roman_hanji_span`; a record's reading is its canonical one.
  const std::size_t first_entry = records_.size();
  std::vector<bool> keep(first_entry + entries_.size(), true);
  if (entries_.empty()) return keep;
  const auto pass = [&](auto reading_of_entry) {
    std::unordered_set<std::string_view> readings;
    TextSieve sieve;  // the readings, ruling out most records without hashing theirs
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      if (keep[first_entry + e] && entries_[e].span == span_) {
        readings.insert(reading_of_entry(entries_[e]));
        sieve.add(reading_of_entry(entries_[e]));
      }
    }
    std::vector<std::uint32_t> compared;
    std::vector<DedupeItem> items;
    const auto add = [&](std::uint32_t i, std::string_view reading, const std::optional<std::string>& hanji,
                         std::string_view canonical, Span span, std::uint8_t priority) {
      compared.push_back(i);
      items.push_back(DedupeItem{reading, hanji ? &*hanji : nullptr, canonical, span, priority});
    };
    for (std::uint32_t i = 0; i < first_entry; ++i) {
      const AdmittedRecord& a = records_[i];
      if (!keep[i] || !sieve.may_hold(a.record.roman) || !readings.contains(a.record.roman)) continue;
      add(i, a.record.roman, a.record.hanji, a.record.roman, span_, ranking::sort_key::source_priority(false, a.sources));
    }
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      const RawCandidate& c = entries_[e];
      if (!keep[first_entry + e]) continue;
      add(static_cast<std::uint32_t>(first_entry + e), reading_of_entry(c), c.hanji, c.canonical_tl, c.span,
          ranking::sort_key::source_priority(c.is_custom, c.sources));
    }
    const std::vector<bool> kept = kept_once_per_reading(items, khinsiann);
    for (std::size_t k = 0; k < compared.size(); ++k) keep[compared[k]] = kept[k];
  };
  pass([](const RawCandidate& c) -> std::string_view { return c.roman; });
  bool custom_left = false;
  for (std::size_t e = 0; e < entries_.size(); ++e) custom_left |= keep[first_entry + e] && entries_[e].is_custom;
  if (custom_left) pass([](const RawCandidate& c) -> std::string_view { return c.canonical_tl; });
  return keep;
}

void RankedPool::rank(std::uint8_t match_kind, std::uint32_t target_end, const ContinuousFetchCtx& ctx) {
  target_end_ = target_end;
  facts_.reserve(records_.size());
  const TextSieve stored = stored_display_keys(*ctx.frequencies, *ctx.context_ranks);
  for (const AdmittedRecord& a : records_) facts_.push_back(record_user_facts(a.record, match_kind, ctx, stored));
  const std::vector<bool> keep = kept_with_entries(ctx.khinsiann);
  // Positions are pool order, which keeps the relative order of what stays: the order of the sorted list.
  heap_.reserve(keep.size());
  for (std::uint32_t i = 0; i < keep.size(); ++i) {
    if (!keep[i]) continue;
    const RankFacts facts = i < records_.size() ? record_rank_facts(records_[i], span_, match_kind, facts_[i])
                                                : entries_[i - records_.size()].rank_facts();
    heap_.push_back(Ranked{CandidateSortKey::make(facts, target_end, i), i});
  }
  std::make_heap(heap_.begin(), heap_.end(), [](const Ranked& a, const Ranked& b) { return worse(a, b); });
}

CandidateSortKey RankedPool::key_of(std::uint32_t record, const UserFacts& facts) const {
  return CandidateSortKey::make(record_rank_facts(records_[record], span_, match_kind_, facts), target_end_, record);
}

void RankedPool::work_out(PlainOrder& plain) const {
  const auto n = static_cast<std::uint32_t>(records_.size());
  plain.made_ = true;
  plain.slots_.resize(n);
  std::vector<PlainKey> keys;
  keys.reserve(n);
  plain.order_.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    plain.slots_[i] = record_stored_slot(records_[i].record);
    keys.push_back(PlainKey::of(key_of(i, nothing_)));
    plain.order_[i] = i;
  }
  // The position settles every tie, so the order is the heap's. Positions move, not keys.
  std::sort(plain.order_.begin(), plain.order_.end(), [&](std::uint32_t a, std::uint32_t b) {
    const std::strong_ordering by_key = order(keys[a], keys[b]);
    return by_key != 0 ? by_key < 0 : a < b;
  });
}

void RankedPool::rank_apart_from(PlainOrder& plain, std::uint32_t target_end, const ContinuousFetchCtx& ctx) {
  target_end_ = target_end;
  nothing_ = facts_of_nothing_stored(match_kind_, ctx.now_ms);
  const auto n = static_cast<std::uint32_t>(records_.size());
  if (!plain.fits(n)) work_out(plain);
  plain_ = &plain;
  // A record the stores cannot hold a row or rank for has the facts of nothing stored, and its plain place.
  const bool anything_stored = !ctx.frequencies->by_display.empty() || !ctx.context_ranks->by_display.empty();
  const TextSieve stored = anything_stored ? stored_display_keys(*ctx.frequencies, *ctx.context_ranks) : TextSieve{};
  const std::vector<bool> keep = kept_with_entries(ctx.khinsiann);
  facts_.assign(n, nothing_);
  apart_.assign(n, false);
  plain_left_ = n;
  for (std::uint32_t i = 0; i < n; ++i) {
    const bool touched = anything_stored && stored.may_hold_slot(plain.slots_[i]);
    if (keep[i] && !touched) continue;
    apart_[i] = true;
    --plain_left_;
    if (!keep[i]) continue;
    facts_[i] = record_user_facts(records_[i].record, match_kind_, ctx, stored);
    heap_.push_back(Ranked{key_of(i, facts_[i]), i});
  }
  for (std::uint32_t e = 0; e < entries_.size(); ++e) {
    if (!keep[n + e]) continue;
    heap_.push_back(Ranked{CandidateSortKey::make(entries_[e].rank_facts(), target_end, n + e), n + e});
  }
  std::make_heap(heap_.begin(), heap_.end(), [](const Ranked& a, const Ranked& b) { return worse(a, b); });
}

std::optional<std::uint32_t> RankedPool::plain_next() {
  if (!plain_) return std::nullopt;
  const std::vector<std::uint32_t>& order = plain_->order_;
  while (cursor_ < order.size() && apart_[order[cursor_]]) ++cursor_;
  if (cursor_ == order.size()) return std::nullopt;
  return order[cursor_];
}

std::optional<RawCandidate> RankedPool::next() {
  std::uint32_t entry = 0;
  if (const auto plain = plain_next(); plain && (heap_.empty() || key_of(*plain, nothing_) < heap_.front().key)) {
    entry = *plain;
    ++cursor_;
    --plain_left_;
  } else {
    if (heap_.empty()) return std::nullopt;
    std::pop_heap(heap_.begin(), heap_.end(), [](const Ranked& a, const Ranked& b) { return worse(a, b); });
    entry = heap_.back().entry;
    heap_.pop_back();
  }
  RawCandidate c = entry < records_.size()
                       ? record_candidate(records_[entry].record, records_[entry].sources, span_, match_kind_,
                                          facts_[entry])
                       : std::move(entries_[entry - records_.size()]);
  for (const auto& finish : finishes_) finish(c);
  return c;
}

std::vector<RawCandidate> RankedPool::take(std::size_t limit) {
  std::vector<RawCandidate> taken;
  taken.reserve(std::min(limit, size()));
  while (taken.size() < limit) {
    auto c = next();
    if (!c) break;
    taken.push_back(std::move(*c));
  }
  return taken;
}

}  // namespace palvo::lexicon::continuous::candidate
