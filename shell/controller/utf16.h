// Lengths in UTF-16 code units, the unit of every client offset and of the core's carets.
#pragma once

#include <cstdint>
#include <string_view>

namespace palvo::shell {

// Code points outside the basic plane count two; every other lead byte one.
inline std::int64_t utf16Length(std::string_view utf8) {
  std::int64_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

}  // namespace palvo::shell
