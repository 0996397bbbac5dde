// Letter case of romanised text: the TL and POJ case tables of tone-marked letters, and the case operations
// built on them. Every operation keeps the POJ nasal marker in the case of the text around it ("ⁿ" / "ᴺ"),
// which plain Unicode case mapping does not do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/phonetics/tables.h"

namespace palvo::phonetics::case_transform {

// Table look-ups (mode 0 TL, 1 POJ; other modes have no table).
std::optional<std::string_view> table_upper(std::string_view lower, InputModeCode mode);
std::optional<std::string_view> table_lower(std::string_view upper, InputModeCode mode);

// full: every letter; otherwise the first letter only. "ⁿ" always gives "ᴺ".
std::string uppercase_internal(std::string_view s, InputModeCode mode, bool full);

// "ᴺ" always gives "ⁿ"; a table form gives its lower-case key; otherwise Unicode lower-casing.
std::string lowercase_tone_char(std::string_view s, InputModeCode mode);

std::string to_lowercase_per_char(std::string_view s, InputModeCode mode);

// The candidate with the typed text's case pattern, letter for letter (marks, digits and "-" do not count).
std::string match_case(std::string_view candidate, std::string_view typed, InputModeCode mode);

// level 0: unchanged; 1: the first letter of the text raised; any other: every letter raised.
std::string raise_case(std::string_view s, std::uint8_t level, InputModeCode mode);

// Each nasal marker takes the case of the nearest letter before it (lower case at the start of the text);
// force_lower writes every marker in lower case.
std::string apply_nasal_marker_case(std::string s, bool force_lower);

}  // namespace palvo::phonetics::case_transform
