/*
 * Single-pass helpers over UTF-8 bytes; the two returning text leave multi-byte characters
 * untouched.
 */
#include "engine/composing/text_utils.h"

namespace palvo::composing::text {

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
    // A byte comparison is enough, since 0x20 never occurs inside a multi-byte UTF-8 character.
    if (ch != ' ') out.push_back(ch);
  }
  return out;
}

}  // namespace palvo::composing::text
