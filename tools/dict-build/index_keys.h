// The keys the prefix index and the syllable inventory hold, derived through phonetics.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/dict-build/lexicon_model.h"

namespace palvo::dict_build {

// Every key text (namespace included, without separator and id) under which the index lists a record:
//   tl:  the numeric face (a digit on every syllable) and the toneless face of the reading
//   poj: the same for the POJ rewrite of the reading
//   tps: the phonetic-symbol face with and without tones
//   tl-abbrev:, poj-abbrev:, tps-abbrev: the syllable initials, for words of two or more syllables
//   hanzi: the Han form as it stands
// Without repeats, in a fixed order.
std::vector<std::string> record_index_keys(const LexiconEntry& entry);

// The syllable inventory: every syllable of the model under "tl:", "poj:" and "tps:", with and without its tone.
// A syllable takes the tones its final allows (stop finals 4 and 8, others 1, 2, 3, 5, 6, 7, 9), plus every tone
// some reading of the dictionary gives it. Sorted, without repeats.
std::vector<std::string> syllable_inventory_keys(const std::vector<std::string>& readings);

}  // namespace palvo::dict_build
