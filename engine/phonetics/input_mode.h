// Input-mode names as the settings and the configuration snapshot carry them.
#pragma once

#include <string_view>

#include "engine/phonetics/tables.h"

namespace palvo::phonetics::api {

// "poj"/"POJ" 1, "tps"/"TPS" 2, "english"/"English"/"EN" 3, every other name 0.
InputModeCode parse_input_mode(std::string_view name);

// As parse_input_mode, except that the phonetic-symbol mode composes (and cases) as TL.
InputModeCode composing_mode(std::string_view name);

}  // namespace palvo::phonetics::api
