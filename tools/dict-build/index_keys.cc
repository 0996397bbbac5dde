/*
 * Turns TL readings into the namespaced key texts under which words and single syllables are
 * listed. For a record, the keys come from its reading, a POJ rewrite of that reading and its Han
 * form, and pass through one helper that drops empty and repeated ones. For the inventory, (base,
 * tone) pairs are first gathered from the initial and final tables and from the given readings,
 * and only then is each pair spelled in the three notations.
 */
#include "tools/dict-build/index_keys.h"

#include <algorithm>
#include <set>

#include "engine/common/unicode.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/keys.h"
#include "engine/phonetics/numeric_face.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tables.h"
#include "engine/phonetics/tone_marks.h"
#include "engine/phonetics/tps.h"

namespace palvo::dict_build {
namespace {

namespace ph = phonetics;
using ph::key_family::KeyFamily;

// An empty text adds nothing, so a derivation without a result leaves no bare "tl:" behind. The
// linear search keeps keys in the order they were first added; a record offers ten at most.
void add(std::vector<std::string>& keys, std::string_view ns, std::string_view text) {
  if (text.empty()) return;
  std::string key(ns);
  key += text;
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
}

// The pieces are views into `reading`, which must outlive them. Runs of separators give no empty
// piece: "khuann3--lai5" yields "khuann3" and "lai5".
std::vector<std::string_view> syllables_of(std::string_view reading) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < reading.size()) {
    while (i < reading.size() && (reading[i] == ' ' || reading[i] == '-' || reading[i] == '\t')) ++i;
    std::size_t end = i;
    while (end < reading.size() && reading[end] != ' ' && reading[end] != '-' && reading[end] != '\t') ++end;
    if (end > i) out.push_back(reading.substr(i, end - i));
    i = end;
  }
  return out;
}

bool is_blank_dash_or_tone(char32_t c) {
  return unicode::is_white_space(c) || c == '-' || ph::tps::is_tps_tone_mark(c);
}

// Initials of the phonetic-symbol spelling of each syllable; nothing when one syllable has none.
std::string tps_abbrev(std::string_view reading) {
  const auto pieces = syllables_of(reading);
  if (pieces.size() < 2) return {};
  std::string out;
  for (auto piece : pieces) {
    const std::string symbols = ph::tps::to_zhuyin(ph::tone_render::to_tone_number(piece), true);
    bool found = false;
    for (char32_t c : unicode::decode(symbols)) {
      // The first symbol that is not a blank, dash or tone mark stands for the syllable, whether
      // consonant or vowel.
      if (!is_blank_dash_or_tone(c)) {
        unicode::append_utf8(out, c);
        found = true;
        break;
      }
    }
    // One syllable without a symbol voids the whole abbreviation, as the rest would no longer hold
    // one symbol per syllable.
    if (!found) return {};
  }
  return out;
}

std::string without_blanks(std::string_view text) {
  std::string out;
  for (char32_t c : unicode::decode(text)) {
    if (!unicode::is_white_space(c)) unicode::append_utf8(out, c);
  }
  return out;
}

}  // namespace

std::vector<std::string> record_index_keys(const LexiconEntry& entry) {
  std::vector<std::string> keys;
  const std::string& roman = entry.roman;
  const std::string poj = ph::display_rewrite::rewrite_display(roman, /*to_poj=*/true, false, false);

  add(keys, "tl:", unicode::to_lower(ph::syllable::num_face(roman, false).face));
  add(keys, "tl:", KeyFamily(KeyFamily::kTl).toneless_face(roman));
  add(keys, "poj:", unicode::to_lower(ph::syllable::num_face(poj, true).face));
  // Takes the TL reading itself, while the numeric face above and the abbreviation below start
  // from the POJ rewrite.
  add(keys, "poj:", KeyFamily(KeyFamily::kPoj).toneless_face(roman));
  add(keys, "tps:", ph::tps::tps_num_collecting(roman));
  add(keys, "tps:", ph::tps::tps_notone_collecting(roman));
  add(keys, "tl-abbrev:", ph::derivation::derive_abbrev(roman));
  add(keys, "poj-abbrev:", ph::derivation::derive_abbrev(poj));
  add(keys, "tps-abbrev:", tps_abbrev(roman));
  if (entry.han) add(keys, "hanzi:", *entry.han);
  return keys;
}

std::vector<std::string> syllable_inventory_keys(const std::vector<std::string>& readings) {
  // (TL base, tone digit) of every syllable to list.
  std::set<std::pair<std::string, char>> syllables;
  for (auto initial : ph::tables::tl_initials()) {
    for (auto final : ph::tables::tl_finals()) {
      const std::string base = std::string(initial) + std::string(final);
      // The tables are crossed blindly, so pairs that do not split back into an initial and a
      // final are left out here.
      if (!ph::syllable::split_initial_final(base)) continue;
      // A base with a stop final enters the set twice, any other base seven times.
      const std::string_view tones = ph::syllable::is_stop_tone(final) ? "48" : "1235679";
      for (char t : tones) syllables.emplace(base, t);
    }
  }
  // The set absorbs syllables the tables already gave; a reading adds something only with a new
  // base or a tone outside the lists above. Pieces that do not parse are passed over.
  for (const auto& reading : readings) {
    for (auto piece : syllables_of(reading)) {
      auto split = ph::syllable::canonicalize_syllable(piece);
      if (!split) continue;
      // A syllable written without a tone gets the default tone of its base, because each pair
      // needs a digit to build the numeric form from.
      const std::string_view tone = split->tone.empty() ? ph::syllable::default_tone(split->base) : split->tone;
      syllables.emplace(split->base, tone[0]);
    }
  }

  std::set<std::string> keys;
  for (const auto& [base, tone] : syllables) {
    const std::string numeric = base + tone;
    keys.insert("tl:" + base);
    keys.insert("tl:" + numeric);

    const std::string poj_marked = ph::display_rewrite::rewrite_token(numeric, /*to_poj=*/true, true, true);
    const std::string poj_face = unicode::to_lower(ph::syllable::num_face(poj_marked, true).face);
    if (!poj_face.empty()) {
      keys.insert("poj:" + poj_face);
      // Cutting the last byte relies on the numeric face ending in its tone digit: "a2" is listed
      // as "poj:a2" and "poj:a".
      keys.insert("poj:" + poj_face.substr(0, poj_face.size() - 1));
    }

    // Both settings of the `er` switch are listed; where they spell a syllable alike, the set
    // keeps one key.
    for (bool er : {true, false}) {
      const std::string symbols = without_blanks(ph::tps::to_zhuyin(numeric, er));
      if (symbols.empty() || !ph::tps::is_zhuyin(symbols)) continue;
      keys.insert("tps:" + symbols);
      std::string toneless;
      for (char32_t c : unicode::decode(symbols)) {
        if (!ph::tps::is_tps_tone_mark(c)) unicode::append_utf8(toneless, c);
      }
      keys.insert("tps:" + toneless);
    }
  }
  // The set's byte order groups the result as "poj:", then "tl:", then "tps:".
  return {keys.begin(), keys.end()};
}

}  // namespace palvo::dict_build
