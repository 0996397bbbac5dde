// Classifiers of single characters and short texts: word material, punctuation classes and the Han test.
#pragma once

#include <string_view>

namespace palvo::phonetics::api {

// A letter that can be part of a learned word; tone signs and the POJ nasal markers are not.
bool is_word_material(char32_t c);

// An attaching punctuation text that is pure ASCII (and so is followed by a space).
bool is_spaced_punctuation(std::string_view text);

// Exactly the neutral-tone dot "·".
bool is_joiner_punctuation(std::string_view text);

}  // namespace palvo::phonetics::api

namespace palvo::phonetics::punctuation {

// The whole text is one of the 24 attaching punctuation entries (no trimming).
bool is_attaching_punctuation(std::string_view text);

}  // namespace palvo::phonetics::punctuation

namespace palvo::phonetics::hanji {

bool is_han_char(char32_t c);
// At least one character lies in the Han ranges; kana do not count.
bool is_hanji(std::string_view text);

}  // namespace palvo::phonetics::hanji
