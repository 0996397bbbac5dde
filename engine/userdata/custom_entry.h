// One custom-dictionary entry as the store keeps it, the stored form of its texts, its search keys and the
// LIKE patterns of list filters. Everything here is a pure function, safe on any thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/phonetics/custom_search.h"

namespace palvo::userdata {

using phonetics::custom_search::CustomSearchKey;

// The entry as stored: id is upper-case UUID text; both times are UTC "YYYY-MM-DD HH:MM:SS".
struct CustomDictionaryRow {
  std::string id;
  std::string roman;
  std::string hanzi;
  std::string created_at;
  std::string updated_at;

  // A row under a fresh version 4 UUID (`new` of the store's vocabulary), both times set to `now`.
  static CustomDictionaryRow create(std::string_view roman, std::string_view hanzi,
                                    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  static CustomDictionaryRow with_id(std::string_view id, std::string_view roman, std::string_view hanzi,
                                     std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

  friend bool operator==(const CustomDictionaryRow&, const CustomDictionaryRow&) = default;
};

// Romanisation in, the keys an entry is found under out; nothing and an empty list both mean "not findable".
// Shared between threads, so it must keep no state of its own.
using SearchKeyDeriver = std::function<std::optional<std::vector<CustomSearchKey>>(std::string_view roman)>;

namespace custom_dictionary {

// 36 characters, upper-case hexadecimal, version 4 and variant 10, from the system's secure random source.
std::string new_entry_id();

// UTC seconds as "YYYY-MM-DD HH:MM:SS"; a time before 1970 counts as 1970-01-01 00:00:00.
std::string utc_time_text(std::chrono::system_clock::time_point time);

// The phonetics derivation as a deriver: an empty list for a blank romanisation.
std::optional<std::vector<CustomSearchKey>> derive_search_keys(std::string_view roman);

// Tone digits become tone marks; a Han text that only repeats the romanisation is stored empty.
std::pair<std::string, std::string> stored_columns(std::string_view roman, std::string_view hanzi);
CustomDictionaryRow stored_row(const CustomDictionaryRow& row);

// Backslash, "%" and "_" escaped with a backslash, for "LIKE ? ESCAPE '\'".
std::string escaped_for_like(std::string_view text);
// (roman pattern, hanzi pattern) for a trimmed query: the roman side in tone-mark form.
std::pair<std::string, std::string> filter_patterns(std::string_view query);

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// The most characters a romanisation or a Han text of an entry may hold. Longer entries are refused whichever
// way they come (saved, from a CSV file, from a backup): nobody types them, and their keys would swamp the store.
inline constexpr std::size_t kMaxEntryChars = 1000;
bool too_long(std::string_view roman, std::string_view hanzi);

}  // namespace custom_dictionary
}  // namespace palvo::userdata
