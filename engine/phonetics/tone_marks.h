// Tone digits to tone marks and back: placement of a mark in a TL or POJ syllable, and whole-text conversion.
#pragma once

#include <string>
#include <string_view>

#include "engine/phonetics/tables.h"

namespace palvo::phonetics::tl {

// Inserts `mark` on the letter TL gives the tone; the syllable is lower-case and toneless.
std::string place_tl_tone_mark(std::string_view s, std::string_view mark);
// NFC of the syllable with the TL mark of `tone` placed.
std::string apply_tl_tone_literal(std::string_view s, std::string_view tone);

}  // namespace palvo::phonetics::tl

namespace palvo::phonetics::poj {

// As for TL, with the POJ rules; a "ua"/"ue" nucleus is marked as TL marks it ("kuá").
std::string place_poj_tone_mark(std::string_view s, std::string_view mark);
std::string apply_poj_tone_literal(std::string_view s, std::string_view tone);

}  // namespace palvo::phonetics::poj

namespace palvo::phonetics::tone_render {

// Every syllable in digit form ("tsâ-bô" -> "tsa5-bo5"); case and writing stay.
std::string to_tone_number(std::string_view text);

// Every hyphen-separated piece ending in a tone digit gets its mark (modes 0 and 1 only).
std::string to_tone_marks(std::string_view text, InputModeCode mode);

// POJ double-tap keys: "nn" after a vowel becomes "ⁿ", "oo" becomes "o͘".
std::string preprocess_for_normalize_tone(std::string_view text, InputModeCode mode, bool oo_flag, bool nn_flag);

}  // namespace palvo::phonetics::tone_render
