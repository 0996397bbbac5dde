/*
 * Moves the neutral-tone join "--" between readings and Han text. Rendering cuts both texts into
 * tokens, pairs them by position and lets the reading's separators decide where joins go; building
 * a learning key takes the joins out again. Both give the text back as unchanged when it holds a
 * character they do not handle or has no Han or kana. A separate helper joins whole words while a
 * text is being put together.
 */
#include "engine/phonetics/khinsiann.h"

#include <vector>

#include <unicode/uchar.h>

#include "engine/common/unicode.h"
#include "engine/phonetics/char_class.h"

namespace palvo::phonetics::khinsiann {
namespace {

constexpr char32_t kIdeographicSpace = 0x3000;

// The range spans the hiragana and katakana blocks, so kana count as Han here, unlike in
// hanji::is_hanji.
bool is_han_or_kana(char32_t c) { return hanji::is_han_char(c) || (c >= 0x3040 && c <= 0x30FF); }

bool is_word_char(char32_t c) {
  if (unicode::is_ascii_letter(c)) return true;
  if (c >= 0xAA && unicode::is_alphabetic(c)) return true;
  // Combining marks count as word characters, so a decomposed letter keeps its marks within one
  // token. ASCII digits do not count.
  const int32_t mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & U_GC_M_MASK) != 0;
}

// The separator is the one in front of the text; what follows the last token is held elsewhere.
struct Token {
  std::string separator;
  std::string text;
};

}  // namespace

HanjiText learning_hanji_key(std::string_view text) {
  if (text.find("--") == std::string_view::npos) return HanjiText::unchanged(text);
  const std::vector<char32_t> chars = unicode::decode(text);
  bool any_han = false;
  for (char32_t c : chars) {
    if (is_han_or_kana(c)) {
      any_han = true;
    } else if (c != ' ' && c != '-' && c != kIdeographicSpace) {
      // One Latin letter or digit is enough to leave the whole text alone.
      return HanjiText::unchanged(text);
    }
  }
  if (!any_han) return HanjiText::unchanged(text);

  std::string key;
  key.reserve(text.size());
  bool after_join = false;
  for (std::size_t i = 0; i < chars.size();) {
    if (chars[i] == '-') {
      std::size_t end = i;
      while (end < chars.size() && chars[end] == '-') ++end;
      if (end - i >= 2) {
        // After a join, single hyphens are dropped too, until a space ends the group: "走--出-去"
        // becomes "走出去". Hyphens outside a group stay.
        after_join = true;
      } else if (!after_join) {
        key += '-';
      }
      i = end;
      continue;
    }
    if (chars[i] == ' ' || chars[i] == kIdeographicSpace) after_join = false;
    unicode::append_utf8(key, chars[i]);
    ++i;
  }
  return HanjiText::changed(std::move(key));
}

std::string strip_khinsiann_hanji(std::string_view text) { return learning_hanji_key(text).to_string(); }

HanjiText render_hanji_khinsiann(std::string_view hanji, std::string_view reading, bool enabled) {
  if (!khinsiann_may_change(hanji, reading, enabled)) return HanjiText::unchanged(hanji);
  const std::vector<char32_t> chars = unicode::decode(hanji);
  bool any_han = false;
  for (char32_t c : chars) any_han = any_han || is_han_or_kana(c);
  if (!any_han) return HanjiText::unchanged(hanji);

  std::vector<Token> han_tokens;
  std::string pending_sep;
  for (std::size_t i = 0; i < chars.size();) {
    const char32_t c = chars[i];
    if (c == ' ' || c == '-' || c == kIdeographicSpace) {
      unicode::append_utf8(pending_sep, c);
      ++i;
    } else if (is_han_or_kana(c)) {
      // Each Han or kana character is a token of its own, to be paired with one syllable of the
      // reading.
      han_tokens.push_back({std::move(pending_sep), unicode::encode(c)});
      pending_sep.clear();
      ++i;
    } else if (is_word_char(c)) {
      Token token{std::move(pending_sep), {}};
      pending_sep.clear();
      // Han characters are alphabetic as well, so the run has to be stopped at them explicitly;
      // otherwise letters followed by Han would merge into one token.
      while (i < chars.size() && is_word_char(chars[i]) && !is_han_or_kana(chars[i])) {
        unicode::append_utf8(token.text, chars[i++]);
      }
      han_tokens.push_back(std::move(token));
    } else {
      return HanjiText::unchanged(hanji);
    }
  }
  const std::string trailing = std::move(pending_sep);

  std::vector<Token> tl_tokens;
  std::string sep;
  for (std::size_t i = 0; i < reading.size();) {
    if (reading[i] == ' ' || reading[i] == '-') {
      sep += reading[i++];
      continue;
    }
    std::size_t end = i;
    while (end < reading.size() && reading[end] != ' ' && reading[end] != '-') ++end;
    tl_tokens.push_back({std::move(sep), std::string(reading.substr(i, end - i))});
    sep.clear();
    i = end;
  }
  // Tokens are paired by index, so with unequal counts there is no telling which syllable belongs
  // to which character.
  if (han_tokens.size() != tl_tokens.size()) return HanjiText::unchanged(hanji);

  std::string out;
  out.reserve(hanji.size() + 8);
  bool in_group = false;
  for (std::size_t i = 0; i < han_tokens.size(); ++i) {
    const std::string& tl_sep = tl_tokens[i].separator;
    const std::string& han_sep = han_tokens[i].separator;
    const std::size_t last_space = tl_sep.rfind(' ');
    if (last_space != std::string::npos) {
      // Only what follows the last space matters, because a space closes the group before it. A
      // join found there replaces the Han text's own separator.
      if (tl_sep.find("--", last_space) != std::string::npos) {
        out += "--";
        in_group = true;
      } else {
        out += han_sep;
        in_group = false;
      }
    } else if (tl_sep.empty()) {
      // Only the first token can have an empty separator, since later ones were split off by at
      // least one.
      out += han_sep;
    } else if (tl_sep.size() >= 2) {
      out += "--";
      in_group = true;
    } else if (in_group && i != 0) {
      // Inside a group the single hyphen is written out: "走出去" with "tsáu--tshut-khì" gives
      // "走--出-去", which learning_hanji_key turns back into "走出去".
      out += '-';
    } else {
      out += han_sep;
    }
    out += han_tokens[i].text;
  }
  out += trailing;
  if (out == hanji) return HanjiText::unchanged(hanji);
  return HanjiText::changed(std::move(out));
}

void push_hanji_with_interword_khinsiann(std::string& out, std::string_view word, bool join) {
  // No join is added at the start of the text or where either side already brings a hyphen, so
  // hyphen runs do not grow.
  if (join && !out.empty() && out.back() != '-' && !word.starts_with('-')) out += "--";
  out += word;
}

}  // namespace palvo::phonetics::khinsiann
