/*
 * Builds lookup tables from an unmarked letter or letter group to its tone-marked spellings. Each
 * list starts in build_variations, which sets a mark between a head and a tail; the case variants
 * are then derived from that list, so their entries stay in the same order. build_mode_map fills
 * one table per romanisation, and build_universal_map merges two finished tables without changing
 * them.
 */
#include "engine/phonetics/tone_variations.h"

#include <algorithm>
#include <array>

#include "engine/common/unicode.h"
#include "engine/phonetics/tables.h"

namespace palvo::phonetics::tone_variations {
namespace {

std::vector<std::string> map_each(const std::vector<std::string>& list, std::string (*f)(std::string_view)) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const std::string& s : list) out.push_back(f(s));
  return out;
}

// Gives map_each a plain function with one signature, since to_upper is also called with a single
// character.
std::string full_upper(std::string_view s) { return unicode::to_upper(s); }

void append(ToneVariationTable& table, std::string key, const std::vector<std::string>& list) {
  auto& slot = table[std::move(key)];
  slot.insert(slot.end(), list.begin(), list.end());
}

}  // namespace

std::vector<std::string> build_variations(std::string_view head, std::string_view tail, bool tl) {
  static constexpr std::array<std::string_view, 7> kTones = {"2", "3", "5", "6", "7", "8", "9"};
  std::vector<std::string> out;
  for (std::string_view tone : kTones) {
    const std::string_view mark = tl ? tables::tl_tone_mark(tone) : tables::poj_tone_mark(tone);
    // A tone without a mark in this romanisation is left out, so a list can be shorter than seven
    // and an index does not identify a tone.
    if (mark.empty()) continue;
    out.push_back(unicode::nfc(std::string(head) + std::string(mark) + std::string(tail)));
  }
  return out;
}

std::string uppercase_first_only(std::string_view text) {
  if (text.empty()) return {};
  std::size_t len = 0;
  // next_char moves len past the whole first character, so a composed letter of several bytes is
  // raised as one unit.
  const char32_t first = unicode::next_char(text, len);
  return unicode::to_upper(first) + std::string(text.substr(len));
}

void insert_digraph(ToneVariationTable& table, std::string_view a, std::string_view b, bool tl) {
  const std::vector<std::string> v = build_variations(a, b, tl);
  const std::string k = std::string(a) + std::string(b);
  table[unicode::to_upper(k)] = map_each(v, full_upper);
  table[uppercase_first_only(k)] = map_each(v, uppercase_first_only);
  table[k] = v;
}

// The key counts follow from the steps: five vowels in two cases make 10, n and m make 4, and four
// digraphs in three cases make 12. TL adds 3 for "oo", giving 29; POJ adds 2 for the dotted o,
// giving 28.
ToneVariationTable build_mode_map(bool tl) {
  ToneVariationTable table;
  for (std::string_view vowel : {"a", "e", "i", "o", "u"}) {
    const std::vector<std::string> v = build_variations(vowel, "", tl);
    table[std::string(vowel)] = v;
    table[unicode::to_upper(vowel)] = map_each(v, full_upper);
  }
  if (tl) {
    insert_digraph(table, "o", "o", true);
  } else {
    // The dot is the tail, so the tone mark lands between the o and its dot. This is one letter,
    // so there is no separate capitalised form.
    const std::vector<std::string> v = build_variations("o", kPojDotUtf8, false);
    table[std::string(kPojOpenO)] = v;
    table[unicode::to_upper(kPojOpenO)] = map_each(v, full_upper);
  }
  for (std::string_view nasal : {"n", "m"}) {
    const std::vector<std::string> v = build_variations(nasal, "", tl);
    append(table, std::string(nasal), v);
    append(table, unicode::to_upper(nasal), map_each(v, full_upper));
  }
  for (const auto& [a, b] : {std::pair{"n", "g"}, std::pair{"e", "r"}, std::pair{"i", "r"}, std::pair{"o", "r"}}) {
    insert_digraph(table, a, b, tl);
  }
  // The nasal sign is not a tone form; it is added last so that the tone forms before it keep
  // their places. Only the lower-case "n" gets it.
  table["n"].emplace_back(kNasalLowerUtf8);
  return table;
}

ToneVariationTable build_universal_map(const ToneVariationTable& poj, const ToneVariationTable& tl) {
  ToneVariationTable out;
  static const std::vector<std::string> kEmpty;
  // Returns a reference, so a missing base needs the static empty list, which outlives the call.
  const auto list_of = [](const ToneVariationTable& t, const std::string& base) -> const std::vector<std::string>& {
    const auto it = t.find(base);
    return it == t.end() ? kEmpty : it->second;
  };
  std::vector<std::string> bases;
  for (const auto& [base, list] : poj) bases.push_back(base);
  for (const auto& [base, list] : tl) bases.push_back(base);
  for (const std::string& base : bases) {
    if (out.contains(base)) continue;
    const std::vector<std::string>& t = list_of(tl, base);
    const std::vector<std::string>& p = list_of(poj, base);
    std::vector<std::string> merged;
    // Takes position 0 of both lists, then position 1, and so on. TL {x, y} and POJ {x, z} merge
    // to {x, y, z}; the longer list supplies the rest.
    for (std::size_t i = 0; i < std::max(t.size(), p.size()); ++i) {
      for (const std::vector<std::string>* list : {&t, &p}) {
        if (i < list->size() && std::find(merged.begin(), merged.end(), (*list)[i]) == merged.end()) {
          merged.push_back((*list)[i]);
        }
      }
    }
    out.emplace(base, std::move(merged));
  }
  return out;
}

}  // namespace palvo::phonetics::tone_variations
