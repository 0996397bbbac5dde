// UTF-8, code points and UTF-16 units at the IBus boundary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace palvo::shell::platform::ibus {

// Invalid bytes become U+FFFD.
std::u32string utf32(const std::string& text);
std::string utf8(const std::u32string& text);
// UTF-16 units of text[from, to).
std::int64_t utf16Length(const std::u32string& text, std::size_t from, std::size_t to);
// The code-point index at UTF-16 offset `units`; none past the end or inside a surrogate pair.
std::optional<std::uint32_t> codePointsAt(const std::u32string& text, std::int64_t units);

}  // namespace palvo::shell::platform::ibus
