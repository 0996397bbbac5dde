// Typed romanisation (or phonetic symbols) to the form the dictionary search looks readings up in.
#pragma once

#include <string>
#include <string_view>

namespace palvo::phonetics::normalization {

// Lower-case syllables, each with its tone digit, without separators ("Tâi-bûn" -> "tai5bun5"). Phonetic
// symbols are read as TL first. Unmarked syllables get a default tone only when some syllable has a mark.
std::string normalize_input(std::string_view text);

// NFD with the POJ signs in TL letters: "ⁿ"/"ᴺ" -> "nn", the open o's dot -> "o". Tone marks stay.
std::string palvo_unicode_base_form(std::string_view text);

}  // namespace palvo::phonetics::normalization
