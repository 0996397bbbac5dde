/*
 * Converts syllables between tone digits and tone marks, for TL and POJ spelling. The placement
 * functions try spelling patterns in a fixed order to find the letter that carries the tone, then
 * insert a combining mark after it; the apply functions look up the mark for a digit and compose
 * the result to NFC. Going to digits, text is decomposed, cut into words and stripped of marks.
 * Going to marks, it is cut at hyphens, lower-cased, checked as a syllable, marked and given back
 * its old case. No state is kept between calls.
 */
#include "engine/phonetics/tone_marks.h"

#include <initializer_list>
#include <vector>

#include "engine/common/unicode.h"
#include "engine/phonetics/letter_case.h"
#include "engine/phonetics/syllable.h"

namespace palvo::phonetics {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Knows lower-case ASCII only, so a syllable must be lowered before placement.
bool is_vowel_byte(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// The offset counts bytes and must not exceed s.size(), or substr throws; callers pass a match
// position plus at most the length of the match.
std::string insert_at(std::string_view s, std::size_t at, std::string_view mark) {
  std::string out;
  out.reserve(s.size() + mark.size());
  out.append(s.substr(0, at));
  out.append(mark);
  out.append(s.substr(at));
  return out;
}

// The leftmost match of "[aeiou]{2}"; vowels are ASCII, so a byte scan cannot split a character.
std::size_t find_two_vowels(std::string_view s) {
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    if (is_vowel_byte(s[i]) && is_vowel_byte(s[i + 1])) return i;
  }
  return npos;
}

std::size_t find_single_vowel(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (is_vowel_byte(s[i])) return i;
  }
  return npos;
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix.
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool starts_with_any(std::string_view s, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes) {
    if (s.starts_with(p)) return true;
  }
  return false;
}

}  // namespace

namespace tl {

// The first rule that hits returns, so the order is the ranking of letters: "kau" is marked on the
// a and never reaches the u. A syllable with no letter to mark comes back unchanged.
std::string place_tl_tone_mark(std::string_view s, std::string_view m) {
  if (m.empty()) return std::string(s);
  std::size_t at;
  if ((at = s.find('a')) != npos) return insert_at(s, at + 1, m);
  if ((at = s.find("oo")) != npos) return insert_at(s, at + 1, m);
  // Has to run before the plain e rule, which would mark the first e instead of the last.
  if ((at = s.find("ere")) != npos) return insert_at(s, at + 3, m);
  if ((at = s.find('e')) != npos) return insert_at(s, at + 1, m);
  if ((at = s.find('o')) != npos) return insert_at(s, at + 1, m);
  // "ui" and "iu" both carry the tone on their second vowel: "kui" gives "kuí" and "kiu" gives
  // "kiú". Left to the single-letter rules, "kiu" would be marked on the i.
  if (s.find("ui") != npos) return insert_at(s, s.find('i') + 1, m);
  if (s.find("iu") != npos) return insert_at(s, s.find('u') + 1, m);
  if ((at = s.find("iri")) != npos) return insert_at(s, at + 3, m);
  if ((at = s.find('i')) != npos) return insert_at(s, at + 1, m);
  if ((at = s.find('u')) != npos) return insert_at(s, at + 1, m);
  // With no vowel left the nasal carries the tone. "nng" matches at offset 1, so its second n is
  // marked.
  if ((at = s.find("ng")) != npos) return insert_at(s, at + 1, m);
  if ((at = s.find('m')) != npos) return insert_at(s, at + 1, m);
  return std::string(s);
}

std::string apply_tl_tone_literal(std::string_view s, std::string_view tone) {
  return unicode::nfc(place_tl_tone_mark(s, tables::tl_tone_mark(tone)));
}

}  // namespace tl

namespace poj {

std::string place_poj_tone_mark(std::string_view s, std::string_view m) {
  if (m.empty()) return std::string(s);
  std::size_t at;
  // Offset 1 puts the mark between the o and its dot, the same order that build_mode_map uses for
  // this letter.
  if ((at = s.find(kPojOpenO)) != npos) return insert_at(s, at + 1, m);
  // "oai" needs its own rule: the pair branch below would see "oa" followed by i, take it as open
  // and mark the o.
  if (s.find("iau") != npos || s.find("oai") != npos) return insert_at(s, s.find('a') + 1, m);
  if ((at = s.find("ere")) != npos) return insert_at(s, at + 3, m);
  if ((at = s.find("iri")) != npos) return insert_at(s, at + 3, m);
  const std::size_t pair = find_two_vowels(s);
  if (pair != npos) {
    const char first = s[pair];
    const char second = s[pair + 1];
    // A "ua"/"ue" nucleus is marked where TL marks it, so typed preedit and learned text agree.
    if (first == 'u' && (second == 'a' || second == 'e')) return tl::place_tl_tone_mark(s, m);
    char chosen;
    // "oa" and "oe" are marked on the second vowel when a consonant closes the syllable, otherwise
    // on the o: "goan" marks the a, "hoa" the o. A final nasal sign counts as open unless h stands
    // before it, so "koaⁿ" marks the o and "koahⁿ" the a.
    if (first == 'o' && (second == 'a' || second == 'e')) {
      std::string_view marker;
      if (ends_with(s, kNasalLowerUtf8)) marker = kNasalLowerUtf8;
      if (ends_with(s, kNasalUpperUtf8)) marker = kNasalUpperUtf8;
      const bool nasal_open =
          !marker.empty() && (s.size() == marker.size() || s[s.size() - marker.size() - 1] != 'h');
      const std::string_view after = s.substr(pair + 2);
      const bool closed = starts_with_any(after, {"n", "m", "g", "p", "t", "k", "h", kNasalLowerUtf8,
                                                  kNasalUpperUtf8});
      chosen = (!nasal_open && closed) ? second : 'o';
    } else if (first == 'o') {
      chosen = 'o';
    } else if (first == 'i') {
      chosen = second;
    } else {
      // A pair led by a, e or u is marked on its first vowel, so "kui" takes the mark on the u
      // here but on the i in TL.
      chosen = first;
    }
    return insert_at(s, s.find(chosen) + 1, m);
  }
  if ((at = find_single_vowel(s)) != npos) return insert_at(s, at + 1, m);
  if (s.find("ng") != npos) return insert_at(s, s.find('n') + 1, m);
  if ((at = s.find('m')) != npos) return insert_at(s, at + 1, m);
  return std::string(s);
}

std::string apply_poj_tone_literal(std::string_view s, std::string_view tone) {
  return unicode::nfc(place_poj_tone_mark(s, tables::poj_tone_mark(tone)));
}

}  // namespace poj

namespace tone_render {
namespace {

bool starts_word(char32_t c) {
  return unicode::is_ascii_letter(c) || unicode::is_alphabetic(c) || c == kPojDot || c == kNasalUpper ||
         c == kNasalLower;
}

// Includes the combining range because the scan runs on NFD text, where a tone mark is a separate
// character after its letter.
bool continues_word(char32_t c) {
  return unicode::is_ascii_letter(c) || unicode::is_alphabetic(c) || (c >= 0x0300 && c <= 0x036F) ||
         c == kNasalUpper || c == kNasalLower;
}

// A word with a mark yields its base plus the digit. An unmarked word gets 4 for a stop final and
// 1 for any other, but only if it parses as a syllable; otherwise no digit is added.
void append_word_in_digit_form(std::string& out, const std::vector<char32_t>& word) {
  const syllable::BaseTone split = syllable::strip_tone_mark(unicode::nfc(unicode::encode(word)));
  if (!split.tone.empty()) {
    out += unicode::nfc(split.base);
    out += split.tone;
    return;
  }
  const std::string tl = syllable::normalize_to_tl(unicode::to_lower(split.base));
  out += unicode::nfc(split.base);
  if (const auto parts = syllable::split_initial_final(tl)) {
    out += syllable::is_stop_tone(parts->final) ? "4" : "1";
  }
}

std::string piece_to_tone_marks(std::string_view piece, InputModeCode mode) {
  if (piece.empty()) return {};
  const char last = piece.back();
  if (last < '1' || last > '9') return std::string(piece);
  const std::string_view tone = piece.substr(piece.size() - 1);
  const std::string_view base = piece.substr(0, piece.size() - 1);
  // Tones 1 and 4 have no mark to place, so such a piece is returned with its digit.
  if (base.empty() || (mode != kModeTl && mode != kModePoj) || tone == "1" || tone == "4") {
    return std::string(piece);
  }
  // Placement and parsing work on lower case with the small nasal sign; match_case later restores
  // the case from the untouched base.
  const std::string lowered = unicode::replace_all(unicode::to_lower(base), kNasalUpperUtf8, kNasalLowerUtf8);
  if (!syllable::split_initial_final(syllable::normalize_to_tl(lowered))) return std::string(piece);
  const std::string placed =
      mode == kModeTl ? tl::apply_tl_tone_literal(lowered, tone) : poj::apply_poj_tone_literal(lowered, tone);
  return case_transform::match_case(placed, base, mode);
}

bool is_o(char32_t c) { return c == 'o' || c == 'O'; }
bool is_n(char32_t c) { return c == 'n' || c == 'N'; }
bool is_ascii_vowel(char32_t c) {
  switch (unicode::ascii_lower(c)) {
    case 'a': case 'e': case 'i': case 'o': case 'u': return true;
    default: return false;
  }
}

}  // namespace

std::string to_tone_number(std::string_view text) {
  // Decomposing first lets one scan handle composed and combining input alike.
  const std::vector<char32_t> chars = unicode::decode(unicode::nfd(text));
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < chars.size()) {
    if (!starts_word(chars[i])) {
      unicode::append_utf8(out, chars[i]);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < chars.size() && continues_word(chars[end])) ++end;
    const std::vector<char32_t> word(chars.begin() + static_cast<std::ptrdiff_t>(i),
                                     chars.begin() + static_cast<std::ptrdiff_t>(end));
    // Only one digit is taken with the word; further digits are copied as ordinary characters.
    if (end < chars.size() && unicode::is_ascii_digit(chars[end])) {
      // Already in digit form: keep the word as it is written.
      out += unicode::nfc(unicode::encode(word));
      unicode::append_utf8(out, chars[end]);
      i = end + 1;
      continue;
    }
    append_word_in_digit_form(out, word);
    i = end;
  }
  return out;
}

std::string to_tone_marks(std::string_view text, InputModeCode mode) {
  if (text.empty()) return {};
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t start = 0;
  while (true) {
    // An empty piece between two hyphens adds nothing, so "--" survives as written.
    const std::size_t dash = text.find('-', start);
    const std::string_view piece = text.substr(start, dash == npos ? npos : dash - start);
    out += piece_to_tone_marks(piece, mode);
    if (dash == npos) break;
    out += '-';
    start = dash + 1;
  }
  return out;
}

std::string preprocess_for_normalize_tone(std::string_view text, InputModeCode mode, bool oo_flag, bool nn_flag) {
  if (mode != kModePoj || (!oo_flag && !nn_flag)) return std::string(text);
  std::vector<char32_t> chars = unicode::decode(text);
  // Must run before the "oo" step: in "oonn" the n pair needs a vowel directly before it, and
  // after that step the dot would stand there.
  if (nn_flag) {
    std::vector<char32_t> next;
    next.reserve(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
      if (i > 0 && i + 1 < chars.size() && is_n(chars[i]) && is_n(chars[i + 1]) && is_ascii_vowel(chars[i - 1])) {
        next.push_back(kNasalLower);
        ++i;
        continue;
      }
      next.push_back(chars[i]);
    }
    chars = std::move(next);
  }
  if (oo_flag) {
    std::vector<char32_t> next;
    next.reserve(chars.size() + 2);
    for (std::size_t i = 0; i < chars.size(); ++i) {
      // Pairs are taken from the left and the first letter keeps its case, so "OO" becomes "O"
      // plus the dot and a third o stays plain.
      if (i + 1 < chars.size() && is_o(chars[i]) && is_o(chars[i + 1])) {
        next.push_back(chars[i]);
        next.push_back(kPojDot);
        ++i;
        continue;
      }
      next.push_back(chars[i]);
    }
    chars = std::move(next);
  }
  return unicode::encode(chars);
}

}  // namespace tone_render
}  // namespace palvo::phonetics
