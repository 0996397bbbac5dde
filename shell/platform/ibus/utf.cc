/*
 * Converts text between UTF-8 and UTF-32 through GLib and maps between code-point indexes and
 * UTF-16 offsets.
 */
#include "shell/platform/ibus/utf.h"

#include <glib.h>

namespace palvo::shell::platform::ibus {

std::u32string utf32(const std::string& text) {
  std::u32string out;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      out += U'\uFFFD';
      // Moves on by one byte, so each bad byte gets its own U+FFFD and a valid character after it
      // is still found.
      ++p;
      continue;
    }
    out += static_cast<char32_t>(c);
    p = g_utf8_next_char(p);
  }
  return out;
}

std::string utf8(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) {
    char buffer[6];
    const int n = g_unichar_to_utf8(static_cast<gunichar>(c), buffer);
    // GLib writes no terminating null, hence the explicit length.
    out.append(buffer, n);
  }
  return out;
}

std::int64_t utf16Length(const std::u32string& text, std::size_t from, std::size_t to) {
  std::int64_t units = 0;
  for (std::size_t i = from; i < to && i < text.size(); ++i) units += text[i] > 0xFFFF ? 2 : 1;
  return units;
}

// For "a", one code point above U+FFFF and "b": offset 1 gives 1, 2 gives none, 3 gives 2, 4 gives
// 3 (the end), 5 gives none.
std::optional<std::uint32_t> codePointsAt(const std::u32string& text, std::int64_t units) {
  if (units < 0) return std::nullopt;
  std::int64_t seen = 0;
  for (std::uint32_t i = 0; i <= text.size(); ++i) {
    if (seen == units) return i;
    if (seen > units || i == text.size()) return std::nullopt;
    seen += text[i] > 0xFFFF ? 2 : 1;
  }
  return std::nullopt;
}

}  // namespace palvo::shell::platform::ibus
