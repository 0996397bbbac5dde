#pragma once
// Byte-level UTF-8 helpers the composing engine uses on its (already valid) texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace palvo::composing::text {

inline bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// True at 0 and at the end of the text too; false beyond the end.
inline bool is_char_boundary(std::string_view s, std::size_t pos) {
  if (pos == 0 || pos == s.size()) return true;
  if (pos > s.size()) return false;
  return !is_continuation(static_cast<unsigned char>(s[pos]));
}

// Length of the character starting at `pos` (1 for a stray byte), never past the end.
inline std::size_t char_len_at(std::string_view s, std::size_t pos) {
  std::size_t n = 1;
  while (pos + n < s.size() && is_continuation(static_cast<unsigned char>(s[pos + n]))) ++n;
  return n;
}

// Start of the last character that begins before `pos`.
inline std::size_t prev_char_start(std::string_view s, std::size_t pos) {
  if (pos == 0) return 0;
  std::size_t p = pos - 1;
  while (p > 0 && is_continuation(static_cast<unsigned char>(s[p]))) --p;
  return p;
}

// The scalar value at `pos` (U+FFFD for a malformed sequence). Inline: the key and lattice builders call it for
// every character of every span they look at.
inline char32_t decode_at(std::string_view s, std::size_t pos, std::size_t* length = nullptr) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80 && (pos + 1 >= s.size() || !is_continuation(static_cast<unsigned char>(s[pos + 1])))) {
    if (length) *length = 1;
    return b0;
  }
  const std::size_t n = char_len_at(s, pos);
  if (length) *length = n;
  if (n == 1) return b0 < 0x80 ? b0 : 0xFFFD;
  char32_t c = 0;
  if (n == 2 && (b0 & 0xE0) == 0xC0) {
    c = b0 & 0x1F;
  } else if (n == 3 && (b0 & 0xF0) == 0xE0) {
    c = b0 & 0x0F;
  } else if (n == 4 && (b0 & 0xF8) == 0xF0) {
    c = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  return c;
}

std::size_t char_count(std::string_view s);

inline bool is_bopomofo(char32_t c) { return (c >= 0x3100 && c <= 0x312F) || (c >= 0x31A0 && c <= 0x31BF); }

// The phonetic-symbol tone marks: ˆ ˇ ˊ ˋ ˙ ˪ ˫ and the combining dot above.
inline bool is_tps_tone_mark(char32_t c) {
  return c == 0x02C6 || c == 0x02C7 || c == 0x02CA || c == 0x02CB || c == 0x02D9 || c == 0x02EA || c == 0x02EB ||
         c == 0x0307;
}

inline bool is_tone_digit(unsigned char b) { return b >= '1' && b <= '9'; }
inline bool is_ascii_digit(unsigned char b) { return b >= '0' && b <= '9'; }
inline bool is_ascii_letter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

std::string ascii_lowered(std::string_view s);
std::string without_spaces(std::string_view s);

}  // namespace palvo::composing::text
