/*
 * Reads a request's custom entries, learned phrases and word frequencies out of the user-data
 * stores and reshapes them into the records that composing and ranking work with. The plain
 * readers return whatever rows they got, while the marked ones also return store serials, or
 * nothing at all when a needed serial or read is not to be had. Custom entries are read only when
 * the config leaves them enabled and the store is present; learned phrases do not depend on that
 * setting. StoredRows keeps references to the stores and the config, so both must outlive it.
 */
#include "engine/dispatch/stored_rows_port.h"

#include <limits>

#include "engine/common/unicode.h"
#include "engine/userdata/custom_dictionary.h"
#include "engine/userdata/learned_phrases.h"
#include "engine/userdata/stored_rows.h"

namespace palvo::dispatch::user_data {

namespace stored_rows = userdata::stored_rows;

std::int64_t epoch_ms(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  // The epoch itself and times before it give 0, so what follows works on a positive duration: 1.9
  // ms becomes 1.
  if (since.count() <= 0) return 0;
  // Whole milliseconds, truncated; the clock's range cannot overflow a 64-bit millisecond count by division.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A positive duration cannot have a negative count, so a negative value is treated as overflow
  // and answered with the largest one.
  return ms < 0 ? std::numeric_limits<std::int64_t>::max() : ms;
}

// The rows of all keys come back in one flat list, without telling which key found them;
// rows_for_each_edge_key keeps them apart.
composing::UserRows StoredRows::rows_for_edge_keys(const std::vector<std::string>& keys) {
  composing::UserRows rows;
  if (!config_.custom_dictionary_disabled() && stores_.custom_dictionary) {
    for (auto& row : userdata::custom_dictionary::rows_for_search_keys(
             *stores_.custom_dictionary, stored_rows::edge_search_keys(keys), userdata::custom_dictionary::kRowsPerEdgeKey)) {
      lexicon::CustomEntry entry;
      entry.roman = std::move(row.roman);
      // An entry stored with an empty hanzi keeps hanji at its default, so it differs from one
      // that has a text.
      if (!row.hanzi.empty()) entry.hanji = std::move(row.hanzi);
      rows.custom.push_back(std::move(entry));
    }
  }
  for (auto& entry : stored_rows::learned_entries_for_edge_keys(stores_, keys)) {
    rows.learned.push_back(lexicon::LearnedEntry{std::move(entry.hanji), std::move(entry.canonical_tl)});
  }
  return rows;
}

namespace {

// Groups rows by word, then by tl, so two readings of one word keep separate counts. If a word and
// tl pair came twice, the later row would replace the earlier one.
ranking::score::FrequencyMap map_of(std::vector<userdata::stored_rows::StoredFrequency>&& rows) {
  ranking::score::FrequencyMap map;
  for (auto& row : rows) {
    map.by_display[row.word][row.tl] =
        ranking::score::FrequencyData{row.count, row.last_used_ms, row.abbrev_count, row.abbrev_last_used_ms};
  }
  return map;
}

}  // namespace

ranking::score::FrequencyMap frequency_map_for_words(const userdata::stores::UserDataStores& stores,
                                                     const std::vector<std::string>& words) {
  return map_of(stored_rows::frequencies_for_words(stores, words));
}

ranking::score::FrequencyMap StoredRows::rows_for_words(const std::vector<std::string>& words) {
  return frequency_map_for_words(stores_, words);
}

std::optional<composing::MarkedFrequencies> StoredRows::marked_rows_for_words(const std::vector<std::string>& words) {
  auto marked = stored_rows::marked_frequencies_for_words(stores_, words);
  // No value means the read gave no answer; an empty map with a serial means it did and found
  // nothing.
  if (!marked) return std::nullopt;
  return composing::MarkedFrequencies{map_of(std::move(marked->rows)), marked->serial, marked->now_s};
}

std::int64_t StoredRows::now_ms() { return epoch_ms(clock_()); }

// A disabled or absent store leaves its mark at the default, but a store that is there and gives
// no serial voids the whole answer, so a caller never gets one mark without the other.
std::optional<composing::EdgeRowsMarks> StoredRows::edge_rows_marks() {
  composing::EdgeRowsMarks marks;
  if (!config_.custom_dictionary_disabled() && stores_.custom_dictionary) {
    const auto serial = userdata::custom_dictionary::view_serial(*stores_.custom_dictionary);
    if (!serial) return std::nullopt;
    marks.custom = *serial;
  }
  if (stores_.learned_phrases) {
    const auto serial = userdata::learned_phrases::LearnedPhraseStore::of(stores_).view_serial();
    if (!serial) return std::nullopt;
    marks.learned = *serial;
  }
  return marks;
}

std::optional<composing::EdgeRowsByKey> StoredRows::rows_for_each_edge_key(const std::vector<std::string>& keys) {
  composing::EdgeRowsByKey answer;
  // One slot per key, in the order of the keys: for "tai" and "uan" the rows go to slots 0 and 1.
  // A key that finds nothing keeps an empty slot.
  answer.rows.resize(keys.size());
  if (!config_.custom_dictionary_disabled() && stores_.custom_dictionary) {
    auto found = userdata::custom_dictionary::rows_for_each_search_key(
        *stores_.custom_dictionary, stored_rows::edge_search_keys(keys), userdata::custom_dictionary::kRowsPerEdgeKey);
    // Without the custom rows no partial answer is given, even if the learned rows could be read.
    if (!found) return std::nullopt;
    answer.marks.custom = found->serial;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      for (auto& row : found->rows[k]) {
        lexicon::CustomEntry entry;
        entry.roman = std::move(row.roman);
        if (!row.hanzi.empty()) entry.hanji = std::move(row.hanzi);
        answer.rows[k].custom.emplace_back(row.entry, std::move(entry));
      }
    }
  }
  if (stores_.learned_phrases) {
    auto found = userdata::learned_phrases::LearnedPhraseStore::of(stores_).rows_under_each_key("tps", "notone", keys);
    if (!found) return std::nullopt;
    answer.marks.learned = found->serial;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      // One key that cannot be read marks only its own slot, so the caller can tell this from an
      // empty result, and the other keys are still filled.
      if (!found->rows[k]) {
        answer.rows[k].learned_unreadable = true;
        continue;
      }
      for (auto& keyed : *found->rows[k]) {
        // The row id travels with the entry, and the roman is lowered here before it is handed on.
        answer.rows[k].learned.emplace_back(
            static_cast<std::uint64_t>(keyed.id),
            lexicon::LearnedEntry{std::move(keyed.row.hanzi), unicode::to_lower(keyed.row.roman)});
      }
    }
  }
  return answer;
}

}  // namespace palvo::dispatch::user_data
