/*
 * Turns dictionary records, custom entries and learned phrases into candidates and reduces them to
 * one ranked list. Each candidate takes its fixed facts from its source, then the user's score and
 * context rank, looked up by the learning key of its text and its canonical reading.
 * merge_custom_dedupe_sort ties the steps together: it appends the user's entries that fit the
 * key, drops repeats of the same reading, Han form and span, and sorts what is left. Records can
 * also be deduplicated and given their facts before a candidate is built, and those paths must
 * agree with the candidate ones.
 */
#include "engine/ranking/candidate.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "engine/common/hash.h"
#include "engine/phonetics/khinsiann.h"
#include "engine/ranking/reach.h"
#include "engine/ranking/reading_forms.h"

namespace palvo::lexicon::continuous::candidate {
namespace {

constexpr std::uint8_t kModeTps = 2;

// The user's history of the candidate: its score and its context rank.
void apply_user_facts(RawCandidate& c, const ranking::score::FrequencyMap& frequencies, std::int64_t now_ms,
                      const ranking::context::ContextRanks& context_ranks) {
  // Reads text, canonical_tl and match_kind, so the caller must have set all three before this
  // runs.
  const UserFacts facts = user_facts(c.text, c.canonical_tl, c.match_kind, frequencies, now_ms, context_ranks);
  c.user_score = facts.user_score;
  c.context_rank = facts.context_rank;
}

// The start fills the high 32 bits and the end the low 32, so {0, 5} and {5, 0} differ. Equal
// hashes merely bring items together: kept_once_per_reading still compares readings and spans, so
// a collision costs time but drops nothing.
std::size_t reading_span_hash(std::string_view reading, Span span) {
  return common::hash_combine(std::hash<std::string_view>{}(reading), std::size_t{span.first} << 32 | span.second);
}

// Which custom entries a key takes, by how far its body reaches into the entry's reading.
bool takes_custom_entry(const reach::SyllableReach& reach, std::size_t body_length, std::uint8_t match_kind) {
  const auto& ends = reach.ends;
  const bool partial_ok = match_kind != ranking::sort_key::kMatchExact;
  // Without syllable ends there is no proof that the body covers the whole reading, so an exact
  // match refuses the entry and the other kinds take it.
  if (ends.empty()) return partial_ok;
  if (ends.back() == body_length) return true;
  // With a body of 5 bytes, ends {3, 5} were taken above for every match kind. Ends {3, 5, 8} are
  // refused here, as a whole syllable lies past the body, and {3, 7} go on to the last line, since
  // the body stops inside the last syllable.
  if (ends.size() >= 2 && ends[ends.size() - 2] >= body_length) return false;
  return partial_ok;
}

template <class T>
void retain_kept(std::vector<T>& list, const std::vector<bool>& keep) {
  // Closes the gaps in place and keeps the order. `keep` is read by the original index and must be
  // as long as the list.
  std::size_t out = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!keep[i]) continue;
    // An element already in its place is left alone, because moving a string onto itself may lose
    // its contents.
    if (out != i) list[out] = std::move(list[i]);
    ++out;
  }
  list.resize(out);
}

}  // namespace

// The facts a look-up that misses would give: the score of an empty frequency row and no context
// rank. The short cuts below return this in place of a look-up, so it must stay equal to what
// facts_and_row_under finds for an unknown pair.
UserFacts facts_of_nothing_stored(std::uint8_t match_kind, std::int64_t now_ms) {
  const bool abbreviation = match_kind == ranking::sort_key::kMatchAbbreviation;
  return {ranking::score::user_score(ranking::score::FrequencyData{}, abbreviation, now_ms),
          ranking::context::kNoContextRank};
}

namespace {

// Expects display_key in the form learning_hanji_key gives; a raw text with joins could miss its
// row. The row is returned with the facts so that a caller needing both looks it up once.
FactsAndRow facts_and_row_under(std::string_view display_key, std::string_view canonical_tl, std::uint8_t match_kind,
                                const ranking::score::FrequencyMap& frequencies, std::int64_t now_ms,
                                const ranking::context::ContextRanks& context_ranks) {
  const bool abbreviation = match_kind == ranking::sort_key::kMatchAbbreviation;
  const ranking::score::FrequencyData row = frequencies.get(display_key, canonical_tl);
  return {{ranking::score::user_score(row, abbreviation, now_ms), context_ranks.rank(display_key, canonical_tl),
           ranking::score::moves_with_clock(row, abbreviation)},
          row};
}

}  // namespace

// Takes the keys of both maps, because a hit in either one changes a candidate's facts. A sieve
// built before a map gained a key would make record_user_facts treat that key as not stored.
TextSieve stored_display_keys(const ranking::score::FrequencyMap& frequencies,
                              const ranking::context::ContextRanks& context_ranks) {
  TextSieve sieve;
  for (const auto& [key, readings] : frequencies.by_display) sieve.add(key);
  for (const auto& [key, readings] : context_ranks.by_display) sieve.add(key);
  return sieve;
}

UserFacts user_facts(std::string_view text, std::string_view canonical_tl, std::uint8_t match_kind,
                     const ranking::score::FrequencyMap& frequencies, std::int64_t now_ms,
                     const ranking::context::ContextRanks& context_ranks) {
  return user_facts_and_row(text, canonical_tl, match_kind, frequencies, now_ms, context_ranks).facts;
}

FactsAndRow user_facts_and_row(std::string_view text, std::string_view canonical_tl, std::uint8_t match_kind,
                               const ranking::score::FrequencyMap& frequencies, std::int64_t now_ms,
                               const ranking::context::ContextRanks& context_ranks) {
  if (frequencies.by_display.empty() && context_ranks.by_display.empty()) {
    // Nothing stored to find: the display key would only be built to miss.
    return {facts_of_nothing_stored(match_kind, now_ms), {}};
  }
  // Borrowed unless the text has joins to drop: ranking a short key's records made a key for each of them.
  const phonetics::khinsiann::HanjiText learning_key = phonetics::khinsiann::learning_hanji_key(text);
  // learning_key has to stay a named local: the view may point into it and is used throughout the
  // look-up.
  return facts_and_row_under(learning_key.view(), canonical_tl, match_kind, frequencies, now_ms, context_ranks);
}

// Adds a tenth of the frequency for each syllable after the first: 200 with three syllables
// becomes 240. A count of 0 is treated as one syllable, since 0 - 1 would wrap to 255 in eight
// bits.
float weighted_frequency(std::uint32_t frequency, std::uint8_t syllable_count) {
  const std::uint8_t beyond_first = syllable_count == 0 ? 0 : syllable_count - 1;
  return static_cast<float>(frequency) * (static_cast<float>(beyond_first) * 0.1f + 1.0f);
}

namespace {

// Every field of the record's candidate but its texts and the user's facts.
RawCandidate candidate_facts(const dictionary_reader::DictionaryRecord& record, std::uint16_t sources, Span span,
                             std::uint8_t match_kind) {
  RawCandidate c;
  c.span = span;
  c.match_kind = match_kind;
  c.sources = sources;
  c.is_custom = false;
  c.record_id = record.id;
  c.frequency = record.frequency;
  c.cost = record.cost;
  c.syllable_count = record.syllable_count;
  c.weighted_frequency = weighted_frequency(record.frequency, record.syllable_count);
  return c;
}

}  // namespace

RawCandidate record_to_candidate(dictionary_reader::DictionaryRecord record, std::uint16_t sources,
                                 std::uint32_t start, std::uint32_t end,
                                 const ranking::score::FrequencyMap& frequencies, std::int64_t now_ms,
                                 const ranking::context::ContextRanks& context_ranks, std::uint8_t match_kind) {
  RawCandidate c = candidate_facts(record, sources, {start, end}, match_kind);
  // The text and the canonical reading are copied before roman and hanji are moved out below; in
  // the other order they would be copied from moved-from strings. A record without a Han form
  // shows its romanisation.
  c.text = record.hanji ? *record.hanji : record.roman;
  c.canonical_tl = record.roman;
  c.roman = std::move(record.roman);
  c.hanji = std::move(record.hanji);
  apply_user_facts(c, frequencies, now_ms, context_ranks);
  return c;
}

// Copies from a record the caller keeps and takes facts worked out beforehand. These must have
// been computed for this record and this match kind, or the candidate will differ from the one
// record_to_candidate builds.
RawCandidate record_candidate(const dictionary_reader::DictionaryRecord& record, std::uint16_t sources, Span span,
                              std::uint8_t match_kind, const UserFacts& facts) {
  RawCandidate c = candidate_facts(record, sources, span, match_kind);
  c.text = record.hanji ? *record.hanji : record.roman;
  c.canonical_tl = record.roman;
  c.roman = record.roman;
  c.hanji = record.hanji;
  c.user_score = facts.user_score;
  c.context_rank = facts.context_rank;
  return c;
}

// Gives a record's facts without building its candidate. It picks the text as record_to_candidate
// does, Han form first and then romanisation, so both reach the same stored row. The context's
// frequencies and ranks must be set, as both pointers are dereferenced.
UserFacts record_user_facts(const dictionary_reader::DictionaryRecord& record, std::uint8_t match_kind,
                            const ContinuousFetchCtx& ctx) {
  return user_facts(record.hanji ? std::string_view(*record.hanji) : std::string_view(record.roman), record.roman,
                    match_kind, *ctx.frequencies, ctx.now_ms, *ctx.context_ranks);
}

// Uses the same learning key that record_user_facts passes to the sieve, so slot and test speak of
// the same text.
std::uint8_t record_stored_slot(const dictionary_reader::DictionaryRecord& record) {
  const std::string_view text = record.hanji ? std::string_view(*record.hanji) : std::string_view(record.roman);
  return TextSieve::slot(phonetics::khinsiann::learning_hanji_key(text).view());
}

// Tries the cheapest answer first: nothing stored at all, then a key the sieve does not hold, then
// the real look-up. `stored` must come from stored_display_keys over the same maps as the context,
// because a key it rules out is not looked up in either map.
UserFacts record_user_facts(const dictionary_reader::DictionaryRecord& record, std::uint8_t match_kind,
                            const ContinuousFetchCtx& ctx, const TextSieve& stored) {
  if (ctx.frequencies->by_display.empty() && ctx.context_ranks->by_display.empty()) {
    return facts_of_nothing_stored(match_kind, ctx.now_ms);
  }
  const std::string_view text = record.hanji ? std::string_view(*record.hanji) : std::string_view(record.roman);
  const phonetics::khinsiann::HanjiText learning_key = phonetics::khinsiann::learning_hanji_key(text);
  if (!stored.may_hold(learning_key.view())) return facts_of_nothing_stored(match_kind, ctx.now_ms);
  return facts_and_row_under(learning_key.view(), record.roman, match_kind, *ctx.frequencies, ctx.now_ms,
                             *ctx.context_ranks)
      .facts;
}

namespace {

// The mode an entry's romanisation is read in: phonetic-symbol input lists entries written in letters as TL.
std::uint8_t custom_entry_mode(std::string_view roman, std::uint8_t input_mode) {
  // An entry written in letters, such as "tai5", is read in mode 0 under phonetic-symbol input;
  // one written in symbols keeps mode 2. In the other modes the input mode passes through
  // unchanged.
  return input_mode == kModeTps && !forms::is_zhuyin(roman) ? 0 : input_mode;
}

}  // namespace

std::string custom_entry_canonical_tl(std::string_view roman, std::uint8_t input_mode) {
  return forms::canonical_tl_form(roman, custom_entry_mode(roman, input_mode));
}

// Chooses the mode as custom_entry_canonical_tl does, but asks the context's custom readings for
// the result instead of converting the romanisation here.
std::string custom_canonical_tl(const ContinuousFetchCtx& ctx, std::string_view roman, std::uint8_t input_mode) {
  return ctx.custom_readings().canonical(roman, custom_entry_mode(roman, input_mode));
}

RawCandidate custom_entry_to_candidate(const CustomEntry& entry, std::uint32_t start, std::uint32_t end,
                                       const ranking::score::FrequencyMap& frequencies, std::int64_t now_ms,
                                       const ranking::context::ContextRanks& context_ranks, std::uint8_t match_kind,
                                       std::uint8_t input_mode) {
  return custom_entry_to_candidate(entry, custom_entry_canonical_tl(entry.roman, input_mode), start, end, frequencies,
                                   now_ms, context_ranks, match_kind);
}

// canonical_tl must be the entry's own reading as custom_entry_canonical_tl gives it: it is half
// of the key to the user's facts, sets the syllable count and is the text shown when the entry has
// no Han form. Record id, frequency, cost and sources stay at their defaults.
RawCandidate custom_entry_to_candidate(const CustomEntry& entry, std::string canonical_tl, std::uint32_t start,
                                       std::uint32_t end, const ranking::score::FrequencyMap& frequencies,
                                       std::int64_t now_ms, const ranking::context::ContextRanks& context_ranks,
                                       std::uint8_t match_kind) {
  RawCandidate c;
  c.canonical_tl = std::move(canonical_tl);
  // From here on the reading is taken from c.canonical_tl, as the parameter has been moved from.
  c.text = entry.hanji ? *entry.hanji : c.canonical_tl;
  c.roman = entry.roman;
  c.hanji = entry.hanji;
  c.span = {start, end};
  c.match_kind = match_kind;
  c.is_custom = true;
  c.syllable_count = tl_syllable_count(c.canonical_tl);
  apply_user_facts(c, frequencies, now_ms, context_ranks);
  return c;
}

// Dresses the phrase as a dictionary record so that it goes through record_to_candidate. It comes
// out with record id 0, no source bits and is_custom false, which is also how deduplication weighs
// it.
RawCandidate learned_entry_to_candidate(const LearnedEntry& entry, std::uint32_t start, std::uint32_t end,
                                        const ranking::score::FrequencyMap& frequencies, std::int64_t now_ms,
                                        const ranking::context::ContextRanks& context_ranks,
                                        std::uint8_t match_kind) {
  dictionary_reader::DictionaryRecord record;
  record.id = 0;
  record.roman = entry.canonical_tl;
  record.hanji = entry.hanji;
  // The largest 16-bit value stands in, as a learned phrase brings no cost of its own.
  record.cost = 0xFFFF;
  record.syllable_count = tl_syllable_count(entry.canonical_tl);
  return record_to_candidate(std::move(record), 0, start, end, frequencies, now_ms, context_ranks, match_kind);
}

std::vector<RawCandidate> merge_custom_dedupe_sort(std::vector<RawCandidate> candidates, const ContinuousFetchCtx& ctx,
                                                   std::uint32_t target_end, std::optional<std::string_view> key,
                                                   std::uint8_t match_kind) {
  return merge_custom_dedupe_sort(std::move(candidates), ctx, target_end, key, match_kind,
                                  std::numeric_limits<std::size_t>::max());
}

// Custom entries are matched against the key here, and without a key, or with one that has no
// colon, none are taken. Learned phrases are not compared with the key: the context's list is
// taken as it stands and tested against the pin alone. Every entry spans from 0 to target_end.
std::vector<RawCandidate> user_entries_for_key(const ContinuousFetchCtx& ctx, std::uint32_t target_end,
                                               std::optional<std::string_view> key, std::uint8_t match_kind) {
  std::vector<RawCandidate> entries;
  if (key && !ctx.custom.empty()) {
    // Spaces and hyphens are dropped so that the lengths compared below count letters, digits or
    // symbols alone: "tl:tai5-gi2" becomes "tl:tai5gi2", split into "tl:" and "tai5gi2".
    std::string compact;
    for (const char ch : *key) {
      if (ch != ' ' && ch != '-') compact.push_back(ch);
    }
    if (const std::size_t colon = compact.find(':'); colon != std::string::npos) {
      const std::string_view name_space = std::string_view(compact).substr(0, colon + 1);
      const std::string_view body = std::string_view(compact).substr(colon + 1);
      // Most entries a prefix search brings go on a syllable or more past the body, which a key never takes and
      // which is told without their whole face.
      const bool stops_first = name_space == "tl:" || name_space == "tps:";
      forms::Face scratch;
      for (const CustomEntry& entry : ctx.custom) {
        const std::string& reading = ctx.custom_readings().of(entry.roman);
        // The context's syllable forms: the same entries come back on every keystroke.
        if (stops_first && reach::SyllableReach::stops_before_last_syllable(name_space, body, reading, body.size(),
                                                                            ctx.forms(), scratch)) {
          continue;
        }
        // No reach means the body does not fit the reading, and the entry is skipped. The
        // canonical reading is fetched last, once the reach and the pin have both let the entry
        // through.
        const auto reach = reach::SyllableReach::syllable_ends(name_space, body, reading, ctx.forms());
        if (!reach || !takes_custom_entry(*reach, body.size(), match_kind)) continue;
        if (!ctx.pin.admits_custom(entry.roman, ctx.input_mode, ctx.forms())) continue;
        std::string canonical = custom_canonical_tl(ctx, entry.roman, ctx.input_mode);
        entries.push_back(custom_entry_to_candidate(entry, std::move(canonical), 0, target_end, *ctx.frequencies,
                                                    ctx.now_ms, *ctx.context_ranks, match_kind));
      }
    }
  }
  for (const LearnedEntry& phrase : ctx.learned) {
    if (!ctx.pin.admits(std::nullopt, phrase.canonical_tl, ctx.forms())) continue;
    entries.push_back(learned_entry_to_candidate(phrase, 0, target_end, *ctx.frequencies, ctx.now_ms,
                                                 *ctx.context_ranks, match_kind));
  }
  return entries;
}

std::vector<RawCandidate> merge_custom_dedupe_sort(std::vector<RawCandidate> candidates, const ContinuousFetchCtx& ctx,
                                                   std::uint32_t target_end, std::optional<std::string_view> key,
                                                   std::uint8_t match_kind, std::size_t limit) {
  std::vector<RawCandidate> entries = user_entries_for_key(ctx, target_end, key, match_kind);
  // The user's entries go behind the fetched candidates. Deduplication keeps the earlier of two
  // equals, so at the same source priority the fetched one stays.
  candidates.insert(candidates.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  dedupe_by_roman_hanji_span(candidates, ctx.khinsiann);
  // Sorting comes after deduplication so that `limit` applies to distinct candidates; the other
  // way round, repeats would use up places in the list.
  return ranking::sort_key::sort_by_candidate_key(
      std::move(candidates), target_end, [](const RawCandidate& c) { return c.rank_facts(); }, limit);
}

// Marks one item to keep for each reading, span and rendered Han form. Sorted hashes give runs,
// each run is split into groups of truly equal reading and span, and within a group the rendered
// forms are sorted so that repeats stand side by side. `keep` follows the order of the items, and
// a lone item is kept without any rendering.
std::vector<bool> kept_once_per_reading(std::span<const DedupeItem> items, bool khinsiann) {
  std::vector<bool> keep(items.size(), true);
  if (items.size() < 2) return keep;
  // Items that share reading and span are found by sorting their hashes (a list holds a few hundred, and a
  // node-based map costs more than the rest of the work); the Han form is rendered for those items alone.
  std::vector<std::pair<std::size_t, std::uint32_t>> hashed;
  hashed.reserve(items.size());
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    hashed.emplace_back(reading_span_hash(items[i].reading, items[i].span), i);
  }
  std::sort(hashed.begin(), hashed.end());  // equal hashes in item order

  std::vector<std::uint32_t> group;
  std::vector<std::string> owned;  // Han forms the rendering changes; `rendered` views them
  std::vector<std::optional<std::string_view>> rendered;
  std::vector<std::size_t> order;
  std::vector<bool> grouped;
  for (std::size_t run = 0; run < hashed.size();) {
    std::size_t run_end = run + 1;
    while (run_end < hashed.size() && hashed[run_end].first == hashed[run].first) ++run_end;
    // One run can mix different readings whose hashes collide. The flags mark items already
    // gathered into a group, so that each item belongs to exactly one.
    grouped.assign(run_end - run, false);
    for (std::size_t x = run; x < run_end; ++x) {
      if (grouped[x - run]) continue;
      const DedupeItem& first = items[hashed[x].second];
      group.assign(1, hashed[x].second);
      for (std::size_t y = x + 1; y < run_end; ++y) {
        const DedupeItem& other = items[hashed[y].second];
        if (grouped[y - run] || other.reading != first.reading || other.span != first.span) continue;
        grouped[y - run] = true;
        group.push_back(hashed[y].second);
      }
      if (group.size() < 2) continue;
      owned.clear();
      owned.reserve(group.size());  // no reallocation: the views stay valid
      rendered.clear();
      for (const std::uint32_t i : group) {
        const DedupeItem& item = items[i];
        if (!item.hanji) {
          // A missing Han form counts as a form of its own: two items without one are repeats of
          // each other, but neither matches an item that has one, even an empty one.
          rendered.emplace_back(std::nullopt);
        } else if (phonetics::khinsiann::khinsiann_may_change(*item.hanji, item.canonical_tl, khinsiann)) {
          owned.push_back(forms::render_hanji_khinsiann(*item.hanji, item.canonical_tl, khinsiann));
          rendered.emplace_back(owned.back());
        } else {
          rendered.emplace_back(*item.hanji);
        }
      }
      // Per rendered Han form, the best priority stays, the earlier on a tie (the group is in item order). A
      // short key's group can hold dozens of Han forms of one reading: sorted, not compared pairwise.
      order.resize(group.size());
      std::iota(order.begin(), order.end(), std::size_t{0});
      // A lower priority number wins. If items 4, 7 and 9 render as 台語, 台語 and 臺語 with priorities
      // 2, 0 and 0, the order is 7, 4, 9; item 4 repeats the form before it and is dropped, while
      // 7 and 9 stay.
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (rendered[a] != rendered[b]) return rendered[a] < rendered[b];
        const std::uint8_t pa = items[group[a]].priority;
        const std::uint8_t pb = items[group[b]].priority;
        return pa != pb ? pa < pb : a < b;
      });
      for (std::size_t k = 1; k < order.size(); ++k) {
        if (rendered[order[k]] == rendered[order[k - 1]]) keep[group[order[k]]] = false;
      }
    }
    run = run_end;
  }
  return keep;
}

// readings[i] must belong to candidates[i]. The caller chooses which reading counts, the one
// written or the canonical one.
void dedupe_by_reading(std::vector<RawCandidate>& candidates, bool khinsiann,
                       const std::vector<std::string_view>& readings) {
  std::vector<DedupeItem> items;
  items.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const RawCandidate& c = candidates[i];
    items.push_back(DedupeItem{readings[i], c.hanji ? &*c.hanji : nullptr, c.canonical_tl, c.span,
                               ranking::sort_key::source_priority(c.is_custom, c.sources)});
  }
  // The items point into the candidates' own strings, so the whole `keep` list has to be ready
  // before the first candidate is moved.
  retain_kept(candidates, kept_once_per_reading(items, khinsiann));
}

// Applies the candidates' rule before any candidate is built, which spares the work on repeats.
// All records get the span {0, 0}, so reading and Han form alone decide; the records passed in
// should therefore belong to the same span.
void dedupe_records(std::vector<AdmittedRecord>& records, bool khinsiann) {
  std::vector<DedupeItem> items;
  items.reserve(records.size());
  for (const AdmittedRecord& a : records) {
    const auto& r = a.record;
    items.push_back(DedupeItem{r.roman, r.hanji ? &*r.hanji : nullptr, r.roman, Span{0, 0},
                               ranking::sort_key::source_priority(false, a.sources)});
  }
  retain_kept(records, kept_once_per_reading(items, khinsiann));
}

// The first pass compares readings as written. The second compares canonical ones, so that a
// custom entry in another spelling meets the dictionary word it repeats. Without custom entries it
// is skipped: candidates made from records and learned phrases carry the same string in roman and
// canonical_tl, so it would find nothing new.
void dedupe_by_roman_hanji_span(std::vector<RawCandidate>& candidates, bool khinsiann) {
  dedupe_by_reading(candidates, khinsiann, [](const RawCandidate& c) -> std::string_view { return c.roman; });
  if (std::any_of(candidates.begin(), candidates.end(), [](const RawCandidate& c) { return c.is_custom; })) {
    dedupe_by_reading(candidates, khinsiann, [](const RawCandidate& c) -> std::string_view { return c.canonical_tl; });
  }
}

// Counts the pieces between spaces, tabs and hyphens. Separators in a row count once, so
// "tai5-gi2" and "tai5--gi2" both give 2.
std::uint8_t tl_syllable_count(std::string_view reading) {
  std::size_t count = 0;
  bool in_piece = false;
  for (const char ch : reading) {
    const bool separator = ch == ' ' || ch == '\t' || ch == '-';
    if (!separator && !in_piece) ++count;
    in_piece = !separator;
  }
  // An empty reading, or one of separators alone, still counts as one syllable, and counts above
  // 255 are capped so that they do not wrap in eight bits.
  if (count == 0) return 1;
  return static_cast<std::uint8_t>(std::min<std::size_t>(count, 255));
}

}  // namespace palvo::lexicon::continuous::candidate
