// Tone digits typed after a syllable, or after any part of it: the mark lands on the letter the romanisation
// gives the tone, and a mark already elsewhere in the syllable gives way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvo::phonetics::permissive_tone {

// Indexes into the word's NFD characters: `position` takes the mark; tone marks on characters at `from` or later
// are removed when it is set.
struct TonePosition {
  std::size_t position;
  std::size_t from;
  friend bool operator==(const TonePosition&, const TonePosition&) = default;
};

std::optional<TonePosition> tone_position(const std::vector<char32_t>& nfd_word, bool poj);

// Every free-standing digit 1-9 (no digit beside it) becomes the mark of the word before it; NFC result.
// Tones 1 and 4 consume the digit and leave the syllable unmarked.
std::string apply(std::string_view text, bool poj);

namespace internal {
// `apply` read character by character, nothing kept: the plain form `apply` must equal (and takes for text that
// is not valid UTF-8).
std::string apply_per_char(std::string_view text, bool poj);
}  // namespace internal

}  // namespace palvo::phonetics::permissive_tone

namespace palvo::phonetics::tone_render {

// A single unmarked valid syllable ending in a tone digit gets its mark, TL or POJ guessed from its spelling;
// any other token comes back unchanged.
std::string token_with_tone_mark(std::string_view token);

// Each token between spaces and hyphens through token_with_tone_mark; the text comes back NFC.
std::string tone_digits_to_marks(std::string_view text);

}  // namespace palvo::phonetics::tone_render
