/*
 * Sends a dictionary query to the engine and turns the returned rows into records for display.
 * `search` builds the request from the settings document and keeps the rows that carry an id;
 * `hits` calls it, shortens the list and fills one shell message per record with key, badges and
 * links. A failed search and one without matches both give an empty list, and the failure is told
 * only in the log.
 */
#include "desktop/core/engine/dictionary_search.h"

#include <algorithm>
#include <array>

#include "desktop/core/engine/external_lookup.h"
#include "lexicon.pb.h"

namespace palvo_desktop_core::engine::dictionary_search {
namespace {

constexpr std::string_view kSupplement = "i18n_dictionary_supplementSectionTitle";
// Indexed by source number minus one: source 1 has the first key, and 9, 10, 12 and 13 share the
// supplement title. An entry inserted in the middle would relabel every source after it.
constexpr std::array<std::string_view, 13> kBadgeKeys{
    "i18n_dictionary_kautianTag", "i18n_dictionary_palvotvTag", "i18n_dictionary_iPalvoTag",
    "i18n_dictionary_sitbutTag",  "i18n_dictionary_taihoaTag",  "i18n_dictionary_taijitTag",
    "i18n_dictionary_kunggeTag",  "i18n_dictionary_sttiTag",    kSupplement,
    kSupplement,                  "i18n_dictionary_lkkTag",     kSupplement,
    kSupplement,
};

std::string_view input_mode_text(InputMode mode) {
  switch (mode) {
    case InputMode::Poj: return "poj";
    case InputMode::Tps: return "tps";
    default: return "tl";
  }
}

}  // namespace

std::optional<std::string_view> badge_key(int source) {
  // Tested while still a signed int, as 0 minus one would become a huge index after the cast.
  if (source < 1 || source > static_cast<int>(kBadgeKeys.size())) return std::nullopt;
  return kBadgeKeys[static_cast<std::size_t>(source - 1)];
}

// The prefix keeps the two kinds of id apart: system id 7 gives "system:7", a custom id "7" gives
// "custom:7".
std::string DictionarySearchResult::key() const {
  if (const auto* system = std::get_if<std::int64_t>(&id)) return "system:" + std::to_string(*system);
  return "custom:" + std::get<std::string>(id);
}

std::vector<std::string> DictionarySearchResult::badge_keys() const {
  std::vector<std::string> keys;
  for (const int source : sources) {
    const auto badge = badge_key(source);
    // Sources that share a title give one badge, in order of first appearance: 9, 1, 12 yields the
    // supplement title, then the key of source 1.
    if (badge && std::find(keys.begin(), keys.end(), *badge) == keys.end()) keys.emplace_back(*badge);
  }
  return keys;
}

std::vector<DictionarySearchResult> search(std::string_view query, const SettingsDocument& document,
                                           const EngineBridge& bridge) {
  constexpr std::string_view kOperation = "lexiconDictionarySearch";
  palvo::engine::LexiconRequest method;
  auto* request = method.mutable_dictionary_search();
  request->set_query(std::string(query));
  request->set_input_mode(std::string(input_mode_text(document.choice<InputMode>())));
  *request->mutable_toggles() = document.dictionary_sources();
  request->set_custom_dictionary_enabled(document.boolean(settings_keys::kCustomDictEnabled));
  request->set_limit(kSearchLimit);

  auto response = bridge.lexicon_response(std::move(method), kOperation);
  if (!response) return {};
  if (!response->has_dictionary_search_result()) {
    bridge::log_failure(kOperation, "response carried no dictionary-search result");
    return {};
  }
  std::vector<DictionarySearchResult> results;
  for (const auto& row : response->dictionary_search_result().rows()) {
    // Skipped before a record is added, since `key()` needs an id to build from.
    if (row.id_case() == palvo::engine::DictionarySearchRow::ID_NOT_SET) continue;
    DictionarySearchResult& result = results.emplace_back();
    if (row.has_system_id()) {
      result.id = row.system_id();
    } else {
      result.id = row.custom_id();
    }
    result.roman = row.roman();
    result.lookup_tl = row.lookup_tl();
    if (row.has_hanji()) result.hanji = row.hanji();
    for (const int source : row.sources()) {
      // Source numbers without a badge are dropped here, but the row itself stays.
      if (badge_key(source)) result.sources.push_back(source);
    }
  }
  return results;
}

std::vector<palvo::desktop_shell::DictionarySearchHit> hits(std::string_view query, const SettingsDocument& document,
                                                            const EngineBridge& bridge) {
  std::vector<DictionarySearchResult> results = search(query, document, bridge);
  // Shortened before the loop, so no links are built for rows that are cut off.
  if (results.size() > kHitCount) results.resize(kHitCount);
  std::vector<palvo::desktop_shell::DictionarySearchHit> out;
  out.reserve(results.size());
  for (const DictionarySearchResult& result : results) {
    auto& hit = out.emplace_back();
    hit.set_key(result.key());
    hit.set_roman(result.roman);
    if (result.hanji) hit.set_hanji(*result.hanji);
    for (auto& badge : result.badge_keys()) hit.add_badge_keys(std::move(badge));
    // When no link can be built the field stays unset and the hit is still returned.
    if (auto link = external_lookup::url(external_lookup::moe_template(), result.lookup_tl, bridge)) {
      hit.set_moe_url(std::move(*link));
    }
    if (auto link = external_lookup::url(external_lookup::chhoe_template(), result.lookup_tl, bridge)) {
      hit.set_chhoe_url(std::move(*link));
    }
  }
  return out;
}

}  // namespace palvo_desktop_core::engine::dictionary_search
