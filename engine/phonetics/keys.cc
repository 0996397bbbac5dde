/*
 * Derives the strings a reading is indexed under: namespaced families, toneless faces and
 * initials. KeyFamily ties each namespace to its own way of dropping tones, with a quick path for
 * plain TL text that gives way to the full normalisation. The derivation functions know no family:
 * they shorten whatever spelling they receive, so the caller has to convert to TL or POJ
 * beforehand. Nothing here keeps state between calls.
 */
#include "engine/phonetics/keys.h"

#include <array>
#include <vector>

#include "engine/common/unicode.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/normalize.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tables.h"
#include "engine/phonetics/tps.h"

namespace palvo::phonetics {
namespace {

// Covers whole combining blocks and not only tone marks, so the dot of "o͘" (U+0358) is included.
bool in_combining_block(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

std::string remove_ascii_digits(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch < '0' || ch > '9') out += ch;
  }
  return out;
}

std::string poj_toneless_face(std::string_view text) {
  // The text is respelled as POJ first, so a TL reading yields a POJ face as well.
  const std::string poj = display_rewrite::rewrite_display(text, true, false, false);
  std::string face;
  face.reserve(poj.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i <= poj.size(); ++i) {
    if (i < poj.size() && poj[i] != '-' && poj[i] != ' ') continue;
    if (i > start) {
      std::string piece;
      // In decomposed text a tone mark can stand between a letter and its other marks, so the tone
      // marks must be gone before the replacements below look for whole spellings.
      for (char32_t c : unicode::decode(unicode::nfd(std::string_view(poj).substr(start, i - start)))) {
        if (!tables::is_tone_mark(c)) piece += unicode::to_lower(c);
      }
      piece = unicode::replace_all(piece, "ou", "oo");
      piece = unicode::replace_all(piece, kPojOpenO, "oo");
      piece = unicode::replace_all(piece, kNasalLowerUtf8, "nn");
      piece = unicode::replace_all(piece, kNasalUpperUtf8, "nn");
      face += remove_ascii_digits(piece);
    }
    start = i + 1;
  }
  return face;
}

std::string syllable_abbrev(std::string_view syllable) {
  std::vector<char32_t> kept;
  for (char32_t c : unicode::decode(unicode::nfd(syllable))) {
    if (!in_combining_block(c)) kept.push_back(c);
  }
  const std::string s = unicode::nfc(unicode::encode(kept));
  // The three-letter initials are tried before the two-letter ones; otherwise "tshut" would match
  // "ts" and lose its "h".
  if (s.size() >= 3 && (s.starts_with("tsh") || s.starts_with("chh"))) return s.substr(0, 3);
  if (s.size() >= 2) {
    for (std::string_view d : {"ts", "ch", "ph", "th", "kh", "ng"}) {
      if (s.starts_with(d)) return std::string(d);
    }
  }
  if (s.empty()) return {};
  std::size_t len = 0;
  // Without a listed initial the first character stands for the syllable; len receives its size in
  // bytes, so a non-ASCII character is not cut apart.
  unicode::next_char(s, len);
  return s.substr(0, len);
}

}  // namespace

namespace key_family {

std::optional<KeyFamily> KeyFamily::from_prefix(std::string_view prefix) {
  if (prefix == "tl:") return KeyFamily(kTl);
  if (prefix == "poj:") return KeyFamily(kPoj);
  if (prefix == "tps:") return KeyFamily(kTps);
  return std::nullopt;
}

std::string_view KeyFamily::prefix() const {
  switch (value_) {
    case kPoj: return "poj:";
    case kTps: return "tps:";
    default: return "tl:";
  }
}

// The optional is always filled here: each prefix has a colon and none ends in "-abbrev" before
// it.
std::string KeyFamily::abbrev_prefix() const { return *abbrev_family_key(prefix()); }

std::string KeyFamily::toneless_face(std::string_view text) const {
  switch (value_) {
    case kPoj: return poj_toneless_face(text);
    case kTps: return tps::tps_notone_collecting(text);
    default:
      // The quick path gives up at the first character it cannot judge, and the whole text is then
      // normalised from the start.
      if (auto plain = plain_tl_toneless_face(text)) return std::move(*plain);
      return remove_ascii_digits(normalization::normalize_input(text));
  }
}

// For such text the normalisation only lower-cases, decomposes the marked letters and drops the marks,
// "-", spaces and (with the tones it adds) digits; tabs and other ASCII stay.
std::optional<std::string> plain_tl_toneless_face(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char byte = text[pos];
    // ASCII is handled byte by byte; anything else is decoded as a full character, which moves pos
    // past all its bytes.
    if (static_cast<unsigned char>(byte) < 0x80) {
      ++pos;
      if (byte == '-' || byte == ' ' || (byte >= '0' && byte <= '9')) continue;
      out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte);
      continue;
    }
    const char32_t c = unicode::next_char(text, pos);
    // A tone mark standing on its own is dropped; its letter has already been written.
    if (!tables::tone_of_combining(c).empty()) continue;
    const auto letter = syllable::marked_ascii_letter(c);
    // A letter is reduced to its base only if its mark is a tone mark. Another mark may change the
    // spelling, so the text is refused as a whole.
    if (!letter || tables::tone_of_combining(letter->mark).empty()) return std::nullopt;
    const char base = letter->base;
    out.push_back(base >= 'A' && base <= 'Z' ? static_cast<char>(base - 'A' + 'a') : base);
  }
  return out;
}

std::optional<std::string> abbrev_family_key(std::string_view key) {
  // The first colon ends the namespace and later ones stay in the reading. The namespace itself is
  // not checked, so "x:ab" gives "x-abbrev:ab".
  const std::size_t colon = key.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view prefix = key.substr(0, colon);
  if (prefix.size() >= 7 && prefix.ends_with("-abbrev")) return std::nullopt;
  return std::string(prefix) + "-abbrev:" + std::string(key.substr(colon + 1));
}

}  // namespace key_family

namespace derivation {

std::string derive_notone(std::string_view reading) {
  const std::string base = normalization::palvo_unicode_base_form(unicode::to_lower(reading));
  std::vector<char32_t> kept;
  for (char32_t c : unicode::decode(base)) {
    // Digits go as well as marks, so "tai5-uan5" and "Tâi-uân" both end as "taiuan". Of white
    // space only the plain space is removed.
    if (in_combining_block(c) || unicode::is_ascii_digit(c) || c == ' ' || c == '-') continue;
    kept.push_back(c);
  }
  return unicode::nfc(unicode::encode(kept));
}

std::string derive_abbrev(std::string_view reading) {
  const std::string lowered = unicode::to_lower(reading);
  // These are views into lowered, which must stay unchanged until the abbreviation is built.
  std::vector<std::string_view> syllables;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= lowered.size(); ++i) {
    // The range from tab to carriage return takes in the line breaks, so more white space
    // separates syllables here than in derive_notone.
    const bool sep = i == lowered.size() || (lowered[i] >= '\t' && lowered[i] <= '\r') || lowered[i] == ' ' ||
                     lowered[i] == '-';
    if (!sep) continue;
    if (i > start) syllables.push_back(std::string_view(lowered).substr(start, i - start));
    start = i + 1;
  }
  if (syllables.size() < 2) return {};
  std::string out;
  for (std::string_view s : syllables) out += syllable_abbrev(s);
  return out;
}

}  // namespace derivation
}  // namespace palvo::phonetics
