#pragma once
// Letter case of typed segments and the POJ display of a TL reading in the typed case.
#include <cstdint>
#include <string>
#include <string_view>

namespace palvo::composing::continuous::recase {

// 0 keep the candidate's case, 1 first letter raised, 2 every letter raised.
std::uint8_t raw_segment_letter_case(std::string_view text);

// The POJ display of a TL reading, each piece in the letter case of the TL piece in the same place.
std::string recase_tl_as_poj_display(std::string_view text);

}  // namespace palvo::composing::continuous::recase
