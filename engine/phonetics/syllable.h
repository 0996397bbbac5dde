// One TL syllable: POJ-to-TL normalisation, initial/final split, tone separation, validity and the stop test.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace palvo::phonetics::syllable {

struct InitialFinal {
  std::string initial;
  std::string final;
};

// A syllable's base and its tone: one digit "1" to "9", or "" when it carries none.
struct BaseTone {
  std::string base;
  std::string tone;
  friend bool operator==(const BaseTone&, const BaseTone&) = default;
};

// The POJ rewrite rules applied in order; the text is not lower-cased here.
std::string normalize_to_tl(std::string_view s);

// The shortest listed initial after which the rest is a listed final.
std::optional<InitialFinal> split_initial_final(std::string_view s);

// A tone mark wins over a trailing digit; "0" is never a tone.
BaseTone strip_tone_mark(std::string_view s);

namespace internal {
// The general path of strip_tone_mark for text that is not plain ASCII: decompose, drop the first tone mark,
// recompose. strip_tone_mark answers the same faster for a single marked letter.
BaseTone strip_tone_mark_by_round_trip(std::string_view s);
}  // namespace internal

// A precomposed letter whose canonical decomposition is one ASCII letter and one tone mark ("â" is "a" and
// U+0302). Only the letters of romanised readings are listed; any other character answers nothing.
struct MarkedLetter {
  char base;
  char32_t mark;
};
std::optional<MarkedLetter> marked_ascii_letter(char32_t c);

// The validity test of a syllable: the lower-cased TL base and the tone, or nothing.
std::optional<BaseTone> canonicalize_syllable(std::string_view s);
// Whether `canonicalize_syllable` answers something, without copying the answer.
bool is_valid_syllable(std::string_view s);

bool is_stop_tone(std::string_view s);

// "4" when the base ends in h, k, p or t (either case), "1" otherwise.
std::string_view default_tone(std::string_view base);

// The "oonn" spelling of a nasal "onn", or nothing when the text has no "onn".
std::optional<std::string> nasal_oo_alias_spelling(std::string_view s);

}  // namespace palvo::phonetics::syllable

namespace palvo::phonetics::reading_key {

// Equal once spaces and hyphens are skipped in both; case, marks and digits count.
bool roman_reading_eq(std::string_view a, std::string_view b);

}  // namespace palvo::phonetics::reading_key
