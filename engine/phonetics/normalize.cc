/*
 * Reduces typed text to plain letters and tone digits. normalize_input converts phonetic symbols,
 * lowers the text, cuts it at hyphens and spaces and joins what normalize_token makes of each
 * piece. Both public functions rest on base_form_chars, which decomposes the text so that tone
 * marks stand apart from their letters.
 */
#include "engine/phonetics/normalize.h"

#include <vector>

#include "engine/common/unicode.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tables.h"
#include "engine/phonetics/tps.h"

namespace palvo::phonetics::normalization {
namespace {

// Lower-casing leaves "ᴺ" as it is, so both signs are replaced even in lowered text.
std::string nasal_signs_to_nn(std::string_view text) {
  return unicode::replace_all(unicode::replace_all(text, kNasalUpperUtf8, "nn"), kNasalLowerUtf8, "nn");
}

std::vector<char32_t> base_form_chars(std::string_view text) {
  std::vector<char32_t> chars = unicode::decode(unicode::nfd(nasal_signs_to_nn(text)));
  for (char32_t& c : chars) {
    // The dot becomes a letter of its own, so once the tone mark is lifted out "ô͘" reads "oo".
    if (c == kPojDot) c = U'o';
  }
  return chars;
}

std::string normalize_token(std::string_view token, bool text_has_marks) {
  std::vector<char32_t> chars = base_form_chars(token);
  std::string_view tone;
  std::vector<char32_t> kept;
  kept.reserve(chars.size());
  for (char32_t c : chars) {
    const std::string_view t = tables::tone_of_combining(c);
    if (t.empty()) {
      kept.push_back(c);
    } else {
      // With several marks in one token the last one wins.
      tone = t;
    }
  }
  if (!chars.empty() && unicode::is_ascii_digit(chars.back())) {
    // The typed digit is the tone: a mark beside it is dropped, so the form can equal an index key.
    return unicode::encode(kept);
  }
  std::string form = unicode::encode(kept);
  if (tone.empty() && text_has_marks && !form.empty()) tone = syllable::default_tone(form);
  form += tone;
  return form;
}

}  // namespace

std::string normalize_input(std::string_view input) {
  if (input.empty()) return {};
  const std::string tl = tps::is_zhuyin(input) ? tps::from_zhuyin(input) : std::string(input);
  const std::string lowered = unicode::to_lower(tl);
  bool has_marks = false;
  // Marks are looked for in the whole text before it is cut, because one marked syllable makes its
  // unmarked neighbours take default tones.
  for (char32_t c : unicode::decode(unicode::nfd(lowered))) has_marks = has_marks || tables::is_tone_mark(c);

  std::string out;
  out.reserve(lowered.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i <= lowered.size(); ++i) {
    if (i == lowered.size() || lowered[i] == '-' || lowered[i] == ' ') {
      // Empty pieces, as between the hyphens of "--", add nothing.
      if (i > start) out += normalize_token(std::string_view(lowered).substr(start, i - start), has_marks);
      start = i + 1;
    }
  }
  return out;
}

std::string palvo_unicode_base_form(std::string_view text) {
  if (unicode::is_ascii(text)) return std::string(text);  // no signs to rewrite, already decomposed
  // The result stays decomposed, and the replacement letters are lower case even after a capital:
  // "O͘" gives "Oo".
  return unicode::encode(base_form_chars(text));
}

}  // namespace palvo::phonetics::normalization
