/*
 * Builds the search keys of a custom entry and the single key of a typed query, so that the two
 * can be compared as plain strings. An entry's reading, romanised or in symbols, is first brought
 * to TL, and the POJ and symbol keys are then derived from that one form. A query keeps its own
 * script and gets a "num" or "notone" key. A toned query can be widened by untoned_query_key, and
 * toned_key_agrees then sorts out stored "num" keys whose tones contradict it.
 */
#include "engine/phonetics/custom_search.h"

#include <algorithm>

#include "engine/common/unicode.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/input_mode.h"
#include "engine/phonetics/keys.h"
#include "engine/phonetics/normalize.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tone_marks.h"
#include "engine/phonetics/tps.h"

namespace palvo::phonetics::custom_search {
namespace {

bool is_blank(std::string_view text) {
  for (char32_t c : unicode::decode(text)) {
    if (!unicode::is_white_space(c)) return false;
  }
  return true;
}

// Takes one symbol per syllable: the first character of its converted form that is not white
// space, a hyphen or a tone mark. A single syllable gives "", which push drops.
std::string tps_abbrev(std::string_view tl_reading) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Runs one step past the end so that the last piece is closed like the others; the test on start
  // skips the empty piece inside "--".
  for (std::size_t i = 0; i <= tl_reading.size(); ++i) {
    if (i < tl_reading.size() && tl_reading[i] != '\t' && tl_reading[i] != ' ' && tl_reading[i] != '-') continue;
    if (i > start) pieces.push_back(tl_reading.substr(start, i - start));
    start = i + 1;
  }
  if (pieces.size() < 2) return {};
  std::string out;
  for (std::string_view piece : pieces) {
    bool found = false;
    for (char32_t c : unicode::decode(tps::to_zhuyin(tone_render::to_tone_number(piece), true))) {
      if (unicode::is_white_space(c) || c == '-' || tps::is_tps_tone_mark(c)) continue;
      unicode::append_utf8(out, c);
      found = true;
      break;
    }
    // One syllable without a symbol voids the whole abbreviation, since leaving it out would make
    // the key look like that of a shorter word.
    if (!found) return {};
  }
  return out;
}

bool is_tone(std::string_view family, char32_t c) {
  return family == "tps" ? tps::is_tps_tone_mark(c) : unicode::is_ascii_digit(c);
}

// An empty key is how the derivations report that a form does not exist, so callers pass their
// results on untested.
void push(std::vector<CustomSearchKey>& list, std::string key, std::string_view family, std::string_view form) {
  if (!key.empty()) list.push_back({std::move(key), std::string(family), std::string(form)});
}

}  // namespace

std::string fuse_latin_numeric(std::string_view text) {
  const std::string base = normalization::palvo_unicode_base_form(unicode::to_lower(text));
  std::string out;
  out.reserve(base.size());
  for (char ch : base) {
    if (ch != ' ' && ch != '-') out += ch;
  }
  return out;
}

// Only the "num" key needs the tones rewritten as digits first; the other two forms drop tones
// themselves.
void push_latin_family(std::vector<CustomSearchKey>& list, bool poj, std::string_view reading) {
  const std::string_view family = poj ? "poj" : "tl";
  push(list, fuse_latin_numeric(tone_render::to_tone_number(reading)), family, "num");
  push(list, derivation::derive_notone(reading), family, "notone");
  push(list, derivation::derive_abbrev(reading), family, "abbrev");
}

std::vector<CustomSearchKey> derive_custom_search_keys(std::string_view roman) {
  std::vector<CustomSearchKey> keys;
  if (is_blank(roman)) return keys;
  // Capitals may survive this rewrite, but the Latin keys are lower-cased when they are derived.
  const std::string tl = tps::is_zhuyin(roman) ? tps::from_zhuyin(roman)
                                                : display_rewrite::rewrite_display(roman, false, false, false);
  const std::string poj = display_rewrite::rewrite_display(tl, true, false, false);
  push_latin_family(keys, false, tl);
  push_latin_family(keys, true, poj);

  const std::string tps_keys[] = {tps::tps_num_collecting(tl), tps::tps_notone_collecting(tl), tps_abbrev(tl)};
  const std::string_view forms[] = {"num", "notone", "abbrev"};
  for (std::size_t i = 0; i < 3; ++i) push(keys, tps_keys[i], "tps", forms[i]);
  // The final "or" has a second written form.
  for (std::size_t i = 0; i < 3; ++i) {
    // The replaced copy is added beside the original under the same form, which makes 3 TL + 3 POJ
    // + 3 symbol + 3 variant keys the maximum of twelve.
    if (tps_keys[i].find("\u311C") != std::string::npos) {
      push(keys, unicode::replace_all(tps_keys[i], "\u311C", "\u311B"), "tps", forms[i]);
    }
  }

  std::vector<CustomSearchKey> unique;
  unique.reserve(keys.size());
  for (CustomSearchKey& k : keys) {
    // Equality covers all three fields, so the same letters under "tl" and "poj" both stay. The
    // first of two equal keys is kept, which preserves the derivation order.
    if (std::find(unique.begin(), unique.end(), k) == unique.end()) unique.push_back(std::move(k));
  }
  return unique;
}

std::optional<CustomSearchKey> derive_custom_query_key(std::string_view query, std::string_view mode_name) {
  if (is_blank(query)) return std::nullopt;
  CustomSearchKey out;
  if (tps::is_zhuyin(query)) {
    out.family = "tps";
    out.form = tps::contains_tps_tone_mark(query) ? "num" : "notone";
    for (char32_t c : unicode::decode(query)) {
      if (unicode::is_white_space(c) || c == '-') continue;
      if (c == 0x02D9) c = 0x0307;  // both dots are the eighth tone
      unicode::append_utf8(out.key, tps::fold_tps_glyph_alias(c));
    }
  } else {
    // The mode only decides between the two romanisations: any mode but POJ searches "tl", and
    // symbol text never gets here.
    out.family = api::parse_input_mode(mode_name) == kModePoj ? "poj" : "tl";
    // A single digit anywhere makes the key "num", even in "tai5bun". A tone typed as a diacritic
    // does not count: it is dropped and the key is "notone".
    if (query.find_first_of("0123456789") != std::string_view::npos) {
      out.key = fuse_latin_numeric(query);
      out.form = "num";
    } else {
      out.key = derivation::derive_notone(query);
      out.form = "notone";
    }
  }
  if (out.key.empty()) return std::nullopt;
  return out;
}

namespace {

// Whether a romanised key may leave a tone out of a syllable it spells whole: some stretch that ends in a tone
// digit, or the untoned rest after the last one, is not one syllable. A key toned syllable by syllable (its last
// syllable perhaps unfinished) finds every entry it names by its own toned prefix.
bool leaves_a_tone_out(std::string_view key) {
  // "tai5bun5" is cut into "tai5" and "bun5" and gives false; "taibun5" is one stretch holding two
  // syllables and gives true.
  std::size_t start = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') continue;
    if (!syllable::is_valid_syllable(key.substr(start, i + 1 - start))) return true;
    start = i + 1;
  }
  return start < key.size() && !syllable::is_valid_syllable(key.substr(start));
}

}  // namespace

std::optional<CustomSearchKey> untoned_query_key(const CustomSearchKey& key) {
  if (key.form != "num") return std::nullopt;
  // Symbol input writes no mark for tones 1 and 4, so there a key without a mark may still leave a tone out.
  if (key.family != "tps" && !leaves_a_tone_out(key.key)) return std::nullopt;
  CustomSearchKey out{{}, key.family, "notone"};
  for (char32_t c : unicode::decode(key.key)) {
    if (!is_tone(key.family, c)) unicode::append_utf8(out.key, c);
  }
  // A key made of tones alone has no letters left to search by.
  if (out.key.empty()) return std::nullopt;
  return out;
}

bool toned_key_agrees(std::string_view family, std::string_view typed, std::string_view stored, bool whole) {
  // Both sides are compared by character, not by byte, because symbols take several bytes each.
  const std::vector<char32_t> t = unicode::decode(typed);
  const std::vector<char32_t> s = unicode::decode(stored);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < t.size()) {
    if (j < s.size() && t[i] == s[j]) {
      ++i;
      // A stored tone may be skipped only while the typed character is not a tone. Typed "taibun5"
      // passes over the first 5 of "tai5bun5" and agrees, but "tai7" against "tai5" stops at 7 and
      // fails.
      ++j;
    } else if (j < s.size() && is_tone(family, s[j]) && !is_tone(family, t[i])) {
      ++j;  // a tone the user left out
    } else {
      return false;
    }
  }
  if (!whole) return true;
  while (j < s.size() && is_tone(family, s[j])) ++j;
  // Only tones may remain: typed "tai5bun" matches "tai5bun5" as a whole, but "tai5" does not.
  return j == s.size();
}

}  // namespace palvo::phonetics::custom_search
