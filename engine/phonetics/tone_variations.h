// The tone-marked forms of every vowel and vowel-like letter group, per romanisation and merged.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace palvo::phonetics::tone_variations {

// Base (unmarked letter or group) to its marked forms, in tone order 2, 3, 5, 6, 7, 8, 9.
using ToneVariationTable = std::map<std::string, std::vector<std::string>, std::less<>>;

// NFC of head + the tone's mark + tail, for each marked tone.
std::vector<std::string> build_variations(std::string_view head, std::string_view tail, bool tl);

std::string uppercase_first_only(std::string_view text);

// The digraph a+b under its lower, capitalised and upper-case forms; the mark goes on the first letter.
void insert_digraph(ToneVariationTable& table, std::string_view a, std::string_view b, bool tl);

// tl false: the POJ table (28 bases); true: the TL table (29 bases).
ToneVariationTable build_mode_map(bool tl);

// Every base of either table; per position the TL form first, each distinct form once.
ToneVariationTable build_universal_map(const ToneVariationTable& poj, const ToneVariationTable& tl);

}  // namespace palvo::phonetics::tone_variations
