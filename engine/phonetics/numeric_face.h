// Lining readings up with typed text: the numeric-tone face of a reading and the walk of typed text along it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/phonetics/tables.h"

namespace palvo::phonetics::syllable {

struct NumFace {
  std::string face;                  // syllables without separators, each ending in one tone digit
  std::vector<std::uint32_t> ends;   // byte offset in `face` where each syllable's digit ends
};

// use_base_form: write POJ's nasal sign and open-o dot in TL letters first.
NumFace num_face(std::string_view text, bool use_base_form);

struct TypedWalk {
  std::vector<std::uint32_t> ends;  // where each matched syllable's typing ends in the typed text
  bool complete;                    // the typed text was used up
};

// Nothing when the typed text does not fit the reading; modes 2 and 3 always give nothing.
std::optional<TypedWalk> typed_syllable_walk(InputModeCode mode, std::string_view typed, std::string_view reading);

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix);

}  // namespace palvo::phonetics::syllable
