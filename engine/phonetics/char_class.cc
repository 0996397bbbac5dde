/*
 * Answers questions about characters and short texts for the phonetics code: word letters,
 * punctuation and Han characters. The punctuation tests compare the whole text with fixed entries,
 * while is_hanji scans for a single match.
 */
#include "engine/phonetics/char_class.h"

#include <array>

#include "engine/common/unicode.h"

namespace palvo::phonetics::api {

// Gives the same answers as the function of this name in nextword, with the same ten marks, so
// changing one list makes the two disagree.
bool is_word_material(char32_t c) {
  if (unicode::is_ascii_letter(c)) return true;
  if (c < 0xAA) return false;
  switch (c) {
    case 0x02C6: case 0x02C7: case 0x02CA: case 0x02CB: case 0x02D9:
    case 0x02EA: case 0x02EB: case 0x0307: case 0x1D3A: case 0x207F:
      return false;
    default:
      return unicode::is_alphabetic(c);
  }
}

bool is_spaced_punctuation(std::string_view text) {
  // Keeps the ASCII half of the attaching marks: "," passes, "，" does not.
  return punctuation::is_attaching_punctuation(text) && unicode::is_ascii(text);
}

bool is_joiner_punctuation(std::string_view text) { return text == "\u00B7"; }

}  // namespace palvo::phonetics::api

namespace palvo::phonetics::punctuation {

bool is_attaching_punctuation(std::string_view text) {
  // Doubled ellipses and dashes need entries of their own because the whole text must match; "!!"
  // is not found.
  static constexpr std::array<std::string_view, 24> kAttaching = {
      "!", ")", ",", ".", ":", ";", "?", "]",
      "\u3002", "\u3001", "\u3011", "\u300D", "\u300F",
      "\uFF01", "\uFF1F", "\uFF0C", "\uFF1B", "\uFF1A", "\uFF09",
      "\u2026", "\u22EF", "\u2014", "\u2026\u2026", "\u2014\u2014"};
  for (std::string_view p : kAttaching) {
    if (text == p) return true;
  }
  return false;
}

}  // namespace palvo::phonetics::punctuation

namespace palvo::phonetics::hanji {

bool is_han_char(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x3134F) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

bool is_hanji(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // One Han character is enough, so mixed text such as "a好" counts.
    if (is_han_char(unicode::next_char(text, pos))) return true;
  }
  return false;
}

}  // namespace palvo::phonetics::hanji
