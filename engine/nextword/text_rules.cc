/*
 * Sorts UTF-8 text for word learning by decoding it one character at a time and testing each
 * against small tables, ranges or Unicode properties. The tests for a character anywhere in the
 * text share any_char, which stops at the first match and answers false for an empty text.
 */
#include "engine/nextword/text_rules.h"

#include <algorithm>
#include <array>

#include "engine/common/unicode.h"

namespace palvo::nextword {
namespace {

// Tone and modifier marks that ICU calls alphabetic but that never make a word on their own.
constexpr std::array<char32_t, 10> kToneMarks = {0x02C6, 0x02C7, 0x02CA, 0x02CB, 0x02D9,
                                                 0x02EA, 0x02EB, 0x0307, 0x1D3A, 0x207F};

constexpr std::array<char32_t, 13> kContextBreakers = {U'!',   U',',   U'.',   U':',   U';',   U'?',  0xFF01,
                                                       0xFF0C, 0xFF1A, 0xFF1B, 0xFF1F, 0x3001, 0x3002};

template <class Pred>
bool any_char(std::string_view text, Pred pred) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // next_char moves pos past the character it reads, and nothing else brings the loop to its
    // end.
    if (pred(unicode::next_char(text, pos))) return true;
  }
  return false;
}

}  // namespace

bool is_word_material(char32_t c) {
  if (c < 0xAA) return unicode::is_ascii_letter(c);
  // Has to come before the alphabetic test, which would accept these marks.
  if (std::ranges::find(kToneMarks, c) != kToneMarks.end()) return false;
  return unicode::is_alphabetic(c);
}

bool has_word_material(std::string_view text) { return any_char(text, is_word_material); }

bool breaks_context(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  const char32_t first = unicode::next_char(text, pos);
  return std::ranges::find(kContextBreakers, first) != kContextBreakers.end();
}

// The pieces are views into text, so its storage must outlive them.
std::vector<std::string_view> split_compound(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    if (unicode::is_white_space(unicode::next_char(text, pos))) {
      // In a run of white space the second character finds at equal to start and adds nothing. For
      // "臺灣 人" the space is at byte 6, so bytes 0 to 5 form a piece and start becomes 7.
      if (at > start) pieces.push_back(text.substr(start, at - start));
      start = pos;
    }
  }
  // The last piece has no white space after it to close it.
  if (text.size() > start) pieces.push_back(text.substr(start));
  return pieces;
}

bool has_white_space(std::string_view text) {
  return any_char(text, [](char32_t c) { return unicode::is_white_space(c); });
}

bool is_zhuyin(std::string_view text) {
  return any_char(text, [](char32_t c) { return (c >= 0x3100 && c <= 0x312F) || (c >= 0x31A0 && c <= 0x31BF); });
}

bool is_tps_mode(std::string_view input_mode) { return input_mode == "tps" || input_mode == "TPS"; }
bool shows_poj(std::string_view input_mode) { return input_mode != "tl" && !is_tps_mode(input_mode); }

}  // namespace palvo::nextword
