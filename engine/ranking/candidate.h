#pragma once
// Turning dictionary records, custom entries and learned phrases into raw candidates, merging the user's
// entries into a fetched list, and removing duplicate readings.
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/lexicon/dictionary_reader.h"
#include "engine/ranking/admitted_record.h"
#include "engine/ranking/raw_candidate.h"

namespace palvo::lexicon::continuous::candidate {

// What the user's rows say of one candidate: its user score and its rank among the context's continuations.
struct UserFacts {
  double user_score = 0.0;
  std::uint8_t context_rank = ranking::context::kNoContextRank;
  bool moves_with_clock = false;  // the score may differ at another time (`score::moves_with_clock`)
};

// A set of texts as 256 bits, for ruling texts out before a hash look-up: a short key's pool holds thousands of
// records, tested against the few words the user's stores answered for and the few readings of the user's
// entries. `may_hold` is true for every text added (and for some others).
class TextSieve {
 public:
  void add(std::string_view text) {
    const std::size_t s = slot(text);
    bits_[s >> 6] |= std::uint64_t{1} << (s & 63);
  }
  bool may_hold(std::string_view text) const { return may_hold_slot(slot(text)); }
  // The same for a text's slot, kept from before.
  bool may_hold_slot(std::uint8_t s) const { return (bits_[s >> 6] >> (s & 63)) & 1; }

  // The length and three bytes of the text: cheaper than hashing it, and enough to tell most words apart.
  static std::uint8_t slot(std::string_view text) {
    std::uint64_t h = text.size();
    if (!text.empty()) {
      h |= std::uint64_t{static_cast<unsigned char>(text.front())} << 8;
      h |= std::uint64_t{static_cast<unsigned char>(text[text.size() / 2])} << 16;
      h |= std::uint64_t{static_cast<unsigned char>(text.back())} << 24;
    }
    return static_cast<std::uint8_t>((h * 0x9E3779B97F4A7C15ull) >> 56);
  }

 private:
  std::uint64_t bits_[4] = {};
};

// The display keys the frequency map and the context ranks hold.
TextSieve stored_display_keys(const ranking::score::FrequencyMap& frequencies,
                              const ranking::context::ContextRanks& context_ranks);

// `text` is the candidate's Han form, else its reading; user data is keyed on it and the reading.
UserFacts user_facts(std::string_view text, std::string_view canonical_tl, std::uint8_t match_kind,
                     const ranking::score::FrequencyMap& frequencies, std::int64_t now_ms,
                     const ranking::context::ContextRanks& context_ranks);

// The same facts with the stored row their score is reckoned from (all zero when nothing is stored), for a caller
// that reckons the score again at another time: `score::user_score(row, abbreviation, now_ms)`, the abbreviation
// fields for an abbreviation match.
struct FactsAndRow {
  UserFacts facts;
  ranking::score::FrequencyData row;
};
FactsAndRow user_facts_and_row(std::string_view text, std::string_view canonical_tl, std::uint8_t match_kind,
                               const ranking::score::FrequencyMap& frequencies, std::int64_t now_ms,
                               const ranking::context::ContextRanks& context_ranks);

// A record's frequency weighted by its syllables beyond the first, in single precision as the stored weights.
float weighted_frequency(std::uint32_t frequency, std::uint8_t syllable_count);

RawCandidate record_to_candidate(dictionary_reader::DictionaryRecord record, std::uint16_t sources,
                                 std::uint32_t start, std::uint32_t end,
                                 const ranking::score::FrequencyMap& frequencies, std::int64_t now_ms,
                                 const ranking::context::ContextRanks& context_ranks, std::uint8_t match_kind);

// The same candidate from a record that stays where it is, with the user's facts already known.
RawCandidate record_candidate(const dictionary_reader::DictionaryRecord& record, std::uint16_t sources, Span span,
                              std::uint8_t match_kind, const UserFacts& facts);

// The user's facts of a record's candidate under the context's stores.
UserFacts record_user_facts(const dictionary_reader::DictionaryRecord& record, std::uint8_t match_kind,
                            const ContinuousFetchCtx& ctx);
// The same, looking up only display keys `stored` (the stores' `stored_display_keys`) may hold.
UserFacts record_user_facts(const dictionary_reader::DictionaryRecord& record, std::uint8_t match_kind,
                            const ContinuousFetchCtx& ctx, const TextSieve& stored);
// The `TextSieve` slot of the display key a record's stored rows are under: `stored` cannot hold the key when it
// does not hold the slot, and the record then has the facts of nothing stored.
std::uint8_t record_stored_slot(const dictionary_reader::DictionaryRecord& record);
// The facts of a display key the stores hold nothing under.
UserFacts facts_of_nothing_stored(std::uint8_t match_kind, std::int64_t now_ms);

RawCandidate custom_entry_to_candidate(const CustomEntry& entry, std::uint32_t start, std::uint32_t end,
                                       const ranking::score::FrequencyMap& frequencies, std::int64_t now_ms,
                                       const ranking::context::ContextRanks& context_ranks, std::uint8_t match_kind,
                                       std::uint8_t input_mode);

// The canonical TL reading of a custom entry's candidate in an input mode.
std::string custom_entry_canonical_tl(std::string_view roman, std::uint8_t input_mode);
// The same through the custom readings the context keeps (`CustomReadings::canonical`).
std::string custom_canonical_tl(const ContinuousFetchCtx& ctx, std::string_view roman, std::uint8_t input_mode);

// The same candidate from a canonical reading the caller kept: `custom_entry_canonical_tl(entry.roman, input_mode)`.
RawCandidate custom_entry_to_candidate(const CustomEntry& entry, std::string canonical_tl, std::uint32_t start,
                                       std::uint32_t end, const ranking::score::FrequencyMap& frequencies,
                                       std::int64_t now_ms, const ranking::context::ContextRanks& context_ranks,
                                       std::uint8_t match_kind);

RawCandidate learned_entry_to_candidate(const LearnedEntry& entry, std::uint32_t start, std::uint32_t end,
                                        const ranking::score::FrequencyMap& frequencies, std::int64_t now_ms,
                                        const ranking::context::ContextRanks& context_ranks,
                                        std::uint8_t match_kind);

// The context's custom entries (only with a key) and learned phrases that fit the key, as candidates over
// (0, target_end).
std::vector<RawCandidate> user_entries_for_key(const ContinuousFetchCtx& ctx, std::uint32_t target_end,
                                               std::optional<std::string_view> key, std::uint8_t match_kind);

// Adds the context's custom entries (only with a key) and learned phrases that fit, removes duplicates and
// answers the list in candidate-key order for `target_end`.
std::vector<RawCandidate> merge_custom_dedupe_sort(std::vector<RawCandidate> candidates, const ContinuousFetchCtx& ctx,
                                                   std::uint32_t target_end, std::optional<std::string_view> key,
                                                   std::uint8_t match_kind);
// The same list cut to its first `limit` candidates.
std::vector<RawCandidate> merge_custom_dedupe_sort(std::vector<RawCandidate> candidates, const ContinuousFetchCtx& ctx,
                                                   std::uint32_t target_end, std::optional<std::string_view> key,
                                                   std::uint8_t match_kind, std::size_t limit);

// What de-duplication compares of one candidate (or of a record not yet made one).
struct DedupeItem {
  std::string_view reading;
  const std::string* hanji = nullptr;  // none without a Han form
  std::string_view canonical_tl;
  Span span;
  std::uint8_t priority = 5;  // source priority
};

// Which items stay when one is kept per (reading, rendered Han form, span): the one of best priority, the
// earlier on a tie.
std::vector<bool> kept_once_per_reading(std::span<const DedupeItem> items, bool khinsiann);

// The same over candidates, in place. `readings[i]` is the reading of candidates[i].
void dedupe_by_reading(std::vector<RawCandidate>& candidates, bool khinsiann,
                       const std::vector<std::string_view>& readings);

template <class ReadingOf>
  requires std::invocable<ReadingOf&, const RawCandidate&>
void dedupe_by_reading(std::vector<RawCandidate>& candidates, bool khinsiann, ReadingOf&& reading_of) {
  std::vector<std::string_view> readings;
  readings.reserve(candidates.size());
  for (const RawCandidate& c : candidates) readings.push_back(reading_of(c));
  dedupe_by_reading(candidates, khinsiann, readings);
}

// One record per (reading, rendered Han form): what `dedupe_by_reading` keeps of their candidates over one span.
void dedupe_records(std::vector<AdmittedRecord>& records, bool khinsiann);

// By `roman`, then, when a custom entry remains, by `canonical_tl`: a custom entry typed in POJ or phonetic
// symbols thus replaces the dictionary word with the same canonical reading.
void dedupe_by_roman_hanji_span(std::vector<RawCandidate>& candidates, bool khinsiann);

// Non-empty pieces between tabs, spaces and "-"; 1 when none, at most 255.
std::uint8_t tl_syllable_count(std::string_view reading);

}  // namespace palvo::lexicon::continuous::candidate
