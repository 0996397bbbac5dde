/*
 * Converts between UTF-8 and code points and wraps ICU for normalisation, case mapping and
 * character properties. The decoding functions share `next_char`, which turns broken bytes into
 * the replacement character, and the encoding ones share `append_utf8`, which does the same for
 * values that are not characters. Normalisation and lower-casing take a shortcut for ASCII, and
 * NFC has another for ASCII letters with a single tone mark. Other text goes through ICU's UTF-16
 * strings and back.
 */
#include "engine/common/unicode.h"

#include <array>
#include <iterator>
#include <optional>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace palvo::unicode {
namespace {

// ICU counts in int32, so the text must be shorter than 2 GiB. Broken UTF-8 becomes U+FFFD on the
// way in.
icu::UnicodeString to_icu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string from_icu(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// The tone marks and dots romanised Taiwanese puts on letters: combining marks without a decomposition of their own.
constexpr char32_t kLetterMarks[] = {0x0300, 0x0301, 0x0302, 0x0304, 0x0306, 0x0307, 0x030B, 0x030C, 0x030D, 0x0358};

// The index is also the mark's column in the table of pairs; -1 means the character is not one of
// these marks.
int letter_mark_index(char32_t c) {
  for (int i = 0; i < static_cast<int>(std::size(kLetterMarks)); ++i) {
    if (kLetterMarks[i] == c) return i;
  }
  return -1;
}

// NFC of text made of ASCII and those marks, each mark straight after an ASCII character and none after another
// mark: every character composes with its mark when Unicode has the pair, and nothing else reorders or composes
// there. Empty when the text is of another kind. The pairs are ICU's own, asked once.
std::optional<std::string> composed_ascii_with_marks(std::string_view text) {
  // A function-local static is built on the first call, and other threads wait until it is ready.
  static const auto pairs = [] {
    std::array<std::array<char32_t, std::size(kLetterMarks)>, 128> table{};
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* norm = icu::Normalizer2::getNFCInstance(status);
    for (char32_t base = 0; base < 128; ++base) {
      for (std::size_t m = 0; m < std::size(kLetterMarks); ++m) {
        const UChar32 composite = U_SUCCESS(status) && norm != nullptr ? norm->composePair(base, kLetterMarks[m]) : -1;
        // `composePair` gives a negative value when the two do not compose. It is stored as 0,
        // which no pair composes to, and so is a failure to get the normaliser.
        table[base][m] = composite < 0 ? 0 : static_cast<char32_t>(composite);
      }
    }
    return table;
  }();
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      std::size_t next = pos + 1;
      int mark = -1;
      // A byte of 0x80 or more after an ASCII one starts another character. It has to be a known
      // mark, or the whole text is handed back to the caller.
      if (next < text.size() && static_cast<unsigned char>(text[next]) >= 0x80) {
        std::size_t after = next;
        UChar32 c;
        U8_NEXT(text.data(), after, text.size(), c);
        mark = c < 0 ? -1 : letter_mark_index(static_cast<char32_t>(c));
        if (mark < 0) return std::nullopt;
        next = after;  // a second mark would need reordering: the next round hands the text to the normaliser
      }
      if (mark < 0) {
        out.push_back(static_cast<char>(byte));
      } else if (const char32_t composite = pairs[byte][static_cast<std::size_t>(mark)]; composite != 0) {
        append_utf8(out, composite);
      } else {
        // No composite exists, so the letter and the bytes of its mark are copied as they stand:
        // "e" with U+030D stays two characters.
        out.append(text, pos, next - pos);
      }
      pos = next;
    } else {
      return std::nullopt;  // a mark on no ASCII letter, or another character
    }
  }
  return out;
}

std::string normalize(std::string_view text, bool compose) {
  // Must come first for NFD as well, which has no other shortcut.
  if (is_ascii(text)) return std::string(text);  // ASCII is its own NFC and NFD
  if (compose) {
    if (auto composed = composed_ascii_with_marks(text)) return std::move(*composed);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* norm =
      compose ? icu::Normalizer2::getNFCInstance(status) : icu::Normalizer2::getNFDInstance(status);
  // If ICU fails, the text is returned unnormalised rather than lost.
  if (U_FAILURE(status) || norm == nullptr) return std::string(text);
  icu::UnicodeString result = norm->normalize(to_icu(text), status);
  if (U_FAILURE(status)) return std::string(text);
  return from_icu(result);
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    UChar32 c;
    U8_NEXT(text.data(), pos, text.size(), c);
    // U8_NEXT gives a negative value for a broken or cut-off sequence, and for encoded surrogates.
    if (c < 0) return false;
  }
  return true;
}

bool is_ascii(std::string_view text) {
  for (unsigned char b : text) {
    if (b >= 0x80) return false;
  }
  return true;
}

// `pos` must be below the text's size. It moves on by at least one byte even over broken input,
// which is what ends the loops that call this.
char32_t next_char(std::string_view text, std::size_t& pos) {
  UChar32 c;
  U8_NEXT_OR_FFFD(text.data(), pos, text.size(), c);
  return static_cast<char32_t>(c);
}

std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  // A character takes at least one byte, so the byte count is enough room.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(next_char(text, pos));
  return out;
}

std::vector<CharSpan> char_spans(std::string_view text) {
  std::vector<CharSpan> out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = next_char(text, pos);
    // The length is the number of bytes read, not the size of `c` when encoded. A stray 0xFF has
    // length 1 although its replacement character takes three bytes, so the spans still cover the
    // text without gaps.
    out.push_back({c, start, pos - start});
  }
  return out;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    next_char(text, pos);
    ++n;
  }
  return n;
}

void append_utf8(std::string& out, char32_t c) {
  // The macro below does no checking, so surrogates and values above U+10FFFF have to be replaced
  // first.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
  char buf[U8_MAX_LENGTH];
  int32_t len = 0;
  U8_APPEND_UNSAFE(buf, len, static_cast<UChar32>(c));
  out.append(buf, static_cast<std::size_t>(len));
}

std::string encode(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

std::string encode(const std::vector<char32_t>& chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

std::string nfc(std::string_view text) { return normalize(text, true); }
std::string nfd(std::string_view text) { return normalize(text, false); }

std::string to_upper(std::string_view text) {
  icu::UnicodeString s = to_icu(text);
  // The root locale keeps the result independent of the machine's language; under Turkish rules
  // "i" would become a dotted capital.
  s.toUpper(icu::Locale::getRoot());
  return from_icu(s);
}

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  icu::UnicodeString s = to_icu(text);
  s.toLower(icu::Locale::getRoot());
  return from_icu(s);
}

// Returns a string because one character can map to several, as the German sharp s does to "SS".
std::string to_upper(char32_t c) { return to_upper(encode(c)); }
std::string to_lower(char32_t c) { return to_lower(encode(c)); }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
bool is_uppercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE); }
bool is_lowercase(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE); }
bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool is_letter_mark_or_number(char32_t c) {
  // The mask has the single bit of the character's general category, so one test covers all kinds
  // of letters, marks and numbers.
  const int32_t mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::uint8_t combining_class(char32_t c) { return u_getCombiningClass(static_cast<UChar32>(c)); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    // The bytes of a multi-byte character lie outside A to Z, so UTF-8 passes through unharmed.
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + ('a' - 'A'));
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  // An empty `from` would match at each position without moving `pos`, and the loop would not end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // Continues after the match in the source text, so matches do not overlap and the inserted
    // text is not searched.
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace palvo::unicode
