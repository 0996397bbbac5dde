#include "engine/dispatch/stored_rows_port.h"

#include <limits>

#include "engine/userdata/custom_dictionary.h"
#include "engine/userdata/stored_rows.h"

namespace palvo::dispatch::user_data {

namespace stored_rows = userdata::stored_rows;

std::int64_t epoch_ms(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  if (since.count() <= 0) return 0;
  // Whole milliseconds, truncated; the clock's range cannot overflow a 64-bit millisecond count by division.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? std::numeric_limits<std::int64_t>::max() : ms;
}

composing::UserRows StoredRows::rows_for_edge_keys(const std::vector<std::string>& keys) {
  composing::UserRows rows;
  if (!config_.custom_dictionary_disabled() && stores_.custom_dictionary) {
    for (auto& row : userdata::custom_dictionary::rows_for_search_keys(
             *stores_.custom_dictionary, stored_rows::edge_search_keys(keys), userdata::custom_dictionary::kRowsPerEdgeKey)) {
      lexicon::CustomEntry entry;
      entry.roman = std::move(row.roman);
      if (!row.hanzi.empty()) entry.hanji = std::move(row.hanzi);
      rows.custom.push_back(std::move(entry));
    }
  }
  for (auto& entry : stored_rows::learned_entries_for_edge_keys(stores_, keys)) {
    rows.learned.push_back(lexicon::LearnedEntry{std::move(entry.hanji), std::move(entry.canonical_tl)});
  }
  return rows;
}

ranking::score::FrequencyMap frequency_map_for_words(const userdata::stores::UserDataStores& stores,
                                                     const std::vector<std::string>& words) {
  ranking::score::FrequencyMap map;
  for (auto& row : stored_rows::frequencies_for_words(stores, words)) {
    map.by_display[row.word][row.tl] =
        ranking::score::FrequencyData{row.count, row.last_used_ms, row.abbrev_count, row.abbrev_last_used_ms};
  }
  return map;
}

ranking::score::FrequencyMap StoredRows::rows_for_words(const std::vector<std::string>& words) {
  return frequency_map_for_words(stores_, words);
}

std::int64_t StoredRows::now_ms() { return epoch_ms(clock_()); }

}  // namespace palvo::dispatch::user_data
