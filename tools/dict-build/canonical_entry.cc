/*
 * A raw entry passes through here once: its reading is split at separators and rewritten syllable
 * by syllable, then its Han form is scanned for romanised runs, which go through that same reading
 * code. canonicalise drives both, names the cause when it refuses an entry, and tests lengths last
 * because rewriting can change them. Readings are walked byte by byte, which works because a space
 * or hyphen byte never occurs inside a longer UTF-8 character; Han forms are walked by code point.
 */
#include "tools/dict-build/canonical_entry.h"

#include <algorithm>

#include "engine/common/unicode.h"
#include "engine/phonetics/char_class.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/syllable.h"

namespace palvo::dict_build {
namespace {

bool is_separator(char c) { return c == ' ' || c == '-'; }

// The ASCII POJ of one source writes the nasal as a capital N after the vowel ("kiaN2"); anywhere else a capital
// N is an initial ("Ng5").
// It also puts the nasal after a final h ("sahN"), where POJ writes it before ("saⁿh").
std::string ascii_poj_to_unicode(std::string_view token) {
  std::string swapped(token);
  std::size_t base_end = swapped.size();
  while (base_end > 0 && unicode::is_ascii_digit(static_cast<unsigned char>(swapped[base_end - 1]))) --base_end;
  // base_end leaves out the tone digits, so "sahN4" becomes "saNh4" here and "saⁿh4" below. At
  // least three bytes are required so that something stands before the h.
  if (base_end >= 3 && swapped.compare(base_end - 2, 2, "hN") == 0) {
    swapped[base_end - 2] = 'N';
    swapped[base_end - 1] = 'h';
  }
  std::string out;
  out.reserve(swapped.size() + 4);
  for (std::size_t i = 0; i < swapped.size(); ++i) {
    const char c = swapped[i];
    // The byte before is looked up in the input, not in the output: the N of "kiaN2" follows a
    // letter and is replaced, while the N of "Ng5" has nothing before it and stays.
    if (c == 'N' && i > 0 && unicode::is_ascii_letter(static_cast<unsigned char>(swapped[i - 1]))) {
      out += phonetics::kNasalLowerUtf8;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Sources write spaces and hyphens in several ways; the syllable walk knows only " " and "-".
std::string plain_separators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : unicode::decode(text)) {
    if (c == 0x200B || c == 0xFEFF) continue;  // zero-width space, stray byte-order mark
    // Tab and newline are left alone, so they do not part syllables later.
    if (c != '\t' && c != '\n' && unicode::is_white_space(c) && c != ' ') c = ' ';
    if (c >= 0x2010 && c <= 0x2013) c = '-';
    // Runs of spaces shrink to one, but hyphens are kept one by one, since "--" means something
    // different from "-" in TL.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    unicode::append_utf8(out, c);
  }
  return out;
}

// Once the ASCII spelling is converted it is ordinary POJ, so both POJ scripts share one mode
// below.
std::optional<std::string> canonical_syllable(std::string_view token, Script script) {
  const std::string text = script == Script::poj_ascii ? ascii_poj_to_unicode(token) : std::string(token);
  // The validity test of the engine; the rewrite then gives the form the engine itself writes.
  if (!phonetics::syllable::is_valid_syllable(text)) return std::nullopt;
  return phonetics::display_rewrite::canonical_tl_form(
      text, script == Script::tl ? phonetics::kModeTl : phonetics::kModePoj);
}

// Romanised material inside Han text: letters (not Han or kana), digits and combining marks.
bool is_roman_char(char32_t c) {
  // Digits count as roman so that a tone number stays in the same run as its syllable.
  if (c < 0x80) return unicode::is_ascii_letter(c) || unicode::is_ascii_digit(c);
  if (c >= 0x2E80) return false;  // CJK and beyond
  return unicode::is_alphabetic(c) || unicode::combining_class(c) != 0 || c == 0x0358 || c == 0x207F ||
         c == 0x1D3A || (c >= 0x0300 && c <= 0x036F);
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace

bool is_junk_han(std::string_view han) {
  for (const char32_t c : unicode::decode(han)) {
    // The hexadecimal ranges are, in order, ideographic description characters, the two full-width
    // brackets, hiragana with katakana, and bopomofo with its extension. One such character
    // anywhere is enough.
    if ((c >= 0x2FF0 && c <= 0x2FFF) || c == '=' || c == '*' || c == '(' || c == ')' || c == 0xFF08 ||
        c == 0xFF09 || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3100 && c <= 0x312F) || (c >= 0x31A0 && c <= 0x31BF)) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> canonical_reading(std::string_view input, Script script) {
  const std::string plain = plain_separators(input);
  // A view into plain, which must therefore live as long as the walk.
  const std::string_view text = plain;
  std::string out;
  std::size_t i = 0;
  bool any = false;
  while (i < text.size()) {
    if (is_separator(text[i])) {
      out.push_back(text[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !is_separator(text[end])) ++end;
    auto syllable = canonical_syllable(text.substr(i, end - i), script);
    // One bad syllable refuses the whole reading; a partly rewritten one is never returned.
    if (!syllable) return std::nullopt;
    out += *syllable;
    any = true;
    i = end;
  }
  // Empty input or separators alone end here, which also guarantees that both searches below find
  // a character.
  if (!any) return std::nullopt;
  // Leading or trailing separators carry nothing.
  const auto first = out.find_first_not_of(" -");
  const auto last = out.find_last_not_of(" -");
  return out.substr(first, last - first + 1);
}

// Traced on "loo7-0li2": the first piece is copied as "loo7"; "0li2" loses its digit and is joined
// with "--", giving "loo7--li2". A leading digit other than 0 is also removed but keeps the single
// hyphen. The first piece gets no joiner, so "0li2" alone becomes "li2".
std::string corpus_tl_word(std::string_view word) {
  std::string out;
  std::size_t i = 0;
  bool first = true;
  // Equality is allowed so that the empty piece after a final hyphen is still handled: "a-" comes
  // back as "a-".
  while (i <= word.size()) {
    const auto dash = word.find('-', i);
    std::string_view piece = word.substr(i, dash == std::string_view::npos ? std::string_view::npos : dash - i);
    bool neutral = false;
    // The digit counts as a mark only when a letter follows, so a number such as "10" is kept
    // whole.
    if (piece.size() >= 2 && unicode::is_ascii_digit(static_cast<unsigned char>(piece[0])) &&
        unicode::is_ascii_letter(static_cast<unsigned char>(piece[1]))) {
      neutral = piece[0] == '0';
      piece.remove_prefix(1);
    }
    if (!first) out += neutral ? "--" : "-";
    out += piece;
    first = false;
    if (dash == std::string_view::npos) break;
    i = dash + 1;
  }
  return out;
}

std::optional<std::string> canonical_han(std::string_view text, Script script) {
  if (!unicode::is_valid_utf8(text)) return std::nullopt;
  const auto spans = unicode::char_spans(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < spans.size()) {
    if (is_control(spans[i].c)) return std::nullopt;
    // A combining mark cannot begin a run; one without a roman letter before it is copied as it
    // stands.
    if (!is_roman_char(spans[i].c) || unicode::combining_class(spans[i].c) != 0) {
      out.append(text.substr(spans[i].offset, spans[i].length));
      ++i;
      continue;
    }
    // A run of romanised syllables joined by hyphens; a hyphen at its end stays outside.
    std::size_t j = i;
    // run_end remembers the place after the last character that is not a hyphen. In "tâi-人" the
    // scan passes the hyphen but run_end stays after "tâi", so the hyphen is copied by the next
    // round. It always lies beyond i, because the run begins with a roman character, so the loop
    // advances.
    std::size_t run_end = i;
    while (j < spans.size() && (is_roman_char(spans[j].c) || spans[j].c == '-')) {
      if (spans[j].c != '-') run_end = j + 1;
      ++j;
    }
    const std::size_t from = spans[i].offset;
    const std::size_t to = spans[run_end - 1].offset + spans[run_end - 1].length;
    const std::string_view run = text.substr(from, to - from);
    if (auto tl = canonical_reading(run, script)) {
      out += *tl;
    } else {
      out.append(run);
    }
    i = run_end;
  }
  return unicode::nfc(out);
}

std::expected<LexiconEntry, SkipCause> canonicalise(const RawEntry& raw) {
  if (raw.reading.empty()) return std::unexpected(SkipCause::missing_reading);
  if (!unicode::is_valid_utf8(raw.reading)) return std::unexpected(SkipCause::unreadable_reading);
  auto roman = canonical_reading(raw.reading, raw.reading_script);
  if (!roman) return std::unexpected(SkipCause::unreadable_reading);
  LexiconEntry entry;
  entry.roman = std::move(*roman);
  if (!raw.han.empty()) {
    auto han = canonical_han(raw.han, raw.han_script);
    if (!han) return std::unexpected(SkipCause::unreadable_han);
    if (is_junk_han(*han)) return std::unexpected(SkipCause::junk_han);
    // A syllable is counted at each step from separator to text, so "tâi-uân lâng" gives 3 and
    // fits three characters, while "uân" alone beside two characters is refused. Forms that mix
    // Han with other characters are not counted.
    if (raw.variant) {
      const auto chars = unicode::decode(*han);
      const bool all_han = std::all_of(chars.begin(), chars.end(), [](char32_t c) { return phonetics::hanji::is_han_char(c); });
      std::size_t syllables = 0;
      bool in_piece = false;
      for (const char c : entry.roman) {
        const bool separator = c == ' ' || c == '-';
        if (!separator && !in_piece) ++syllables;
        in_piece = !separator;
      }
      if (all_han && syllables != chars.size()) return std::unexpected(SkipCause::han_syllable_mismatch);
    }
    if (*han != entry.roman) entry.han = std::move(*han);
  }
  // The limit is in bytes: 85 Han characters of three bytes each make 255 and fit, 86 make 258 and
  // do not.
  if (entry.roman.size() > kMaxTextBytes || (entry.han && entry.han->size() > kMaxTextBytes)) {
    return std::unexpected(SkipCause::too_long);
  }
  entry.sources = static_cast<std::uint16_t>(source_bit(raw.source) | (raw.variant ? kVariantBit : 0));
  entry.subcollections = raw.subcollections & kSubcollectionMask;
  entry.frequency = raw.frequency;
  return entry;
}

}  // namespace palvo::dict_build
