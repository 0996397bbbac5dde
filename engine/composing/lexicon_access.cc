/*
 * Lends callers a view of the installed lexicon together with a memo of earlier answers, so that
 * repeated look-ups need not be made again. The view and memo are tied to one snapshot of the
 * engine state, and one call at a time holds the memo. Partial-prefix and abbreviation answers
 * pass through two lists: recent ones keep their records, older ones shrink to record ids and are
 * rebuilt when asked for again. The other caches keep just the last answer or are emptied when
 * full, so a reference handed out earlier may not outlast a later call.
 */
#include "engine/composing/lexicon_access.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "engine/composing/abbreviation.h"
#include "engine/lexicon/lexicon_state.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/tables.h"
#include "engine/ranking/candidate.h"

namespace palvo::composing {

// The listing and the conversion have a trail each. With a shared one, alternating between their
// buffers would lose the common beginning that makes the next build cheap.
const shadow::keys::ContinuousKeys& LookupMemo::continuous_keys(std::string_view buffer, std::uint8_t mode,
                                                                const SyllableLookup& inventory) {
  return shadow::keys::continuous_keys_after(buffer, inventory, mode, listing_keys_);
}

// One answer is kept for calls with an inventory and one for calls without. Which inventory was
// given is not compared, which holds because a memo serves a single install.
const std::optional<shadow::keys::SpanKey>& LookupMemo::whole_buffer_key(std::string_view buffer, std::uint8_t mode,
                                                                         const SyllableLookup* inventory) {
  LastWholeKey& last = whole_keys_[inventory ? 1 : 0];
  if (!last.filled || last.mode != mode || last.buffer != buffer) {
    const LastWholeKey& other = whole_keys_[inventory ? 0 : 1];
    // When the key was reported to be the same either way, the other slot's answer is copied
    // instead of being worked out again. The flag is copied with it, so that either slot can serve
    // the other later.
    if (other.filled && other.same_unpinned && other.mode == mode && other.buffer == buffer) {
      last.key = other.key;
      last.same_unpinned = true;
    } else {
      last.key = shadow::keys::whole_buffer_span_key(buffer, mode, inventory, &last.same_unpinned);
    }
    last.buffer.assign(buffer);
    last.mode = mode;
    last.filled = true;
  }
  return last.key;
}

const shadow::keys::ContinuousKeys& LookupMemo::conversion_keys(std::string_view head, const SyllableLookup& inventory) {
  return shadow::keys::continuous_keys_after(head, inventory, phonetics::kModeTps, conversion_keys_);
}

// Holds one reading, which the next different romanisation or mode overwrites, so a caller that
// needs it longer must copy it, as add_lead does.
const std::string& LookupMemo::lead_canonical(std::string_view roman, std::uint8_t mode) {
  if (!last_lead_.filled || last_lead_.mode != mode || last_lead_.roman != roman) {
    last_lead_.canonical = phonetics::display_rewrite::canonical_tl_form(roman, mode, last_lead_.tokens);
    last_lead_.roman.assign(roman);
    last_lead_.mode = mode;
    last_lead_.filled = true;
  }
  return last_lead_.canonical;
}

std::vector<bool> LookupMemo::reachable_tps_positions(const shadow::lattice::ShadowLattice& shadow,
                                                      const SyllableLookup& inventory) {
  // Zero means that nothing is taken over from the last call.
  std::size_t known_to = 0;
  if (last_reach_.filled) {
    // The agreed beginning: the same text, and the same barriers up to its end.
    std::size_t agreed = static_cast<std::size_t>(
        std::mismatch(last_reach_.text.begin(), last_reach_.text.end(), shadow.text.begin(), shadow.text.end()).first -
        last_reach_.text.begin());
    // A list that has run out counts as having a barrier at the largest position. With {3, 6}
    // before and {3} now, the second step compares 6 with that maximum and cuts the agreement to
    // at most 6. Stopping at the first difference relies on both lists being in ascending order.
    const auto& was = last_reach_.barriers;
    const auto& now = shadow.barriers;
    for (std::size_t i = 0; i < std::max(was.size(), now.size()); ++i) {
      const std::size_t a = i < was.size() ? was[i] : SIZE_MAX;
      const std::size_t b = i < now.size() ? now[i] : SIZE_MAX;
      if (a == b) continue;
      agreed = std::min(agreed, std::min(a, b));
      break;
    }
    // An agreement of 7 characters leaves positions up to 3 known; 4 or fewer leave none, and the
    // test keeps the subtraction from wrapping.
    known_to = agreed > shadow::lattice::kTpsReadPastEnd ? agreed - shadow::lattice::kTpsReadPastEnd : 0;
  }
  std::vector<bool> reached = shadow::lattice::reachable_tps_positions(shadow, inventory, last_reach_.reached, known_to,
                                                                       &last_reach_.steps);
  // The last call's positions are read by the call above, so they are replaced only after it
  // returns.
  last_reach_.filled = true;
  last_reach_.text = shadow.text;
  last_reach_.barriers = shadow.barriers;
  last_reach_.reached = reached;
  return reached;
}

// The kind goes in front as one byte, so the same key looked up as a partial prefix and as an
// abbreviation gets separate index entries. Eviction rebuilds this string to find its entry.
std::string LookupMemo::remembered_key(RecordsKind kind, std::string_view key) {
  std::string text(1, static_cast<char>(kind));
  text += key;
  return text;
}

// Finds the answer in the index, restores it from ids if it was compacted, or makes it with
// `find`, and in each case leaves it at the front of the recent list. Filter, pin and khinsiann
// are not in the index string, so one string can lead to several answers and they are compared
// here.
LookupMemo::Remembered& LookupMemo::remembered(
    RecordsKind kind, std::string_view key, const lexicon::continuous::TonePin& pin,
    const lexicon::continuous::ContinuousFetchCtx& ctx,
    const std::function<std::vector<lexicon::continuous::AdmittedRecord>()>& find) {
  std::string index_key = remembered_key(kind, key);
  const auto [first, last] = remembered_index_.equal_range(index_key);
  for (auto at = first; at != last; ++at) {
    Remembered& r = *at->second;
    if (r.filter_mask != ctx.filter_mask || r.pin != pin || r.khinsiann != ctx.khinsiann) continue;
    if (!r.compact) {
      // Splicing moves the list node itself, so the iterator held by the index stays valid.
      remembered_.splice(remembered_.begin(), remembered_, at->second);
      return brought_to_front();
    }
    if (!ctx.reader) break;  // nothing to make them from: look the key up as the first time
    // The records again from their ids, as the look-ups made them: the memo belongs to one install, so each
    // id still names the same record, and the filter is the one they passed.
    const lexicon::continuous::RecordFilter filter{ctx.filter_mask};
    r.records.reserve(r.ids.size());
    for (std::size_t i = 0; i < r.ids.size(); ++i) {
      ctx.reader->prefetch_ahead(i, r.ids.size(), [&](std::size_t k) { return r.ids[k]; });
      const auto record = ctx.reader->record_view(r.ids[i]);
      // An id that gives no record is passed over, so the rebuilt answer may be shorter than its
      // id list.
      if (!record) continue;
      r.records.push_back({record->to_record(), filter.effective_sources(*record)});
    }
    ++answers_from_ids_;
    // The total is lowered while the ids are still there to be counted.
    compact_ids_ -= r.ids.size();
    r.ids = {};
    r.compact = false;
    remembered_records_ += r.records.size();
    // The answer must leave the compact list before the bounds are applied, or it could be evicted
    // while it is being returned.
    remembered_.splice(remembered_.begin(), compact_, at->second);
    keep_within_bounds();
    return brought_to_front();
  }
  std::vector<lexicon::continuous::AdmittedRecord> records = find();
  // Duplicates are dropped according to khinsiann, which is why an answer made under one setting
  // is not reused under the other.
  lexicon::continuous::candidate::dedupe_records(records, ctx.khinsiann);
  records.shrink_to_fit();  // the look-ups reserve for every record they might admit
  // Counted before the records are moved into the entry, since the vector is not to be relied on
  // after that.
  remembered_records_ += records.size();
  remembered_.push_front(
      Remembered{kind, std::string(key), ctx.filter_mask, pin, ctx.khinsiann, std::move(records), {}, false, nullptr});
  remembered_index_.emplace(std::move(index_key), remembered_.begin());
  keep_within_bounds();
  return brought_to_front();
}

// The plain order is created on first request and stays with the answer until the answer falls too
// far back or is compacted.
LookupMemo::OrderedRecords LookupMemo::ordered(Remembered& r) {
  if (!r.plain) r.plain = std::make_unique<lexicon::continuous::candidate::PlainOrder>();
  return {r.records, *r.plain};
}

// The first kPlainOrders answers may keep their plain order, and the one just behind them loses
// it.
LookupMemo::Remembered& LookupMemo::brought_to_front() {
  // Each call moves one answer to the front, so every answer passes this place on its way back.
  if (remembered_.size() > kPlainOrders) std::next(remembered_.begin(), kPlainOrders)->plain.reset();
  return remembered_.front();
}

void LookupMemo::keep_within_bounds() {
  // The oldest answers with records keep only their ids; the most recent one always keeps its records.
  while (remembered_.size() > 1 &&
         (remembered_.size() > remembered_keys_ || remembered_records_ > remembered_records_bound_)) {
    // The ids and both totals are taken from the records before these are released. The totals
    // must match what the two lists hold, since the bounds are checked against them alone.
    const auto oldest = std::prev(remembered_.end());
    oldest->ids.reserve(oldest->records.size());
    for (const auto& a : oldest->records) oldest->ids.push_back(a.record.id);
    remembered_records_ -= oldest->records.size();
    oldest->records = {};
    oldest->plain.reset();
    oldest->compact = true;
    compact_ids_ += oldest->ids.size();
    // Newly compacted answers go to the front, so the back holds the one compacted longest ago,
    // which is the first to be dropped below.
    compact_.splice(compact_.begin(), remembered_, oldest);
  }
  while (!compact_.empty() && (compact_.size() > compact_keys_ || compact_ids_ > compact_ids_bound_)) {
    const auto oldest = std::prev(compact_.end());
    const auto [from, to] = remembered_index_.equal_range(remembered_key(oldest->kind, oldest->key));
    for (auto at = from; at != to; ++at) {
      // Several answers can share the index string, so the entry is recognised by its iterator. It
      // has to go before the node is erased, or the index would point at freed memory.
      if (at->second == oldest) {
        remembered_index_.erase(at);
        break;
      }
    }
    compact_ids_ -= oldest->ids.size();
    compact_.erase(oldest);
  }
}

const std::vector<lexicon::continuous::AdmittedRecord>& LookupMemo::exact_records(
    std::string_view key, std::span<const std::uint32_t> barriers, std::uint32_t filter_mask,
    const lexicon::continuous::TonePin& pin, const lexicon::continuous::ContinuousFetchCtx& ctx) {
  // The index string is the key, a zero byte and four bytes per barrier, so two barriers add eight
  // bytes. The same key with other barriers is thus a separate answer; filter and pin are compared
  // on the entry.
  std::string index_key(key);
  index_key.push_back('\0');
  for (const std::uint32_t b : barriers) index_key.append(reinterpret_cast<const char*>(&b), sizeof b);
  const auto [first, last] = exact_.equal_range(index_key);
  for (auto at = first; at != last; ++at) {
    if (at->second.filter_mask == filter_mask && at->second.pin == pin) return at->second.records;
  }
  // A full cache is emptied at once, which ends the life of every record list returned from it
  // before.
  if (exact_.size() >= kKeptExactKeys) exact_.clear();
  ExactAnswer answer{filter_mask, pin, {}};
  lexicon::continuous::exact::exact_records_for_key(
      ctx, filter_mask, pin, key, barriers,
      [&](lexicon::continuous::AdmittedRecord&& a) { answer.records.push_back(std::move(a)); });
  return exact_.emplace(std::move(index_key), std::move(answer))->second.records;
}

lexicon::continuous::forms::SyllableForms& LookupMemo::syllable_forms() {
  // The size is checked only when the forms are handed out, so they may grow past the bound while
  // in use and are cleared at the next request.
  if (syllable_forms_.size() > kKeptSyllables) syllable_forms_.clear();
  return syllable_forms_;
}

const std::vector<phonetics::custom_search::CustomSearchKey>& LookupMemo::custom_search_keys(const std::string& roman) {
  if (const auto found = search_keys_.find(roman); found != search_keys_.end()) return found->second;
  // Clearing happens only on a miss, but it invalidates the key lists returned earlier.
  if (search_keys_.size() >= kKeptSearchKeys) search_keys_.clear();
  return search_keys_.emplace(roman, phonetics::custom_search::derive_custom_search_keys(roman)).first->second;
}

const std::string& LookupMemo::custom_initials(const std::string& roman, std::uint8_t family) {
  // Families 0 and 1 have a map each, and 2 and above share the third. The size bound applies to
  // each map separately.
  auto& kept = initials_[family < 3 ? family : 2];
  if (const auto found = kept.find(roman); found != kept.end()) return found->second;
  if (kept.size() >= kKeptSearchKeys) kept.clear();
  return kept.emplace(roman, continuous::abbreviation::custom_initials(roman, family)).first->second;
}

const std::vector<lexicon::continuous::AdmittedRecord>& LookupMemo::partial_prefix_records(
    std::string_view key, const lexicon::continuous::ContinuousFetchCtx& ctx) {
  // Goes through the ordered form, so both ways of asking share one remembered answer.
  return ordered_partial_prefix_records(key, ctx).records;
}

const std::vector<lexicon::continuous::AdmittedRecord>& LookupMemo::abbreviation_records(
    std::string_view key, const lexicon::continuous::ContinuousFetchCtx& ctx) {
  return ordered_abbreviation_records(key, ctx).records;
}

LookupMemo::OrderedRecords LookupMemo::ordered_partial_prefix_records(
    std::string_view key, const lexicon::continuous::ContinuousFetchCtx& ctx) {
  Remembered& r = remembered(RecordsKind::PartialPrefix, key, ctx.pin, ctx, [&] {
    if (short_keys && ctx.index && ctx.reader) {
      // The table was worked out with nothing filtered, and the filter refuses a record for itself alone, so
      // dropping the refused ones leaves the look-up's own answer. A pinned answer was worked out under the one
      // pin its key gives (symbols closed by one mark, or one romanised syllable and its tone digit); a buffer
      // whose pin differs (another close inside it, a typed hyphen) is looked up in the index.
      std::optional<std::vector<std::uint32_t>> ids;
      if (ctx.pin.is_off()) {
        ids = short_keys->ids(lexicon::short_keys::kPartialPrefix, key);
      } else if (const auto pin = lexicon::continuous::TonePin::of_one_mark_tps_key(key); pin && *pin == ctx.pin) {
        ids = short_keys->ids(lexicon::short_keys::kPinnedPartialPrefix, key);
      } else if (const auto roman = lexicon::continuous::TonePin::of_one_digit_roman_key(key);
                 roman && *roman == ctx.pin) {
        ids = short_keys->ids(lexicon::short_keys::kPinnedRomanPartialPrefix, key);
      }
      // This tests whether the table has the key, not whether the list has entries: an empty list
      // is a complete answer, and a key the table lacks goes on to the index.
      if (ids) return continuous::abbreviation::admitted_records(*ids, ctx);
    }
    return lexicon::continuous::partial_prefix::partial_prefix_records(key, ctx);
  });
  return ordered(r);
}

LookupMemo::OrderedRecords LookupMemo::ordered_abbreviation_records(
    std::string_view key, const lexicon::continuous::ContinuousFetchCtx& ctx) {
  // The pin bears on the user's entries alone.
  Remembered& r = remembered(RecordsKind::Abbreviation, key, {}, ctx, [&] {
    if (short_keys && ctx.index && ctx.reader) {
      if (const auto ids = short_keys->ids(lexicon::short_keys::kAbbreviation, key)) {
        return continuous::abbreviation::admitted_records(*ids, ctx);
      }
    }
    return continuous::abbreviation::abbreviation_records(key, ctx);
  });
  return ordered(r);
}

bool InstalledLexicon::with_lexicon(const std::function<void(const LexiconView&)>& use) const {
  // The shared pointer keeps the state alive until `use` returns, and the view's pointers lead
  // into it. The syllables are a local of this call, so the view must not be kept afterwards.
  const std::shared_ptr<const lexicon::handle::EngineState> state = lexicon::handle::state().snapshot();
  if (!state) return false;
  std::optional<InventorySyllables> syllables;
  if (state->syllable_inventory) syllables.emplace(*state->syllable_inventory);
  LexiconView view;
  view.index = state->prefix_index ? &*state->prefix_index : nullptr;
  view.reader = state->dictionary_reader ? &*state->dictionary_reader : nullptr;
  view.syllables = syllables ? &*syllables : nullptr;

  // Another thread's call, or one further up this thread's stack, holds the memo: go without.
  bool lent = false;
  // The acquire here pairs with the release in GiveBack, so the next holder sees the last one's
  // changes to the memo. A call that finds it taken still runs in full, with no memo in its view.
  if (!memo_lent_.compare_exchange_strong(lent, true, std::memory_order_acquire)) {
    use(view);
    return true;
  }
  // A destructor gives the memo back even when `use` throws; otherwise later calls would have to
  // do without it.
  struct GiveBack {
    std::atomic<bool>& lent;
    ~GiveBack() { lent.store(false, std::memory_order_release); }
  } give_back{memo_lent_};
  // Remembered ids and the short-key table belong to one state, so a new state gets a new memo.
  // The owner is held weakly: an old state can be freed, and an expired owner compares unequal to
  // the current one.
  if (!memo_ || memo_owner_.lock() != state) {
    memo_ = std::make_unique<LookupMemo>();
    memo_->short_keys = state->short_keys ? &*state->short_keys : nullptr;
    memo_owner_ = state;
  }
  view.memo = memo_.get();
  use(view);
  return true;
}

const InstalledLexicon& InstalledLexicon::instance() {
  static const InstalledLexicon installed;
  return installed;
}

}  // namespace palvo::composing
