#include "engine/phonetics/permissive_tone.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/common/unicode.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tables.h"
#include "engine/phonetics/tone_marks.h"
#include "engine/phonetics/tps.h"

namespace palvo::phonetics {
namespace {

// Stands in for the mark while the placement rules find its letter; private use, never typed.
constexpr char32_t kSentinel = 0xE000;

bool is_combining(char32_t c) { return unicode::combining_class(c) != 0; }

bool is_vowel(char32_t c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// No ASCII character but a letter is alphabetic or combining, so ASCII skips the Unicode look-ups.
bool is_word_char(char32_t c) {
  if (c < 0x80) return unicode::is_ascii_letter(c);
  return unicode::is_alphabetic(c) || is_combining(c);
}

struct Element {
  std::size_t index;
  char32_t c;
};

std::optional<std::size_t> nucleus_start(const std::vector<Element>& l, bool poj) {
  std::size_t i = l.size();
  // Trailing consonants.
  while (i > 0 && !is_vowel(l[i - 1].c)) {
    if (poj && l[i - 1].c == kPojDot) {
      if (i - 1 > 0 && l[i - 2].c == 'o') return i - 2;
      return std::nullopt;
    }
    --i;
  }
  if (i == 0) return std::nullopt;
  std::size_t start = i - 1;
  while (start > 0 && is_vowel(l[start - 1].c)) --start;
  // The POJ dot cannot stand inside a run of vowels; the run starts after it. A dot directly before the run
  // already ends it, as any non-vowel does.
  return start;
}

}  // namespace

namespace permissive_tone {

std::optional<TonePosition> tone_position(const std::vector<char32_t>& nfd_word, bool poj) {
  std::vector<Element> l;
  for (std::size_t i = 0; i < nfd_word.size(); ++i) {
    const char32_t c = nfd_word[i];
    if (is_combining(c) && c != kPojDot) continue;
    l.push_back({i, unicode::ascii_lower(c)});
  }
  if (l.empty()) return std::nullopt;
  std::string bare;
  for (const Element& e : l) unicode::append_utf8(bare, e.c);
  const bool valid = syllable::is_valid_syllable(bare);

  if (const auto s = nucleus_start(l, poj)) {
    const std::size_t skip = valid ? 0 : *s;
    std::string sub;
    for (std::size_t k = skip; k < l.size(); ++k) unicode::append_utf8(sub, l[k].c);
    const std::string sentinel = unicode::encode(kSentinel);
    const bool ua_ue = l[*s].c == 'u' && *s + 1 < l.size() && (l[*s + 1].c == 'a' || l[*s + 1].c == 'e');
    const std::string placed =
        (poj && !ua_ue) ? poj::place_poj_tone_mark(sub, sentinel) : tl::place_tl_tone_mark(sub, sentinel);
    const std::vector<char32_t> chars = unicode::decode(placed);
    for (std::size_t k = 0; k < chars.size(); ++k) {
      if (chars[k] != kSentinel) continue;
      if (k >= 1 && k - 1 < l.size() - skip) return TonePosition{l[skip + k - 1].index, l[skip].index};
      return std::nullopt;
    }
    return std::nullopt;
  }

  // A syllabic consonant: m, or the n of ng, before an optional stop h.
  std::size_t n = l.size();
  if (l.back().c == 'h') --n;
  std::optional<std::size_t> position;
  if (n == 1) {
    if (l[0].c == 'm') position = l[0].index;
  } else if (n >= 2) {
    if (l[n - 1].c == 'g') {
      if (l[n - 2].c == 'n') position = l[n - 2].index;
    } else if (l[n - 1].c == 'm') {
      position = l[n - 1].index;
    }
  }
  if (!position) return std::nullopt;
  return TonePosition{*position, valid ? 0 : *position};
}

namespace {

// What the digit `c` after the letters `word` writes: the letters with the digit's mark where it goes, or the
// letters and the digit as typed when no mark can be placed.
void append_toned(const std::vector<char32_t>& word, char32_t c, bool digit_beside, bool poj, std::string& out) {
  const std::vector<char32_t> nfd = unicode::decode(unicode::nfd(unicode::encode(word)));
  const std::optional<TonePosition> at = digit_beside ? std::nullopt : tone_position(nfd, poj);
  if (!at) {
    for (char32_t w : word) unicode::append_utf8(out, w);
    unicode::append_utf8(out, c);
    return;
  }
  const std::string tone(1, static_cast<char>(c));
  const std::string_view mark = poj ? tables::poj_tone_mark(tone) : tables::tl_tone_mark(tone);
  std::size_t base_index = 0;
  for (std::size_t k = 0; k < nfd.size(); ++k) {
    const char32_t ch = nfd[k];
    if (!is_combining(ch)) base_index = k;
    if (tables::is_tone_mark(ch) && base_index >= at->from) continue;
    unicode::append_utf8(out, ch);
    if (k == at->position) out += mark;
  }
}

// `append_toned` by its arguments, kept per thread: the preedit of a long buffer is marked again on every key,
// syllable by syllable the same. Forgotten all at once past a bound; each answer is cheap to find again. `word` is
// the letters' UTF-8, decoded only when the answer is not kept.
void append_toned_kept(std::string_view word, char32_t c, bool digit_beside, bool poj, std::string& out) {
  constexpr std::size_t kKept = 4096;
  thread_local std::unordered_map<std::string, std::string> kept;
  thread_local std::string probe;
  probe.clear();
  probe.push_back(static_cast<char>(c));
  probe.push_back(static_cast<char>((digit_beside ? 1 : 0) | (poj ? 2 : 0)));
  probe.append(word);
  if (const auto it = kept.find(probe); it != kept.end()) {
    out += it->second;
    return;
  }
  std::string chunk;
  append_toned(unicode::decode(word), c, digit_beside, poj, chunk);
  out += chunk;
  if (kept.size() >= kKept) kept.clear();
  kept.emplace(probe, std::move(chunk));
}

}  // namespace

std::string apply(std::string_view text, bool poj) {
  // Read in place: a word's letters and whatever stands between words are copied as they are, which is what
  // decoding and encoding them again gives for valid UTF-8; other text reads character by character.
  if (!unicode::is_valid_utf8(text)) return internal::apply_per_char(text, poj);
  std::string out;
  out.reserve(text.size() + 8);
  constexpr std::size_t kNoWord = std::string_view::npos;
  std::size_t word_from = kNoWord;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    char32_t c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      ++pos;
    } else {
      c = unicode::next_char(text, pos);
    }
    if (is_word_char(c)) {
      if (word_from == kNoWord) word_from = at;
      continue;
    }
    const std::string_view word = word_from == kNoWord ? std::string_view() : text.substr(word_from, at - word_from);
    word_from = kNoWord;
    if (c < '1' || c > '9') {
      out += word;
      out.append(text, at, pos - at);
      continue;
    }
    // A digit straight after a digit has no letters before it to mark, so only the one after it counts.
    const bool digit_beside = pos < text.size() && unicode::is_ascii_digit(text[pos]);
    append_toned_kept(word, c, digit_beside, poj, out);
  }
  if (word_from != kNoWord) out.append(text, word_from);
  return unicode::nfc(out);
}

namespace internal {

std::string apply_per_char(std::string_view text, bool poj) {
  const std::vector<char32_t> chars = unicode::decode(text);
  std::string out;
  out.reserve(text.size() + 8);
  std::vector<char32_t> word;
  const auto flush = [&] {
    for (char32_t c : word) unicode::append_utf8(out, c);
    word.clear();
  };
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (is_word_char(c)) {
      word.push_back(c);
      continue;
    }
    if (c < '1' || c > '9') {
      flush();
      unicode::append_utf8(out, c);
      continue;
    }
    const bool digit_beside = (i > 0 && unicode::is_ascii_digit(chars[i - 1])) ||
                              (i + 1 < chars.size() && unicode::is_ascii_digit(chars[i + 1]));
    append_toned(word, c, digit_beside, poj, out);
    word.clear();
  }
  flush();
  return unicode::nfc(out);
}

}  // namespace internal

}  // namespace permissive_tone

namespace tone_render {

std::string token_with_tone_mark(std::string_view token) {
  if (token.empty() || token.back() < '1' || token.back() > '9') return std::string(token);
  const std::string_view body = token.substr(0, token.size() - 1);
  for (char ch : body) {
    if (ch >= '0' && ch <= '9') return std::string(token);
  }
  for (char32_t c : unicode::decode(unicode::nfd(body))) {
    if (tables::is_tone_mark(c)) return std::string(token);
  }
  if (!syllable::is_valid_syllable(body)) return std::string(token);
  const std::string lowered = unicode::to_lower(body);
  const bool poj = (lowered.size() > 1 && lowered.starts_with("ch")) || lowered.find("oa") != std::string::npos ||
                   lowered.find("oe") != std::string::npos || lowered.ends_with("ek") ||
                   lowered.find(kPojDotUtf8) != std::string::npos ||
                   lowered.find(kNasalLowerUtf8) != std::string::npos ||
                   lowered.find(kNasalUpperUtf8) != std::string::npos;
  return permissive_tone::apply(token, poj);
}

std::string tone_digits_to_marks(std::string_view text) {
  const std::string composed = unicode::nfc(text);
  const bool has_tone_digit = composed.find_first_of("123456789") != std::string::npos;
  if (!has_tone_digit || tps::is_zhuyin(composed)) return composed;
  std::string out;
  out.reserve(composed.size() + 8);
  std::size_t start = 0;
  for (std::size_t i = 0; i <= composed.size(); ++i) {
    if (i < composed.size() && composed[i] != ' ' && composed[i] != '-') continue;
    out += token_with_tone_mark(std::string_view(composed).substr(start, i - start));
    if (i < composed.size()) out += composed[i];
    start = i + 1;
  }
  return out;
}

}  // namespace tone_render
}  // namespace palvo::phonetics
