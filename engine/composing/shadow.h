#pragma once
// The shadow of the buffer: a normalised copy (letters lowered, tone marks taken off precomposed letters, three
// spellings folded, separators removed) on which syllables and keys are computed, with offset maps back to the
// buffer and the barriers where separators were typed. Pure functions.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace palvo::composing::shadow {

// One entry per byte boundary of a derived text, each a position in its source text.
using OffsetMap = std::vector<std::size_t>;

struct StrippedText {
  std::string text;
  OffsetMap offsets;
  std::vector<std::pair<std::size_t, std::size_t>> barriers;  // (position in text, separators removed there)
};

struct CanonicalShadow {
  std::string text;
  OffsetMap offsets;
};

struct SeparatorLayers {
  OffsetMap hyphen_offsets;  // hyphen-free text -> canonical text
  std::string text;          // final shadow text
  OffsetMap space_offsets;   // text -> hyphen-free text (identity outside TPS)
  std::vector<std::size_t> barriers;
  std::vector<std::size_t> space_barriers;
  std::vector<std::pair<std::size_t, std::size_t>> hyphen_barriers;
};

struct FusedShadow {
  std::string text;
  std::vector<std::size_t> barriers;
  std::vector<std::pair<std::size_t, std::size_t>> hyphen_barriers;
};

// ASCII capitals lowered and ㆳ written ㆪ; byte positions do not move.
std::string lookup_form(std::string_view text);

CanonicalShadow canonicalize_poj_shadow(std::string_view text, std::uint8_t mode);

// Whether `c` is among the characters a phonetic-symbol buffer is made of (the symbols, the spacing tone marks, the
// combining marks up to U+033F) that have no canonical decomposition: the shadow copies them without decomposing.
bool without_decomposition(char32_t c);

// Whether every character of `text` is one the shadow copies as it stands: a phonetic symbol or tone mark without
// decomposition, no ASCII (letters, digits, separators) and no combining tone mark. Such a text is its own shadow
// but for `lookup_form`, without barriers, each shadow position mapping to the end of its character.
bool is_plain_symbol_text(std::string_view text);

// o͘ -> "oo", ⁿ -> "nn", ᴺ -> "nn", keeping the offset map in step.
std::pair<std::string, OffsetMap> apply_normalize_with_offsets(std::string text, OffsetMap offsets);

StrippedText strip_char_shadow_with_barriers(std::string_view text, char separator);

SeparatorLayers separator_layers(std::string_view text, std::uint8_t mode);

FusedShadow fused_shadow_with_barriers(std::string_view buffer, std::uint8_t mode);

namespace internal {
// `fused_shadow_with_barriers` step by step, whatever the text.
FusedShadow composed_fused_shadow(std::string_view buffer, std::uint8_t mode);
}  // namespace internal

// TPS: the symbol tone marks removed; other modes: ASCII digits removed.
std::string strip_tones_for_mode(std::string_view text, std::uint8_t mode);

}  // namespace palvo::composing::shadow
