// The read side of the learning stores for the typing path: the user's frequencies of the words of a
// conversion and the learned phrases under the buffer's keys. Every read only tries the store's reader lock:
// a store that is busy, closed or failing gives no rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/userdata/custom_entry.h"
#include "engine/userdata/frequency_store.h"
#include "engine/userdata/stores.h"

namespace palvo::userdata::stored_rows {

// One frequency row as ranking reads it: plain picks and abbreviation picks apart, each 0 … 2147483647.
struct StoredFrequency {
  std::string word;  // the learning key
  std::string tl;
  std::int32_t count = 0;  // plain picks: count − abbrev_count
  std::int64_t last_used_ms = 0;
  std::int32_t abbrev_count = 0;
  std::int64_t abbrev_last_used_ms = 0;
  friend bool operator==(const StoredFrequency&, const StoredFrequency&) = default;
};

// A learned phrase as a conversion offers it: Han text unchanged, reading in lower case.
struct StoredLearnedEntry {
  std::string hanji;
  std::string canonical_tl;
  friend bool operator==(const StoredLearnedEntry&, const StoredLearnedEntry&) = default;
};

StoredFrequency frequency_entry(const frequency::FrequencyRow& row);
// The learning keys of the words, each once, in the order first seen.
std::vector<std::string> distinct_learning_keys(const std::vector<std::string>& words);
// The frequency rows of the words (by their learning keys), in store order; a later row of the same word and
// reading should replace an earlier one in a map. Empty for no words or an unreadable store.
std::vector<StoredFrequency> frequencies_for_words(const stores::UserDataStores& stores,
                                                   const std::vector<std::string>& words);
// The same with the serial of the view they were read from and the clock (seconds since the epoch) stored times
// ahead of it were held to; nothing when the store cannot be read now or there is none.
struct MarkedStoredFrequencies {
  std::vector<StoredFrequency> rows;
  std::uint64_t serial = 0;
  std::int64_t now_s = 0;
};
std::optional<MarkedStoredFrequencies> marked_frequencies_for_words(const stores::UserDataStores& stores,
                                                                    const std::vector<std::string>& words);

// The search keys of the buffer's toneless span texts: family "tps", form "notone", text unchanged.
std::vector<CustomSearchKey> edge_search_keys(const std::vector<std::string>& keys);
// The learned phrases under those keys (five per key, each once); empty when the store cannot be read now.
std::vector<StoredLearnedEntry> learned_entries_for_edge_keys(const stores::UserDataStores& stores,
                                                              const std::vector<std::string>& keys);

}  // namespace palvo::userdata::stored_rows
