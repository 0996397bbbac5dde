/*
 * Turns a typed query or a hanji text into index keys, gathers the matching word ids, and loads,
 * filters and ranks their records. Both searches collect ids in look-up order without duplicates
 * and hand them to one shared step that applies the source mask, the order and the limit. The
 * resulting rows keep the stored romanization; a separate conversion fills the outgoing message
 * and rewrites the shown spelling where the input mode asks for it. Custom entries have their own
 * conversion, which applies neither mode nor mask.
 */
#include "engine/lexicon/dictionary_search.h"

#include <algorithm>

#include "engine/common/unicode.h"
#include "engine/lexicon/source_filter.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/normalize.h"

namespace palvo::lexicon {
namespace search {

using phonetics::key_family::KeyFamily;

// Keeps the first position of an id: a word found by an exact look-up and again by a prefix
// look-up stays among the exact matches.
void IdSet::insert(std::uint32_t id) {
  if (seen_.insert(id).second) ids_.push_back(id);
}

void IdSet::insert(const std::vector<std::uint32_t>& ids) {
  for (const std::uint32_t id : ids) insert(id);
}

KeyFamily family_of_mode(phonetics::InputModeCode mode) {
  switch (mode) {
    case phonetics::kModePoj:
      return KeyFamily::kPoj;
    case phonetics::kModeTps:
      return KeyFamily::kTps;
    default:
      return KeyFamily::kTl;
  }
}

// Drops tabs, spaces and hyphens and replaces two characters by other code points; the rest is
// copied byte for byte. Both replacements are as long in UTF-8 as what they replace, so the
// reserved size suffices.
std::string prepare_tps_query(std::string_view query) {
  std::string out;
  out.reserve(query.size());
  std::size_t pos = 0;
  while (pos < query.size()) {
    const std::size_t start = pos;
    const char32_t c = unicode::next_char(query, pos);
    switch (c) {
      case U'\t':
      case U' ':
      case U'-':
        break;
      case U'\u02D9':
        out += "\u0307";
        break;
      case U'\u31B3':
        out += "\u31AA";
        break;
      default:
        out.append(query.substr(start, pos - start));
    }
  }
  return out;
}

std::vector<SearchRow> search(const prefix_index::PrefixIndex& index, const dictionary_reader::DictionaryReader& records,
                              std::string_view query, KeyFamily family, std::uint32_t limit, std::uint32_t mask) {
  if (limit == 0) return {};
  const std::string prepared =
      family == KeyFamily::kTps ? prepare_tps_query(query) : phonetics::normalization::normalize_input(query);
  const std::string key = std::string(family.prefix()) + prepared;
  const std::optional<std::string> abbrev_key = phonetics::key_family::abbrev_family_key(key);
  IdSet ids;
  // Exact before prefix, and the full key before the abbreviated one within each. This order
  // decides only between records of equal cost and frequency.
  ids.insert(index.lookup_exact(key));
  if (abbrev_key) ids.insert(index.lookup_exact(*abbrev_key));
  ids.insert(index.lookup_prefix(key));
  if (abbrev_key) ids.insert(index.lookup_prefix(*abbrev_key));
  return collect_filtered_sorted(records, ids, mask, limit);
}

std::vector<SearchRow> search_by_hanji(const prefix_index::PrefixIndex& index,
                                       const dictionary_reader::DictionaryReader& records, std::string_view text,
                                       std::uint32_t limit, std::uint32_t mask) {
  if (limit == 0) return {};
  const std::string key = "hanzi:" + std::string(text);
  IdSet ids;
  ids.insert(index.lookup_exact(key));
  ids.insert(index.lookup_prefix(key));
  return collect_filtered_sorted(records, ids, mask, limit);
}

// Loads every candidate before cutting, because the limit must count admitted records in ranked
// order, not raw ids. Ids whose record reads as absent are skipped silently.
std::vector<SearchRow> collect_filtered_sorted(const dictionary_reader::DictionaryReader& records, const IdSet& ids,
                                               std::uint32_t mask, std::uint32_t limit) {
  std::vector<dictionary_reader::DictionaryRecord> admitted;
  for (const std::uint32_t id : ids.ids()) {
    auto record = records.record(id);
    if (!record || !dictionary_filters::admits(record->sources, record->subcollections, mask)) continue;
    admitted.push_back(std::move(*record));
  }
  // Equal records keep the look-up order, so exact matches stay ahead of prefix matches.
  std::ranges::stable_sort(admitted, [](const auto& a, const auto& b) {
    // Lower cost first; at equal cost the higher frequency wins.
    return a.cost != b.cost ? a.cost < b.cost : a.frequency > b.frequency;
  });
  if (admitted.size() > limit) admitted.resize(limit);
  std::vector<SearchRow> rows;
  rows.reserve(admitted.size());
  for (auto& record : admitted) {
    rows.push_back(SearchRow{std::move(record.roman), std::move(record.hanji),
                             dictionary_filters::effective_sources(record.sources, record.subcollections, mask),
                             record.id});
  }
  // Runs after the cut, so it only lifts rows that already made the limit. With limit 2 and costs
  // 100, 200 and 300, a row with this bit at cost 300 is gone before this step. Within both groups
  // the ranking is kept.
  std::ranges::stable_partition(rows, [](const SearchRow& row) {
    return (row.sources.value_or(0) & dictionary_filters::kKautianBit) != 0;
  });
  return rows;
}

}  // namespace search

namespace api {

engine::DictionarySearchRow system_search_row(const search::SearchRow& row, phonetics::InputModeCode mode,
                                              std::uint32_t mask) {
  engine::DictionarySearchRow out;
  out.set_system_id(row.id);
  out.set_roman(mode == phonetics::kModePoj
                    ? phonetics::display_rewrite::rewrite_display(row.roman, /*to_poj=*/true, /*tl_input=*/false,
                                                                  /*lowercase=*/false)
                    : row.roman);
  // Keeps the stored spelling even when the shown one was rewritten above.
  out.set_lookup_tl(row.roman);
  if (row.hanji) out.set_hanji(*row.hanji);
  if (row.sources) {
    // Reports only sources that are both in the mask and on the row: mask 0b0110 with sources
    // 0b0011 leaves 0b0010.
    for (const std::uint32_t code : dictionary_filters::source_codes(mask & *row.sources)) {
      out.add_sources(static_cast<engine::DictionarySourceCode>(code));
    }
  }
  return out;
}

engine::DictionarySearchRow custom_search_row(const CustomHit& hit) {
  engine::DictionarySearchRow out;
  out.set_custom_id(hit.id);
  out.set_roman(hit.roman);
  out.set_lookup_tl(hit.roman);
  // An empty string means no hanji here, so the field is left unset, as it is for system rows
  // without one.
  if (!hit.hanji.empty()) out.set_hanji(hit.hanji);
  out.add_sources(engine::DICT_SOURCE_CUSTOM);
  return out;
}

}  // namespace api
}  // namespace palvo::lexicon
