/*
 * Pairs the Han and romanised texts of example sentences word by word and writes each pair as one
 * line, Han words before a tab and digit-tone words after it. palvotv_example_lines picks the
 * rows, and aligned_example walks both texts with one index each, taking one Han character for
 * each syllable that digit_word reports. The alignment is strict: a single mismatch rejects the
 * whole sentence, so no line is emitted with words shifted against their readings.
 */
#include "tools/dict-build/example_sentences.h"

#include <algorithm>

#include "engine/common/unicode.h"
#include "engine/phonetics/char_class.h"
#include "engine/phonetics/syllable.h"
#include "tools/dict-build/canonical_entry.h"
#include "tools/dict-build/csv_reader.h"

namespace palvo::dict_build {
namespace {

// Hyphens count because they join syllables within a word, and digits because numbers are matched
// as words too.
bool is_word_char(char32_t c) {
  return c == '-' || unicode::is_letter_mark_or_number(c) || c == 0x0358 || c == 0x207F;
}

bool is_han_unit(char32_t c) { return phonetics::hanji::is_han_char(c); }

// One syllable of a canonical reading in the corpus's digit form: every tone written, "0" before a neutral one.
std::string digit_syllable(std::string_view syllable, bool neutral) {
  const auto split = phonetics::syllable::strip_tone_mark(syllable);
  std::string out = neutral ? "0" : "";
  out += split.base;
  // An unmarked syllable still has a tone, which its ending decides: sann is tone 1, kok tone 4.
  out += split.tone.empty() ? std::string(phonetics::syllable::default_tone(split.base)) : split.tone;
  return out;
}

// The canonical reading's syllables in digit form joined by "-"; "--" marks the next syllable neutral.
std::optional<std::pair<std::string, std::size_t>> digit_word(std::string_view word) {
  // bē-hiáu gives "be7-hiau2" with 2 syllables, and khì--lâi gives "khi3-0lai5". A canonical form
  // with a space is more than one word and is refused.
  auto canonical = canonical_reading(word, Script::tl);
  if (!canonical || canonical->find(' ') != std::string::npos) return std::nullopt;
  std::string out;
  std::size_t syllables = 0;
  std::string_view rest = *canonical;
  bool neutral = false;
  while (!rest.empty()) {
    if (rest.front() == '-') {
      neutral = rest.starts_with("--");
      rest.remove_prefix(neutral ? 2 : 1);
      continue;
    }
    const auto end = std::min(rest.find('-'), rest.size());
    if (syllables > 0) out += '-';
    out += digit_syllable(rest.substr(0, end), neutral);
    ++syllables;
    neutral = false;
    rest.remove_prefix(end);
  }
  if (syllables == 0) return std::nullopt;
  return std::pair{std::move(out), syllables};
}

struct Token {
  std::string text;   // the TL word, or the punctuation or number it stands for
  bool punctuation;   // a break between phrases
};

}  // namespace

// 我去，你來 with "guá khì, lí lâi" gives the Han side "我 去 ， 你 來" and the reading side "gua2 khi3 |
// li2 lai5".
std::optional<std::string> aligned_example(std::string_view han, std::string_view tl) {
  if (!unicode::is_valid_utf8(han) || !unicode::is_valid_utf8(tl)) return std::nullopt;
  const auto h = unicode::char_spans(han);
  std::size_t hi = 0;
  std::vector<std::string> han_words, tl_words;

  // Han-side punctuation and spaces up to the next word character; a break when there was any.
  auto skip_han_gap = [&]() {
    std::string gap;
    while (hi < h.size() && !is_han_unit(h[hi].c) && !is_word_char(h[hi].c)) {
      if (!unicode::is_white_space(h[hi].c)) gap.append(han.substr(h[hi].offset, h[hi].length));
      ++hi;
    }
    return gap;
  };
  auto add_break = [&](std::string text) {
    if (text.empty()) text = "|";
    // Breaks do not repeat: the first one's text stays, and a later one is dropped from both
    // lists, which must keep equal lengths.
    if (!tl_words.empty() && tl_words.back() == "|" ) return;
    han_words.push_back(text);
    tl_words.push_back("|");
  };

  const auto t = unicode::char_spans(tl);
  std::size_t ti = 0;
  while (ti < t.size()) {
    // Punctuation and spaces between TL words.
    bool tl_break = false;
    while (ti < t.size() && !is_word_char(t[ti].c)) {
      tl_break = tl_break || !unicode::is_white_space(t[ti].c);
      ++ti;
    }
    if (ti == t.size()) break;
    const std::size_t from = t[ti].offset;
    while (ti < t.size() && is_word_char(t[ti].c)) ++ti;
    // Hyphens at the edges are cut off next, so a dash standing alone becomes empty and takes no
    // Han character.
    std::string_view word = tl.substr(from, (ti < t.size() ? t[ti].offset : tl.size()) - from);
    while (word.ends_with('-')) word.remove_suffix(1);
    while (word.starts_with('-')) word.remove_prefix(1);
    if (word.empty()) continue;

    const std::string gap = skip_han_gap();
    if (tl_break || !gap.empty()) add_break(gap);
    if (hi == h.size()) return std::nullopt;

    if (std::all_of(word.begin(), word.end(), [](char c) { return unicode::is_ascii_digit(c); })) {
      // A number written the same on both sides.
      const std::size_t start = h[hi].offset;
      std::size_t n = 0;
      while (hi < h.size() && unicode::is_ascii_digit(h[hi].c)) ++hi, ++n;
      // ASCII digits are one byte each, so `n` is also a byte length. If the Han side has no digit
      // here, `n` is 0 and the empty text fails to match.
      if (han.substr(start, n) != word) return std::nullopt;
      add_break(std::string(word));
      continue;
    }
    const auto reading = digit_word(word);
    if (!reading) return std::nullopt;  // a loan word in letters, or a typing slip
    std::string written;
    for (std::size_t k = 0; k < reading->second; ++k) {
      // Punctuation or a Latin letter in the middle of a word ends the attempt, since the
      // syllables could no longer be paired.
      if (hi == h.size() || !is_han_unit(h[hi].c)) return std::nullopt;
      written.append(han.substr(h[hi].offset, h[hi].length));
      ++hi;
    }
    han_words.push_back(std::move(written));
    tl_words.push_back(reading->first);
  }
  skip_han_gap();
  // Closing punctuation has been skipped, so anything left is Han text without a reading.
  if (hi != h.size() || han_words.empty()) return std::nullopt;
  std::string line;
  for (std::size_t i = 0; i < han_words.size(); ++i) line += (i ? " " : "") + han_words[i];
  line += '\t';
  for (std::size_t i = 0; i < tl_words.size(); ++i) line += (i ? " " : "") + tl_words[i];
  return line;
}

ExampleLines palvotv_example_lines(std::string_view csv_text) {
  ExampleLines out;
  auto rows = parse_csv(strip_bom(csv_text));
  if (!rows) return out;
  constexpr std::size_t kColumns = 8, kExampleHan = 6, kExampleTl = 7;
  // Row 0 is the header.
  for (std::size_t r = 1; r < rows->size(); ++r) {
    const auto& fields = (*rows)[r].fields;
    if (fields.size() != kColumns || fields[kExampleHan].empty() || fields[kExampleTl].empty()) continue;
    // Counts the candidates before alignment, so `sentences` minus the number of lines is how many
    // were rejected.
    ++out.sentences;
    if (auto line = aligned_example(fields[kExampleHan], fields[kExampleTl])) out.lines.push_back(std::move(*line));
  }
  return out;
}

}  // namespace palvo::dict_build
