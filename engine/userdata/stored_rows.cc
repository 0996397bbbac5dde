/*
 * Turns rows of the frequency and learned-phrase stores into the plain structs that ranking and
 * conversion read, and builds the keys those look-ups use. Words go to the frequency store, and
 * the rows that come back pass through entries_of and frequency_entry, which split and clamp the
 * counts. Span texts go to the learned-phrase store under one fixed family and form. A missing
 * store or a failed frequency read ends as an empty vector or nullopt, so no error reaches the
 * caller.
 */
#include "engine/userdata/stored_rows.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "engine/common/unicode.h"
#include "engine/phonetics/khinsiann.h"
#include "engine/userdata/learned_phrases.h"

namespace palvo::userdata::stored_rows {

namespace {

// Clamps before narrowing, so a large count saturates instead of wrapping: 3000000000 becomes
// 2147483647 and -5 becomes 0.
std::int32_t to_int32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, 0x7FFFFFFF));
}

}  // namespace

StoredFrequency frequency_entry(const frequency::FrequencyRow& row) {
  // Counts come from files and imports: both are held at 0 or more first, so the difference cannot overflow.
  const std::int64_t abbrev = std::max<std::int64_t>(row.abbrev_count, 0);
  const std::int64_t count = std::max<std::int64_t>(row.count, 0);
  // An abbreviation count above the total gives 0 plain picks, not a negative number: count 3 with
  // abbrev_count 5 gives 0 and 5, while 10 with 4 gives 6 and 4.
  const std::int64_t plain = std::max<std::int64_t>(count - abbrev, 0);
  return StoredFrequency{row.word,         row.tl,           to_int32(plain),
                         row.last_used_ms, to_int32(abbrev), row.abbrev_last_used_ms};
}

std::vector<std::string> distinct_learning_keys(const std::vector<std::string>& words) {
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  for (const std::string& word : words) {
    std::string key = phonetics::khinsiann::learning_hanji_key(word).to_string();
    // insert copies the key into the set, so moving it into the result afterwards leaves the set
    // intact.
    if (seen.insert(key).second) keys.push_back(std::move(key));
  }
  return keys;
}

namespace {

std::vector<StoredFrequency> entries_of(std::vector<frequency::FrequencyRow>&& rows) {
  std::vector<StoredFrequency> entries;
  entries.reserve(rows.size());
  for (auto& row : rows) {
    // Only the numbers go through frequency_entry; the two texts are moved in afterwards, because
    // its const parameter would force a copy of each.
    StoredFrequency entry = frequency_entry(
        frequency::FrequencyRow{{}, {}, row.count, row.last_used_ms, row.abbrev_count, row.abbrev_last_used_ms});
    entry.word = std::move(row.word);
    entry.tl = std::move(row.tl);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

std::vector<StoredFrequency> frequencies_for_words(const stores::UserDataStores& stores,
                                                   const std::vector<std::string>& words) {
  if (words.empty() || !stores.frequency) return {};
  auto rows = frequency::UserFrequencyStore::of(stores).rows_for_words(words);
  if (!rows) return {};
  return entries_of(std::move(*rows));
}

std::optional<MarkedStoredFrequencies> marked_frequencies_for_words(const stores::UserDataStores& stores,
                                                                    const std::vector<std::string>& words) {
  // Unlike frequencies_for_words, an empty word list still goes to the store, so the caller gets a
  // serial and a clock even then.
  if (!stores.frequency) return std::nullopt;
  auto marked = frequency::UserFrequencyStore::of(stores).marked_rows_for_words(words);
  if (!marked) return std::nullopt;
  return MarkedStoredFrequencies{entries_of(std::move(marked->rows)), marked->serial, marked->now_s};
}

std::vector<CustomSearchKey> edge_search_keys(const std::vector<std::string>& keys) {
  std::vector<CustomSearchKey> search_keys;
  search_keys.reserve(keys.size());
  for (const std::string& key : keys) search_keys.push_back(CustomSearchKey{key, "tps", "notone"});
  return search_keys;
}

std::vector<StoredLearnedEntry> learned_entries_for_edge_keys(const stores::UserDataStores& stores,
                                                              const std::vector<std::string>& keys) {
  if (keys.empty() || !stores.learned_phrases) return {};
  std::vector<StoredLearnedEntry> entries;
  for (auto& row : learned_phrases::LearnedPhraseStore::of(stores).rows_under_keys("tps", "notone", keys)) {
    entries.push_back(StoredLearnedEntry{std::move(row.hanzi), unicode::to_lower(row.roman)});
  }
  return entries;
}

}  // namespace palvo::userdata::stored_rows
