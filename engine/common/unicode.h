// Unicode helpers over ICU: UTF-8 decoding and encoding, normalisation, full case mapping and the character
// properties the phonetics needs. Invalid UTF-8 never fails a call: each bad sequence reads as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace palvo::unicode {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One scalar value and where its bytes lie in the text it was read from.
struct CharSpan {
  char32_t c;
  std::size_t offset;
  std::size_t length;
};

bool is_valid_utf8(std::string_view text);
bool is_ascii(std::string_view text);

// Reads the scalar value at `pos` and moves `pos` past it; an invalid sequence reads as U+FFFD and moves past
// the bytes ICU counts as one error. Precondition: pos < text.size().
char32_t next_char(std::string_view text, std::size_t& pos);

std::vector<char32_t> decode(std::string_view text);
std::vector<CharSpan> char_spans(std::string_view text);
std::size_t char_count(std::string_view text);

void append_utf8(std::string& out, char32_t c);
std::string encode(char32_t c);
std::string encode(const std::vector<char32_t>& chars);

std::string nfc(std::string_view text);
std::string nfd(std::string_view text);

// Full (possibly multi-character) case mapping with the root locale.
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
std::string to_upper(char32_t c);
std::string to_lower(char32_t c);

bool is_alphabetic(char32_t c);
bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);
bool is_white_space(char32_t c);
// General category L*, M* or N*.
bool is_letter_mark_or_number(char32_t c);
std::uint8_t combining_class(char32_t c);

inline bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }
inline char32_t ascii_lower(char32_t c) { return is_ascii_upper(c) ? c + ('a' - 'A') : c; }

std::string ascii_lower(std::string_view text);

// Replaces every occurrence of `from` (non-empty) by `to`, left to right, without overlaps.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace palvo::unicode
