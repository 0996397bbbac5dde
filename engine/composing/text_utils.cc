#include "engine/composing/text_utils.h"

namespace palvo::composing::text {

char32_t decode_at(std::string_view s, std::size_t pos, std::size_t* length) {
  const std::size_t n = char_len_at(s, pos);
  if (length) *length = n;
  const auto b0 = static_cast<unsigned char>(s[pos]);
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

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (const char ch : s) n += is_continuation(static_cast<unsigned char>(ch)) ? 0 : 1;
  return n;
}

std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

std::string without_spaces(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char ch : s) {
    if (ch != ' ') out.push_back(ch);
  }
  return out;
}

}  // namespace palvo::composing::text
