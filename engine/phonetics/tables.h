// The fixed phonetic tables of the TL syllable: initials, finals, tone marks and the POJ rewrite rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace palvo::phonetics {

// Input mode code shared by every romanisation-specific operation.
using InputModeCode = std::uint8_t;
inline constexpr InputModeCode kModeTl = 0;
inline constexpr InputModeCode kModePoj = 1;
inline constexpr InputModeCode kModeTps = 2;
inline constexpr InputModeCode kModeEnglish = 3;

// Characters the romanisations give a role of their own.
inline constexpr char32_t kPojDot = 0x0358;       // the dot of POJ "o͘"
inline constexpr char32_t kNasalLower = 0x207F;   // "ⁿ"
inline constexpr char32_t kNasalUpper = 0x1D3A;   // "ᴺ"
inline constexpr std::string_view kPojDotUtf8 = "\u0358";
inline constexpr std::string_view kNasalLowerUtf8 = "\u207F";
inline constexpr std::string_view kNasalUpperUtf8 = "\u1D3A";
inline constexpr std::string_view kPojOpenO = "o\u0358";

}  // namespace palvo::phonetics

namespace palvo::phonetics::tables {

bool is_tl_initial(std::string_view s);
bool is_tl_final(std::string_view s);

// Every initial and every final of the model, in the order of definition.
const std::array<std::string_view, 18>& tl_initials();
const std::array<std::string_view, 124>& tl_finals();

// The combining mark of a tone digit ("" for tones 1 and 4 and for any text that is no tone).
std::string_view poj_tone_mark(std::string_view tone);
std::string_view tl_tone_mark(std::string_view tone);  // tone 9 takes the double acute

// The tone digit a combining mark stands for, or "" when it is no tone mark.
std::string_view tone_of_combining(char32_t mark);
inline bool is_tone_mark(char32_t c) { return !tone_of_combining(c).empty(); }

// "ts" -> "ch", "tsh" -> "chh"; every other initial is written alike.
std::string_view poj_initial_from_tl(std::string_view initial);

// The ten POJ-to-TL rewrite rules, in the order they apply.
const std::array<std::pair<std::string_view, std::string_view>, 10>& poj_to_tl_rules();

}  // namespace palvo::phonetics::tables
