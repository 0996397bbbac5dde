#include "engine/ranking/reading_forms.h"

#include <iterator>

#include "engine/common/unicode.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/keys.h"
#include "engine/phonetics/numeric_face.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tables.h"
#include "engine/phonetics/tone_marks.h"
#include "engine/phonetics/tps.h"
#include "engine/phonetics/khinsiann.h"

namespace palvo::lexicon::continuous::forms {

Face num_face(std::string_view reading, bool use_base_form) {
  auto face = phonetics::syllable::num_face(reading, use_base_form);
  return Face{std::move(face.face), std::move(face.ends)};
}

bool plain_toneless_num_face(std::string_view reading, Face& out) {
  out.text.clear();
  out.ends.clear();
  std::size_t pos = 0;
  for (std::string_view s = next_syllable(reading, pos); !s.empty(); s = next_syllable(reading, pos)) {
    const std::size_t before = out.text.size();
    bool marked = false;
    for (std::size_t i = 0; i < s.size();) {
      const char c = s[i];
      if (static_cast<unsigned char>(c) < 0x80) {
        if (c < '0' || c > '9') out.text.push_back(c);
        ++i;
        continue;
      }
      // The tone split removes the first mark only; a second would stay, composed.
      if (marked) return false;
      marked = true;
      const char32_t mark = unicode::next_char(s, i);
      if (const auto letter = phonetics::syllable::marked_ascii_letter(mark)) {
        out.text.push_back(letter->base);
      } else if (phonetics::tables::tone_of_combining(mark).empty()) {
        return false;
      }
    }
    if (out.text.size() > before) out.ends.push_back(static_cast<std::uint32_t>(out.text.size()));
  }
  return true;
}

std::optional<Walk> typed_syllable_walk(std::uint8_t mode, std::string_view typed, std::string_view reading) {
  auto walk = phonetics::syllable::typed_syllable_walk(mode, typed, reading);
  if (!walk) return std::nullopt;
  return Walk{std::move(walk->ends), walk->complete};
}

std::string rewrite_display(std::string_view text, bool to_poj, bool tl_input, bool lowercase) {
  return phonetics::display_rewrite::rewrite_display(text, to_poj, tl_input, lowercase);
}

std::string canonical_tl_form(std::string_view text, std::uint8_t mode) {
  return phonetics::display_rewrite::canonical_tl_form(text, mode);
}

std::string toneless_face(std::uint8_t family, std::string_view reading) {
  using phonetics::key_family::KeyFamily;
  return KeyFamily(static_cast<KeyFamily::Value>(family)).toneless_face(reading);
}

void toneless_face_into(std::uint8_t family, std::string_view reading, std::string& out) {
  if (family != 0 || !is_ascii(reading)) {
    out = toneless_face(family, reading);
    return;
  }
  // For plain ASCII the TL normalisation only lower-cases and drops "-" and spaces (tabs stay): no phonetic
  // symbols, nasal signs, combining marks or case beyond ASCII can occur. The tone digits go as well.
  out.clear();
  for (const char c : reading) {
    if (c == '-' || c == ' ' || (c >= '0' && c <= '9')) continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
}

std::string learning_hanji_key(std::string_view text) {
  return phonetics::khinsiann::learning_hanji_key(text).to_string();
}

std::string render_hanji_khinsiann(std::string_view hanji, std::string_view reading, bool khinsiann) {
  return phonetics::khinsiann::render_hanji_khinsiann(hanji, reading, khinsiann).to_string();
}

bool is_zhuyin(std::string_view text) { return phonetics::tps::is_zhuyin(text); }
std::string from_zhuyin(std::string_view text) { return phonetics::tps::from_zhuyin(text); }
bool has_tps_tone_mark(std::string_view text) { return phonetics::tps::contains_tps_tone_mark(text); }

std::string strip_tps_tone_marks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t from = pos;
    const char32_t c = unicode::next_char(text, pos);
    if (!phonetics::tps::is_tps_tone_mark(c)) out.append(text.substr(from, pos - from));
  }
  return out;
}

Face tps_num_collecting(std::string_view reading) {
  Face face;
  face.text = phonetics::tps::tps_num_collecting(reading, &face.ends);
  return face;
}

Face tps_notone_collecting(std::string_view reading) {
  Face face;
  face.text = phonetics::tps::tps_notone_collecting(reading, &face.ends);
  return face;
}

std::string tps_notone_from_numeric_token(std::string_view token) {
  return phonetics::tps::tps_notone_from_numeric_token(token);
}

std::optional<std::string> tps_notone_or_variant(std::string_view key) {
  std::string variant = phonetics::tps::tps_notone_or_variant(key);
  if (variant.empty()) return std::nullopt;
  return variant;
}

std::string to_tone_number(std::string_view syllable) { return phonetics::tone_render::to_tone_number(syllable); }
std::string to_lower(std::string_view text) { return unicode::to_lower(text); }

std::string custom_entry_reading(std::string_view roman) {
  return to_lower(is_zhuyin(roman) ? from_zhuyin(roman) : rewrite_display(roman, false, false, false));
}

const std::string& CustomReadings::of(std::string_view roman) {
  if (const auto it = readings_.find(roman); it != readings_.end()) return it->second;
  if (readings_.size() >= kKept) readings_.clear();
  return readings_.emplace(std::string(roman), custom_entry_reading(roman)).first->second;
}

const std::string& CustomReadings::canonical(std::string_view roman, std::uint8_t mode) {
  if (mode >= std::size(canonical_)) {
    uncached_ = canonical_tl_form(roman, mode);
    return uncached_;
  }
  Kept& kept = canonical_[mode];
  if (const auto it = kept.find(roman); it != kept.end()) return it->second;
  if (kept.size() >= kKept) kept.clear();
  return kept.emplace(std::string(roman), canonical_tl_form(roman, mode)).first->second;
}

std::optional<std::string> nasal_oo_alias(std::string_view face) {
  return phonetics::syllable::nasal_oo_alias_spelling(face);
}

bool has_ascii_digit(std::string_view text) {
  for (const char c : text) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool is_char_boundary(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return pos == text.size();
  return (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

const SyllableForms::Token& SyllableForms::token(std::string_view syllable) {
  Token& t = entry(syllable);
  if (!t.has_symbols) {
    t.numeric = phonetics::tone_render::to_tone_number(syllable);
    t.tps_notone = phonetics::tps::tps_notone_from_numeric_token(t.numeric);
    t.has_symbols = true;
  }
  return t;
}

SyllableForms::Token& SyllableForms::entry(std::string_view syllable) {
  if (const auto found = tokens_.find(syllable); found != tokens_.end()) return found->second;
  return tokens_.emplace(std::string(syllable), Token{}).first->second;
}

namespace {

// The syllables of a reading, each part made once per look-up: joined into text, or as a face with its ends.
template <class Part>
void join_parts(std::string_view reading, std::string& out, Part part) {
  out.clear();
  std::size_t pos = 0;
  for (std::string_view s = next_syllable(reading, pos); !s.empty(); s = next_syllable(reading, pos)) out += part(s);
}

template <class Part>
Face collect_parts(std::string_view reading, Part part) {
  Face face;
  std::size_t pos = 0;
  for (std::string_view s = next_syllable(reading, pos); !s.empty(); s = next_syllable(reading, pos)) {
    const std::string& piece = part(s);
    if (piece.empty()) continue;
    face.text += piece;
    face.ends.push_back(static_cast<std::uint32_t>(face.text.size()));
  }
  return face;
}

// A kept part, made on first use.
template <class Make>
const std::string& kept(bool& has, std::string& slot, Make make) {
  if (!has) {
    slot = make();
    has = true;
  }
  return slot;
}

}  // namespace

// The TL normalisation works syllable by syllable between "-" and spaces: lower-casing does not look across
// them, and the tone it may add to a syllable is a digit, which the toneless face drops anyway. Tabs (kept
// inside a syllable there) and phonetic symbols (converted as a whole) take the whole-reading road.
void SyllableForms::tl_toneless_face(std::string_view reading, std::string& out) {
  if (auto plain = phonetics::key_family::plain_tl_toneless_face(reading)) {
    out = std::move(*plain);
    return;
  }
  if (reading.find('\t') != std::string_view::npos || is_zhuyin(reading)) {
    out = toneless_face(0, reading);
    return;
  }
  join_parts(reading, out, [&](std::string_view s) -> const std::string& {
    Token& t = entry(s);
    return kept(t.has_tl_toneless, t.tl_toneless, [&] { return toneless_face(0, s); });
  });
}

namespace {

// ASCII but for tone marks, bare or inside the listed letters: the phonetics answer such text without a
// Unicode round trip, faster than a look-up of kept pieces.
bool plain_marked_text(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const char32_t c = unicode::next_char(text, pos);
    if (phonetics::tables::tone_of_combining(c).empty() && !phonetics::syllable::marked_ascii_letter(c)) return false;
  }
  return true;
}

}  // namespace

// num_face reads each piece between tabs, spaces and "-" on its own.
Face SyllableForms::tl_num_face(std::string_view reading) {
  if (plain_marked_text(reading)) return num_face(reading, false);
  return collect_parts(reading, [&](std::string_view s) -> const std::string& { return tl_num_piece(s); });
}

const std::string& SyllableForms::tl_num_piece(std::string_view syllable) {
  Token& t = entry(syllable);
  return kept(t.has_tl_num, t.tl_num, [&] { return phonetics::syllable::num_face(syllable, false).face; });
}

const std::string& SyllableForms::tps_num(std::string_view syllable) {
  Token& t = entry(syllable);
  // A lone syllable is its own only piece, so this is the whole-reading conversion of that piece.
  return kept(t.has_tps_num, t.tps_num, [&] { return phonetics::tps::tps_num_collecting(syllable); });
}

// The POJ rewrite and both faces work syllable by syllable between "-" and spaces, and the rewrite of a
// syllable holds no separator. A tab, kept inside a syllable there but a separator here, takes the
// whole-reading road.
void SyllableForms::poj_toneless_face(std::string_view reading, std::string& out) {
  if (reading.find('\t') != std::string_view::npos) {
    out = toneless_face(1, reading);
    return;
  }
  join_parts(reading, out, [&](std::string_view s) -> const std::string& {
    Token& t = entry(s);
    return kept(t.has_poj_toneless, t.poj_toneless, [&] { return toneless_face(1, s); });
  });
}

Face SyllableForms::poj_num_face(std::string_view reading) {
  if (reading.find('\t') != std::string_view::npos) return num_face(rewrite_display(reading, true, false, false), true);
  return collect_parts(reading, [&](std::string_view s) -> const std::string& {
    Token& t = entry(s);
    return kept(t.has_poj_num, t.poj_num, [&] { return num_face(rewrite_display(s, true, false, false), true).text; });
  });
}

Face SyllableForms::tps_notone_collecting(std::string_view reading) {
  return collect_parts(reading, [&](std::string_view s) -> const std::string& { return token(s).tps_notone; });
}

Face SyllableForms::tps_num_collecting(std::string_view reading) {
  return collect_parts(reading, [&](std::string_view s) -> const std::string& { return tps_num(s); });
}

void SyllableForms::tps_notone_text(std::string_view reading, std::string& out) {
  out.clear();
  std::size_t pos = 0;
  for (std::string_view s = next_syllable(reading, pos); !s.empty(); s = next_syllable(reading, pos)) {
    out += token(s).tps_notone;
  }
}

}  // namespace palvo::lexicon::continuous::forms
