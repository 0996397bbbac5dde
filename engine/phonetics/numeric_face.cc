/*
 * Flattens a reading into syllables with tone digits and follows typed text along it. num_face
 * builds the flat string with the end of each syllable, and typed_syllable_walk uses those ends to
 * compare syllable by syllable, advancing one position through the typing.
 */
#include "engine/phonetics/numeric_face.h"

#include "engine/common/unicode.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/normalize.h"
#include "engine/phonetics/syllable.h"

namespace palvo::phonetics::syllable {

// "tâi-bûn" gives the face "tai5bun5" with ends 4 and 8.
NumFace num_face(std::string_view text, bool use_base_form) {
  NumFace out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\t' && text[i] != ' ' && text[i] != '-') continue;
    if (i > start) {
      std::string token(text.substr(start, i - start));
      if (use_base_form) token = normalization::palvo_unicode_base_form(token);
      const std::size_t before = out.face.size();
      const BaseTone split = strip_tone_mark(token);
      out.face += split.base;
      // The default tone is worked out from the base form even when the face keeps the original
      // spelling.
      out.face += split.tone.empty() ? default_tone(normalization::palvo_unicode_base_form(split.base))
                                     : std::string_view(split.tone);
      // A token that adds no bytes gets no end, so the ends strictly increase.
      if (out.face.size() > before) out.ends.push_back(static_cast<std::uint32_t>(out.face.size()));
    }
    start = i + 1;
  }
  return out;
}

// Typed "tai5b" against "tai5bun5" gives ends {4} and complete, since "b" begins "bun". Typed
// separators are not skipped, so "tai-bun" gives nothing.
std::optional<TypedWalk> typed_syllable_walk(InputModeCode mode, std::string_view typed, std::string_view reading) {
  if (mode != kModeTl && mode != kModePoj) return std::nullopt;
  const NumFace face = mode == kModeTl
                           ? num_face(reading, false)
                           : num_face(display_rewrite::rewrite_display(reading, true, false, false), true);
  TypedWalk walk{{}, false};
  std::size_t p = 0;
  std::size_t prev = 0;
  for (std::uint32_t end : face.ends) {
    const std::string_view syl = std::string_view(face.face).substr(prev, end - prev);
    prev = end;
    std::size_t base_len = syl.size();
    while (base_len > 0 && unicode::is_ascii_digit(static_cast<char32_t>(syl[base_len - 1]))) --base_len;
    // A syllable made of digits alone has no letters to match, so the walk gives up.
    if (base_len == 0) return std::nullopt;
    const std::string_view base = syl.substr(0, base_len);
    const char tone_digit = syl[base_len];
    const std::optional<std::string> alias = nasal_oo_alias_spelling(base);

    const std::string_view rest = typed.substr(p);
    if (starts_with_ignore_ascii_case(rest, base)) {
      p += base.size();
    } else if (alias && starts_with_ignore_ascii_case(rest, *alias)) {
      // The alias may differ in length from the base, so the position moves by the spelling that
      // matched.
      p += alias->size();
    } else if (starts_with_ignore_ascii_case(base, rest) || (alias && starts_with_ignore_ascii_case(*alias, rest))) {
      walk.complete = true;  // the typing ends inside this syllable
      return walk;
    } else {
      return std::nullopt;
    }
    if (p < typed.size() && unicode::is_ascii_digit(static_cast<char32_t>(typed[p]))) {
      // The tone digit is optional, but a typed one must agree: "tai7" does not fit "tai5".
      if (typed[p] != tone_digit) return std::nullopt;
      ++p;
    }
    walk.ends.push_back(static_cast<std::uint32_t>(p));
  }
  // Typing left over after the last syllable still returns the walk, with complete false.
  walk.complete = p == typed.size();
  return walk;
}

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  // A prefix that ends in the middle of a multi-byte UTF-8 character is no match; a continuation
  // byte right after it shows that.
  if (prefix.size() < text.size() && (static_cast<unsigned char>(text[prefix.size()]) & 0xC0) == 0x80) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (unicode::ascii_lower(static_cast<char32_t>(static_cast<unsigned char>(text[i]))) !=
        unicode::ascii_lower(static_cast<char32_t>(static_cast<unsigned char>(prefix[i])))) {
      return false;
    }
  }
  return true;
}

}  // namespace palvo::phonetics::syllable
