// The tables the build compiles from strings.tsv (string_texts.cc in the build folder); read through
// GeneratedStrings and string_key.h, not directly.
#pragma once

#include <cstddef>
#include <string_view>

#include "shell/strings/string_key_cases.h"

namespace palvo::shell::strings::generated {

// Columns of kTexts: Han characters, TL, POJ, Japanese, English.
inline constexpr std::size_t kLanguageCount = 5;

extern const std::string_view kRawValues[kStringKeyCount];
extern const std::string_view kTexts[kLanguageCount][kStringKeyCount];

}  // namespace palvo::shell::strings::generated
