// Taiwanese Phonetic Symbols: TL with tone digits to symbols and back, the symbol keys of a reading, and the
// character tests of symbol typing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace palvo::phonetics::tps {

// Holds at least one letter of the Bopomofo (U+3100-U+312F) or Bopomofo Extended (U+31A0-U+31BF) block.
bool is_zhuyin(std::string_view text);

// One TL syllable with a tone digit (punctuation around it allowed) to symbols; tone 1 is a trailing space.
// or_maps_to_er: the final "or" is written ㄜ (true) or ㄛ (false).
std::string to_zhuyin(std::string_view text, bool or_maps_to_er);

// Symbols to TL with tone digits, syllables joined by "-"; what cannot be read is kept as it is.
std::string from_zhuyin(std::string_view text);

std::string tps_notone_from_numeric_token(std::string_view token);
// The symbol key of a reading (marks or digits), without or with tone marks; `ends`, when given, receives the
// byte offset at which each syllable's part of the key ends.
std::string tps_notone_collecting(std::string_view text, std::vector<std::uint32_t>* ends = nullptr);
std::string tps_num_collecting(std::string_view text, std::vector<std::uint32_t>* ends = nullptr);

// The key with every ㄜ written ㄛ, or "" when it has no ㄜ.
std::string tps_notone_or_variant(std::string_view key);

bool is_tps_tone_mark(char32_t c);
bool contains_tps_tone_mark(std::string_view text);

// ㆳ reads as ㆪ; every other character is itself.
char32_t fold_tps_glyph_alias(char32_t c);

}  // namespace palvo::phonetics::tps

namespace palvo::phonetics::tps_adjust {

// A tone mark, a stop letter or a nasal final: the character ends a syllable.
bool is_syllable_boundary(char32_t c);

}  // namespace palvo::phonetics::tps_adjust

namespace palvo::phonetics::api {

// Numeric TL text of any length to spaced symbol display text; neutral-tone syllables get "·" in front.
std::string tl_numeric_to_tps(std::string_view text, bool or_maps_to_er);

}  // namespace palvo::phonetics::api
