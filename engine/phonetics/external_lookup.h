// The tone-digit form of a reading that addresses an external dictionary.
#pragma once

#include <string>
#include <string_view>

namespace palvo::phonetics::external_lookup {

// One syllable in TL letters with its tone digit; tones 1 and 4 (and no tone) are left unwritten.
std::string syllable_in_digit_tone(std::string_view syllable);

// The lower-cased reading cut at every "-" (empty pieces kept), each piece through syllable_in_digit_tone.
std::string external_lookup_digit_form(std::string_view reading);

}  // namespace palvo::phonetics::external_lookup
