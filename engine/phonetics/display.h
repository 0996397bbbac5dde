// Display forms of a reading: token-by-token rewrite to canonical TL or POJ with tone marks, and the syllable
// separator style.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/common/hash.h"
#include "engine/phonetics/tables.h"

namespace palvo::phonetics::display_rewrite {

// Rewrites each token between spaces and hyphens; separators stay exactly where they were, and a token that is
// not a syllable comes back unchanged.
//   to_poj:    POJ result, otherwise TL.
//   tl_input:  read tokens as TL ("eng" and "ek" stay), otherwise as possibly POJ.
//   lowercase: keep the result lower-case, otherwise carry a capital first letter over.
std::string rewrite_display(std::string_view text, bool to_poj, bool tl_input, bool lowercase);
std::string rewrite_token(std::string_view token, bool to_poj, bool tl_input, bool lowercase);

// The lower-case marked TL form of typed text in the given input mode.
std::string canonical_tl_form(std::string_view text, InputModeCode mode);

// The forms `canonical_tl_form` gave the tokens of romanised text, kept by a caller that asks again and again of
// readings sharing most of their syllables (a lead grows by a word a key). Cleared whole past `kKept` tokens.
class CanonicalTokens {
 public:
  static constexpr std::size_t kKept = 4096;
  // `rewrite_token` of `token` as `canonical_tl_form` rewrites it in TL (`tl_input`) or POJ.
  const std::string& of(std::string_view token, bool tl_input);

 private:
  common::TextMap<std::string> forms_[2];  // POJ, TL
};

// `canonical_tl_form(text, mode)`, each romanised token's form taken from `kept`.
std::string canonical_tl_form(std::string_view text, InputModeCode mode, CanonicalTokens& kept);

}  // namespace palvo::phonetics::display_rewrite

namespace palvo::phonetics::separators {

// Each hyphen run is shown as `joiner`, followed by one "·" per neutral-tone join ("--").
std::string syllable_joiner_display(std::string_view text, std::string_view joiner);

}  // namespace palvo::phonetics::separators
