#pragma once
// The phonetic forms of a reading that the continuous look-up compares typed keys with. One place that
// gathers the phonetics calls of this module, so the look-up code reads in its own terms.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/common/hash.h"

namespace palvo::lexicon::continuous::forms {

// A face: a reading written without separators, with the byte offset at which each syllable ends.
struct Face {
  std::string text;
  std::vector<std::uint32_t> ends;
};

struct Walk {
  std::vector<std::uint32_t> offsets;
  bool complete = false;
};

Face num_face(std::string_view reading, bool use_base_form);
std::optional<Walk> typed_syllable_walk(std::uint8_t mode, std::string_view typed, std::string_view reading);
std::string rewrite_display(std::string_view text, bool to_poj, bool tl_input, bool lowercase);
std::string canonical_tl_form(std::string_view text, std::uint8_t mode);

// What a toneless key is compared with: num_face(reading, false) without its digits, and the ends of the
// syllables left non-empty. Answered only when every syllable of the reading is ASCII but for one tone
// mark at most, bare or inside a letter; false for any other reading.
bool plain_toneless_num_face(std::string_view reading, Face& out);

// Family 0 TL, 1 POJ, 2 phonetic symbols.
std::string toneless_face(std::uint8_t family, std::string_view reading);
// The same face written into `out`; a plain-ASCII TL reading skips the Unicode round trip it cannot need.
void toneless_face_into(std::uint8_t family, std::string_view reading, std::string& out);

std::string learning_hanji_key(std::string_view text);
std::string render_hanji_khinsiann(std::string_view hanji, std::string_view reading, bool khinsiann);

bool is_zhuyin(std::string_view text);
std::string from_zhuyin(std::string_view text);
bool has_tps_tone_mark(std::string_view text);
std::string strip_tps_tone_marks(std::string_view text);
Face tps_num_collecting(std::string_view reading);
Face tps_notone_collecting(std::string_view reading);
std::string tps_notone_from_numeric_token(std::string_view token);
// The key with every ㄜ written ㄛ, or nothing when it has no ㄜ.
std::optional<std::string> tps_notone_or_variant(std::string_view key);
std::string to_tone_number(std::string_view syllable);
std::string to_lower(std::string_view text);
// The face with every "onn" written "oonn", or nothing when it has no "onn".
std::optional<std::string> nasal_oo_alias(std::string_view face);

bool has_ascii_digit(std::string_view text);
bool is_ascii(std::string_view text);
// True at the text's end as well.
bool is_char_boundary(std::string_view text, std::size_t pos);

// The per-syllable phonetic-symbol forms of readings, kept for the length of one look-up or longer: the
// readings a look-up meets share few distinct syllables, and converting one costs far more than finding it
// again.
// Answers equal the whole-reading conversions above. Not for use by two threads at once.
class SyllableForms {
 public:
  struct Token {
    std::string numeric;     // to_tone_number of the syllable
    std::string tps_notone;  // its phonetic symbols without tone
    std::string tps_num;     // its phonetic symbols with tone (filled on first use)
    std::string tl_toneless;   // its TL toneless face (filled on first use)
    std::string tl_num;        // its numeric face, tone digit included (filled on first use)
    std::string poj_toneless;  // the same two of its POJ rewrite (filled on first use)
    std::string poj_num;
    bool has_tps_num = false;
    bool has_symbols = false;  // numeric and tps_notone filled
    bool has_tl_toneless = false;
    bool has_tl_num = false;
    bool has_poj_toneless = false;
    bool has_poj_num = false;
  };

  // `syllable`: one non-empty piece of a reading between tabs, spaces and "-".
  const Token& token(std::string_view syllable);
  const std::string& tps_num(std::string_view syllable);

  // toneless_face_into(0, reading, out) and num_face(reading, false), built from the syllables' pieces.
  void tl_toneless_face(std::string_view reading, std::string& out);
  Face tl_num_face(std::string_view reading);
  // The numeric face of one syllable (a piece between tabs, spaces and "-"): never empty, as every piece gains
  // a tone digit.
  const std::string& tl_num_piece(std::string_view syllable);
  // toneless_face_into(1, reading, out) and num_face(rewrite_display(reading, true, false, false), true).
  void poj_toneless_face(std::string_view reading, std::string& out);
  Face poj_num_face(std::string_view reading);

  // tps_notone_collecting / tps_num_collecting, ends included.
  Face tps_notone_collecting(std::string_view reading);
  Face tps_num_collecting(std::string_view reading);
  // The text of tps_notone_collecting(reading), written into `out`.
  void tps_notone_text(std::string_view reading, std::string& out);

  // The number of syllables kept, and forgetting them all (a keeper that outlives one look-up bounds them so).
  std::size_t size() const { return tokens_.size(); }
  void clear() { tokens_.clear(); }

 private:
  Token& entry(std::string_view syllable);

  common::TextMap<Token> tokens_;
};

// The reading a custom entry is matched under: its phonetic symbols read as TL, else its display rewrite,
// lower-cased.
std::string custom_entry_reading(std::string_view roman);

// `custom_entry_reading` of the entries a look-up meets, kept from one look-up to the next: the listings of one
// buffer meet the same entries on every key, and rewriting each reading again was a sixth of a populated key.
// Forgotten all at once past kKept readings. Not for use by two threads at once.
class CustomReadings {
 public:
  static constexpr std::size_t kKept = 4096;
  const std::string& of(std::string_view roman);
  std::size_t size() const { return readings_.size(); }
  // `canonical_tl_form(roman, mode)`, kept as the readings are: each listing makes candidates of the same entries
  // in several look-ups, and a fetch lists twice once the stores know a listed word.
  const std::string& canonical(std::string_view roman, std::uint8_t mode);

 private:
  using Kept = common::TextMap<std::string>;
  Kept readings_;
  Kept canonical_[4];  // by mode: TL, POJ, phonetic symbols, English
  std::string uncached_;  // another mode's answer, until the next call
};

// The next syllable of a reading from `pos` on (the non-empty pieces between tabs, spaces and "-"), or an
// empty view when there is none; `pos` moves past it.
inline std::string_view next_syllable(std::string_view reading, std::size_t& pos) {
  const auto separator = [](char c) { return c == ' ' || c == '\t' || c == '-'; };
  while (pos < reading.size() && separator(reading[pos])) ++pos;
  const std::size_t from = pos;
  while (pos < reading.size() && !separator(reading[pos])) ++pos;
  return reading.substr(from, pos - from);
}

// The number of syllables next_syllable finds in a reading.
inline std::size_t piece_count(std::string_view reading) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (!next_syllable(reading, pos).empty()) ++count;
  return count;
}

}  // namespace palvo::lexicon::continuous::forms
