// Search keys of the user's own words: the keys stored with a custom entry, and the one key a query is turned
// into. Three families ("tl", "poj", "tps") in three forms ("num", "notone", "abbrev").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvo::phonetics::custom_search {

struct CustomSearchKey {
  std::string key;
  std::string family;  // "tl", "poj" or "tps"
  std::string form;    // "num", "notone" or "abbrev"
  friend bool operator==(const CustomSearchKey&, const CustomSearchKey&) = default;
};

// At most twelve keys, in derivation order, without repeated (family, form, key) triples.
std::vector<CustomSearchKey> derive_custom_search_keys(std::string_view roman);

// The key a typed query is compared with; `mode_name` is the input-mode name. Nothing for a blank query.
std::optional<CustomSearchKey> derive_custom_query_key(std::string_view query, std::string_view mode_name);

// Appends the num, notone and abbrev keys of one romanised reading (those that are not empty).
void push_latin_family(std::vector<CustomSearchKey>& list, bool poj, std::string_view reading);

// Lower-case base form without spaces and hyphens ("Tai5-Bun5" -> "tai5bun5").
std::string fuse_latin_numeric(std::string_view text);

}  // namespace palvo::phonetics::custom_search
