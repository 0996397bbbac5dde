#pragma once
// The dictionary search of the search panel: a query by reading (TL, POJ or phonetic symbols) or by Han text,
// filtered by the user's sources, best records first, and the rows it answers. The custom-dictionary rows are
// not the lexicon's: the caller hands them in (see requests.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/lexicon/dictionary_reader.h"
#include "engine/lexicon/prefix_index.h"
#include "engine/phonetics/keys.h"
#include "engine/phonetics/tables.h"
#include "lexicon.pb.h"

namespace palvo::lexicon::search {

struct SearchRow {
  std::string roman;
  std::optional<std::string> hanji;
  std::optional<std::uint32_t> sources;  // effective sources under the search's mask
  std::uint32_t id = 0;
  friend bool operator==(const SearchRow&, const SearchRow&) = default;
};

// Ids in order of first insertion, repeats ignored.
class IdSet {
 public:
  void insert(std::uint32_t id);
  void insert(const std::vector<std::uint32_t>& ids);
  const std::vector<std::uint32_t>& ids() const { return ids_; }

 private:
  std::vector<std::uint32_t> ids_;
  std::unordered_set<std::uint32_t> seen_;
};

// The key family a search by reading uses for an input mode: POJ and TPS their own, TL and English TL.
phonetics::key_family::KeyFamily family_of_mode(phonetics::InputModeCode mode);

// A phonetic-symbol query as the index keys it: tab, space and "-" dropped, U+02D9 as U+0307, U+31B3 as U+31AA.
std::string prepare_tps_query(std::string_view query);

// Search by reading: exact key, exact abbreviation key, then the prefix look-ups of both.
std::vector<SearchRow> search(const prefix_index::PrefixIndex& index, const dictionary_reader::DictionaryReader& records,
                              std::string_view query, phonetics::key_family::KeyFamily family, std::uint32_t limit,
                              std::uint32_t mask);

// Search by Han text, unnormalised: the exact key, then the prefix look-up.
std::vector<SearchRow> search_by_hanji(const prefix_index::PrefixIndex& index,
                                       const dictionary_reader::DictionaryReader& records, std::string_view text,
                                       std::uint32_t limit, std::uint32_t mask);

// Admitted records by cost ascending, then frequency descending (stable), cut to `limit`, then kautian rows
// moved ahead of the others (stable). The limit is applied before that move.
std::vector<SearchRow> collect_filtered_sorted(const dictionary_reader::DictionaryReader& records, const IdSet& ids,
                                               std::uint32_t mask, std::uint32_t limit);

}  // namespace palvo::lexicon::search

namespace palvo::lexicon::api {

// One custom-dictionary entry found for a query, as the user-data stores give it.
struct CustomHit {
  std::string id;
  std::string roman;
  std::string hanji;  // empty: the entry has no Han form
};

// `roman` in POJ display for the POJ mode, `lookup_tl` as stored, the sources the mask lets through.
engine::DictionarySearchRow system_search_row(const search::SearchRow& row, phonetics::InputModeCode mode,
                                              std::uint32_t mask);
engine::DictionarySearchRow custom_search_row(const CustomHit& hit);

}  // namespace palvo::lexicon::api
