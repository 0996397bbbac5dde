// Character rules of learning: what counts as a word, what ends a context, how compounds split.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace palvo::nextword {

// Alphabetic (ASCII letters, and from U+00AA the Unicode Alphabetic property, Han included) and not one of the
// ten tone and modifier marks that romanisation types as letters.
bool is_word_material(char32_t c);
bool has_word_material(std::string_view text);

// True when the first character is one of the thirteen phrase-ending marks.
bool breaks_context(std::string_view text);

// Pieces between runs of Unicode white space, empty pieces dropped.
std::vector<std::string_view> split_compound(std::string_view text);

bool has_white_space(std::string_view text);
// U+3100..U+312F or U+31A0..U+31BF anywhere in the text.
bool is_zhuyin(std::string_view text);

// The input-mode rules of predictions: readings are shown in POJ for every mode text except exactly "tl", "tps"
// and "TPS" (so "TL", the English names and an empty text included); only "tps"/"TPS" is the phonetic-symbol mode.
bool shows_poj(std::string_view input_mode);
bool is_tps_mode(std::string_view input_mode);

}  // namespace palvo::nextword
