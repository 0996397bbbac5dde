/*
 * Converts the case of romanised text with four hash maps that pair the composed lower and upper
 * forms of tone-marked letters, two maps for each romanisation. The maps are filled on first use
 * and only read afterwards, and no other state is shared. uppercase_internal and
 * lowercase_tone_char try the nasal marker first, then the table, then plain Unicode mapping.
 * match_case and raise_case decide which letters to raise and pass them to uppercase_internal.
 */
#include "engine/phonetics/letter_case.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "engine/common/unicode.h"

namespace palvo::phonetics::case_transform {
namespace {

using CaseMap = std::unordered_map<std::string, std::string>;

// Each upper_to_lower map is the inverse of its partner, so a new row is added in the
// lower_to_upper direction only.
struct CaseTables {
  CaseMap tl_lower_to_upper;
  CaseMap tl_upper_to_lower;
  CaseMap poj_lower_to_upper;
  CaseMap poj_upper_to_lower;
};

// Tones 1 and 4 are absent because they are written without a mark.
constexpr std::array<std::string_view, 7> kMarkedTones = {"2", "3", "5", "6", "7", "8", "9"};

// One row: the letter (or cluster) with the mark on its first letter; `tail` follows the mark.
void add_row(CaseMap& lower_to_upper, char first, std::string_view mark, std::string_view tail) {
  // The mark goes between `first` and `tail` before NFC composes them: 'o', a circumflex and "o"
  // give "ôo" and "Ôo". Keys are therefore composed, and decomposed text misses them. `first` must
  // be an ASCII lower-case letter, since its capital is found by subtraction.
  const std::string rest = std::string(mark) + std::string(tail);
  std::string lower = unicode::nfc(std::string(1, first) + rest);
  std::string upper = unicode::nfc(std::string(1, static_cast<char>(first - ('a' - 'A'))) + rest);
  // emplace keeps the first row for a key, so tones that share a mark leave a single entry.
  lower_to_upper.emplace(std::move(lower), std::move(upper));
}

CaseMap invert(const CaseMap& map) {
  CaseMap out;
  for (const auto& [lower, upper] : map) out.emplace(upper, lower);
  return out;
}

CaseTables build_tables() {
  CaseTables t;
  for (std::string_view tone : kMarkedTones) {
    const std::string_view tl_mark = tables::tl_tone_mark(tone);
    const std::string_view poj_mark = tables::poj_tone_mark(tone);
    for (char v : {'a', 'e', 'i', 'o', 'u'}) {
      add_row(t.tl_lower_to_upper, v, tl_mark, "");
      add_row(t.poj_lower_to_upper, v, poj_mark, "");
    }
    // The syllabic nasals keep the double acute for tone 9 in both romanisations.
    for (char n : {'n', 'm'}) {
      add_row(t.tl_lower_to_upper, n, tl_mark, "");
      add_row(t.poj_lower_to_upper, n, tl_mark, "");
    }
    add_row(t.tl_lower_to_upper, 'o', tl_mark, "o");
    add_row(t.poj_lower_to_upper, 'o', poj_mark, kPojDotUtf8);
  }
  t.tl_upper_to_lower = invert(t.tl_lower_to_upper);
  t.poj_upper_to_lower = invert(t.poj_lower_to_upper);
  return t;
}

// A function-local static is built once even when several threads arrive together, and the maps
// are never modified afterwards.
const CaseTables& case_tables() {
  static const CaseTables tables = build_tables();
  return tables;
}

// The view points into the map's own string, so it stays valid after the temporary key is gone.
std::optional<std::string_view> find(const CaseMap& map, std::string_view key) {
  const auto it = map.find(std::string(key));
  if (it == map.end()) return std::nullopt;
  return std::string_view(it->second);
}

// Both nasal markers count as letters here, while digits, hyphens and combining tone marks do not.
bool is_letter(char32_t c) { return unicode::is_ascii_letter(c) || unicode::is_alphabetic(c); }

bool is_nasal_marker(char32_t c) { return c == kNasalLower || c == kNasalUpper; }

// Upper case as the typed text shows it: ASCII capitals, and above Latin-1 the Uppercase property.
bool is_typed_upper(char32_t c) {
  if (unicode::is_ascii_upper(c)) return true;
  return c >= 0xC0 && c <= 0x1F3FF && unicode::is_uppercase(c);
}

}  // namespace

std::optional<std::string_view> table_upper(std::string_view lower, InputModeCode mode) {
  if (mode == kModeTl) return find(case_tables().tl_lower_to_upper, lower);
  if (mode == kModePoj) return find(case_tables().poj_lower_to_upper, lower);
  return std::nullopt;
}

std::optional<std::string_view> table_lower(std::string_view upper, InputModeCode mode) {
  if (mode == kModeTl) return find(case_tables().tl_upper_to_lower, upper);
  if (mode == kModePoj) return find(case_tables().poj_upper_to_lower, upper);
  return std::nullopt;
}

std::string uppercase_internal(std::string_view s, InputModeCode mode, bool full) {
  if (s == kNasalLowerUtf8) return std::string(kNasalUpperUtf8);
  // A two-letter table form has only its first letter raised, so `full` maps it once more: "ôo"
  // gives "Ôo", then "ÔO".
  if (const auto hit = table_upper(s, mode)) {
    return full ? unicode::to_upper(*hit) : std::string(*hit);
  }
  if (full) {
    // Unicode has no upper case of "ⁿ"; a text in capitals writes its marker in capitals.
    return unicode::replace_all(unicode::to_upper(s), kNasalLowerUtf8, kNasalUpperUtf8);
  }
  if (s.empty()) return {};
  std::size_t pos = 0;
  const char32_t first = unicode::next_char(s, pos);
  if (pos == s.size()) return unicode::to_upper(s);
  // Only the first code point is raised and the remaining bytes are copied, so a decomposed mark
  // behind it stays in place.
  return unicode::to_upper(first) + std::string(s.substr(pos));
}

std::string lowercase_tone_char(std::string_view s, InputModeCode mode) {
  if (s == kNasalUpperUtf8) return std::string(kNasalLowerUtf8);
  // The cluster is keyed as "Ôo", so "ÔO" misses the table and reaches the same "ôo" through
  // Unicode lower-casing.
  if (const auto hit = table_lower(s, mode)) return std::string(*hit);
  // Unicode has no lower case of "ᴺ"; a lowered text writes its marker in lower case.
  return unicode::replace_all(unicode::to_lower(s), kNasalUpperUtf8, kNasalLowerUtf8);
}

std::string to_lowercase_per_char(std::string_view s, InputModeCode mode) {
  std::string out;
  out.reserve(s.size());
  // Each call sees one code point, so the two-character table keys cannot match here; their parts
  // are lowered separately.
  for (const unicode::CharSpan& ch : unicode::char_spans(s)) {
    out += lowercase_tone_char(s.substr(ch.offset, ch.length), mode);
  }
  return out;
}

// Walks both texts with separate positions, pairing letters only. With candidate "tâi-bûn" and
// typed "Tai5Bun5", "T" raises "t", the hyphen is copied without using up typing, the 5 is skipped
// and "B" raises "b", giving "Tâi-Bûn".
std::string match_case(std::string_view candidate, std::string_view typed, InputModeCode mode) {
  const std::vector<char32_t> typed_chars = unicode::decode(typed);
  std::size_t cursor = 0;
  std::string out;
  out.reserve(candidate.size());
  std::optional<bool> last_upper;  // case of the last letter written, for the nasal marker
  const std::vector<unicode::CharSpan> spans = unicode::char_spans(candidate);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const unicode::CharSpan& ch = spans[i];
    const std::string_view text = candidate.substr(ch.offset, ch.length);
    if (!is_letter(ch.c)) {
      out += text;
      continue;
    }
    while (cursor < typed_chars.size() && !is_letter(typed_chars[cursor])) ++cursor;
    // Once the typed letters run out, the rest of the candidate keeps its own case.
    if (cursor == typed_chars.size()) {
      out += candidate.substr(ch.offset);
      break;
    }
    const char32_t typed_letter = typed_chars[cursor++];
    if (is_nasal_marker(ch.c)) {
      // The marker pairs with its syllable: a typed marker says nothing about case, a typed "N" or "n" does.
      bool upper = is_typed_upper(typed_letter);
      // A typed marker follows the last letter written; its own case decides only when no letter
      // came before it.
      if (is_nasal_marker(typed_letter)) upper = last_upper.value_or(typed_letter == kNasalUpper);
      out += upper ? kNasalUpperUtf8 : kNasalLowerUtf8;
      continue;
    }
    if (is_typed_upper(typed_letter)) {
      out += uppercase_internal(text, mode, false);
      last_upper = true;
    } else {
      // Lower-case typing never lowers the candidate: a capital it already has stays, and
      // last_upper records that capital for a following marker.
      out += text;
      last_upper = unicode::is_ascii_upper(ch.c) || unicode::is_uppercase(ch.c);
    }
  }
  return out;
}

std::string raise_case(std::string_view s, std::uint8_t level, InputModeCode mode) {
  if (level == 0) return std::string(s);
  if (level != 1) return uppercase_internal(s, mode, true);
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::size_t start = pos;
    const char32_t c = unicode::next_char(s, pos);
    // Leading digits and hyphens are passed over, so "-tâi" becomes "-Tâi". Text without a letter
    // falls through and comes back as it was.
    if (is_letter(c)) {
      return std::string(s.substr(0, start)) + uppercase_internal(s.substr(start, pos - start), mode, false) +
             std::string(s.substr(pos));
    }
  }
  return std::string(s);
}

std::string apply_nasal_marker_case(std::string s, bool force_lower) {
  if (force_lower) {
    if (s.find(kNasalUpperUtf8) == std::string::npos) return s;
    return unicode::replace_all(s, kNasalUpperUtf8, kNasalLowerUtf8);
  }
  // Text without a marker is returned before any decoding.
  if (s.find(kNasalLowerUtf8) == std::string::npos && s.find(kNasalUpperUtf8) == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  bool upper = false;
  for (const unicode::CharSpan& ch : unicode::char_spans(s)) {
    const char32_t c = ch.c;
    // A marker leaves `upper` alone, so several in a row all follow the same letter: "SAⁿ" becomes
    // "SAᴺ", while "Saⁿ" stays.
    if (is_nasal_marker(c)) {
      out += upper ? kNasalUpperUtf8 : kNasalLowerUtf8;
      continue;
    }
    if (c < 0x80) {
      if (unicode::is_ascii_letter(c)) upper = unicode::is_ascii_upper(c);
    } else if (unicode::is_alphabetic(c)) {
      // Alphabetic signs below U+00C0, such as "ª", count as lower case, and so do letters beyond
      // U+1F3FF.
      if (c >= 0xAA && c <= 0xBF) {
        upper = false;
      } else if (c >= 0xC0 && c <= 0x1F3FF) {
        upper = unicode::is_uppercase(c);
      } else {
        upper = false;
      }
    }
    out.append(s, ch.offset, ch.length);
  }
  return out;
}

}  // namespace palvo::phonetics::case_transform
