#include "engine/composing/recase.h"

#include <vector>

#include "engine/common/unicode.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/letter_case.h"
#include "engine/phonetics/tables.h"

namespace palvo::composing::continuous::recase {
namespace {

// Pieces that end just after each space or hyphen; a non-empty tail counts too.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ' || text[i] == '-') {
      out.push_back(text.substr(from, i + 1 - from));
      from = i + 1;
    }
  }
  if (from < text.size()) out.push_back(text.substr(from));
  return out;
}

}  // namespace

std::uint8_t raw_segment_letter_case(std::string_view text) {
  bool seen_first = false;
  // Decoded in place: every listed candidate's span is read, and most answer at their first character.
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = unicode::next_char(text, pos);
    if (!unicode::is_alphabetic(c)) continue;
    if (!seen_first) {
      if (!unicode::is_uppercase(c)) return 0;
      seen_first = true;
    } else if (!unicode::is_uppercase(c)) {
      return 1;
    }
  }
  return seen_first ? 2 : 0;
}

std::string recase_tl_as_poj_display(std::string_view text) {
  const std::string poj = phonetics::display_rewrite::rewrite_display(text, true, false, false);
  const auto poj_pieces = pieces(poj);
  const auto tl_pieces = pieces(text);
  std::string out;
  for (std::size_t i = 0; i < poj_pieces.size() && i < tl_pieces.size(); ++i) {
    out += phonetics::case_transform::match_case(poj_pieces[i], tl_pieces[i], phonetics::kModePoj);
  }
  return out;
}

}  // namespace palvo::composing::continuous::recase
