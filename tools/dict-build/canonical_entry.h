// Canonical forms of what the sources write: every reading becomes lower-case TL with tone marks, and the
// romanised syllables inside a Han form are rewritten the same way.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tools/dict-build/lexicon_model.h"

namespace palvo::dict_build {

// Lower-case tone-marked TL of a reading, separators (space, "-", "--") kept as written; nothing when any
// syllable does not parse. Unmarked syllables stay unmarked (tone 1 or 4).
std::optional<std::string> canonical_reading(std::string_view text, Script script);

// The corpus marks a syllable with a leading digit: "0" for the neutral tone ("loo7-0li2", written "lōo--lí" in
// TL), "1" for a loan syllable. This rewrites such a word into plain TL with digits.
std::string corpus_tl_word(std::string_view word);

// The Han form with every run of romanised syllables rewritten to canonical TL; runs that are not syllables
// (letters of a loan word, numbers) stay as written. Nothing when the text is not valid UTF-8 or holds a control
// character.
std::optional<std::string> canonical_han(std::string_view text, Script script);

// A Han form that cannot be typed out as a word: ideographic description characters (an unencoded character
// spelled by its parts), "=" or "*", brackets, kana or phonetic symbols.
bool is_junk_han(std::string_view han);

// The record a raw pair becomes. A Han form that is nothing but the reading itself is dropped: the record then
// has no Han form and shows its reading. A junk Han form, or an alternative reading whose syllable count differs
// from the number of characters of an all-Han form (an alternative for one syllable only), is refused.
std::expected<LexiconEntry, SkipCause> canonicalise(const RawEntry& raw);

// Longest text a record or association entry can hold (one length byte).
inline constexpr std::size_t kMaxTextBytes = 255;

}  // namespace palvo::dict_build
