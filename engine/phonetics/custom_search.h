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

// A typed key of the "num" form with its tones left out (form "notone"): the key under which every entry the
// typed key may name is stored, whichever tones the user typed. Nothing for another form, an empty result, or a
// romanised key toned syllable by syllable (its own toned prefix finds all it names).
std::optional<CustomSearchKey> untoned_query_key(const CustomSearchKey& key);

// Whether a stored "num" key agrees with a typed one of the same family: the letters are the same, every tone
// typed is the stored tone, and a syllable typed without a tone takes any. With `whole` the stored key must end
// where the typed one does (trailing tones aside); otherwise the typed key may be a prefix of it.
bool toned_key_agrees(std::string_view family, std::string_view typed, std::string_view stored, bool whole);

// Appends the num, notone and abbrev keys of one romanised reading (those that are not empty).
void push_latin_family(std::vector<CustomSearchKey>& list, bool poj, std::string_view reading);

// Lower-case base form without spaces and hyphens ("Tai5-Bun5" -> "tai5bun5").
std::string fuse_latin_numeric(std::string_view text);

}  // namespace palvo::phonetics::custom_search
