/*
 * Lays out the dictionary switches as form sections and ties each one to a stored boolean. A
 * switch id is an index into one table that holds both the preference key and the label, so the
 * constructor builds the sections from lists of ids, and reads and writes go back through the same
 * index. The pane holds no switch state of its own: each query asks the store.
 */
#include "shell/settings/window/dictionary_sources_pane.h"

#include <array>

namespace palvo::shell::settings {

using strings::StringKey;

namespace {

struct Source {
  const BoolKey* key;
  StringKey label;
};

// In the order the reset removes them; a switch's id is its position here.
const std::array<Source, 25> kSources = {{
    {&keys::moeDictEnabled, StringKey::commonMoeDict},
    {&keys::newwordDictEnabled, StringKey::commonNewwordDict},
    {&keys::kunggeDictEnabled, StringKey::commonKunggeDict},
    {&keys::sttiDictEnabled, StringKey::commonSttiDict},
    {&keys::iPalvoDictEnabled, StringKey::commonIPalvoDict},
    {&keys::taiwanJapanDictEnabled, StringKey::commonTaiwanJapanDict},
    {&keys::taiHuaDictEnabled, StringKey::commonTaiHuaDict},
    {&keys::taiwanPlantDictEnabled, StringKey::commonTaiwanPlantDict},
    {&keys::variantEnabled, StringKey::dictionaryVariantDictionary},
    {&keys::khiin, StringKey::dictionaryKhiin},
    {&keys::khpooDictEnabled, StringKey::commonAccentDict},
    {&keys::lkkDictEnabled, StringKey::dictionaryLkkDict},
    {&keys::devDictEnabled, StringKey::dictionaryDevSupplementDict},
    {&keys::kautianAccentLukangEnabled, StringKey::dictionaryKautianAccentLukang},
    {&keys::kautianAccentSansiaEnabled, StringKey::dictionaryKautianAccentSansia},
    {&keys::kautianAccentTaipakEnabled, StringKey::dictionaryKautianAccentTaipak},
    {&keys::kautianAccentGilanEnabled, StringKey::dictionaryKautianAccentGilan},
    {&keys::kautianAccentTainanEnabled, StringKey::dictionaryKautianAccentTainan},
    {&keys::kautianAccentKaohsiungEnabled, StringKey::dictionaryKautianAccentKaohsiung},
    {&keys::kautianAccentKinmenEnabled, StringKey::dictionaryKautianAccentKinmen},
    {&keys::kautianAccentMakungEnabled, StringKey::dictionaryKautianAccentMakung},
    {&keys::kautianAccentSintikEnabled, StringKey::dictionaryKautianAccentSintik},
    {&keys::kautianAccentTaichungEnabled, StringKey::dictionaryKautianAccentTaichung},
    {&keys::kautianNameAppendixEnabled, StringKey::dictionaryKautianNameAppendix},
    {&keys::kautianAltReadingEnabled, StringKey::dictionaryKautianAltReading},
}};

// Position of moeDictEnabled in kSources. An entry inserted or moved in that table shifts this
// constant, the list below and the literal ids in the constructor, which must then change with it.
constexpr int kMoe = 0;
// The sub-collections of the MOE dictionary, in display order: alternative readings, the ten accents, surnames.
constexpr std::array<int, 12> kSubCollections = {24, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

bool isSubCollection(int id) {
  for (int sub : kSubCollections)
    if (sub == id) return true;
  return false;
}

// Indexes the table without a range test, so id must be 0 to 24; the callers here pass constants.
FormControl toggle(int id, bool indented = false) {
  return {id, FormControl::Kind::toggle, kSources[static_cast<std::size_t>(id)].label, {}, indented};
}

}  // namespace

// Has no range test either: isOn and setOn check the id before they come here, and an outside
// caller must do the same.
const BoolKey& DictionarySourcesPaneModel::key(int id) { return *kSources[static_cast<std::size_t>(id)].key; }

DictionarySourcesPaneModel::DictionarySourcesPaneModel(SettingsStore store) : store_(store) {
  // The parent switch goes in first, so its indented sub-collections follow directly beneath it.
  FormSection moe{StringKey::dictionaryMoeSectionTitle, {toggle(kMoe)}};
  for (int sub : kSubCollections) moe.controls.push_back(toggle(sub, true));
  // These three share the section but are not sub-collections, so they stay enabled when the MOE
  // switch is off.
  for (int id : {1, 2, 3}) moe.controls.push_back(toggle(id));
  FormSection other{StringKey::dictionaryOtherSectionTitle, {}};
  for (int id : {4, 5, 6, 7}) other.controls.push_back(toggle(id));
  FormSection supplement{StringKey::dictionarySupplementSectionTitle, {}};
  for (int id : {8, 9, 10, 11, 12}) supplement.controls.push_back(toggle(id));
  sections_ = {std::move(moe), std::move(other), std::move(supplement)};
}

bool DictionarySourcesPaneModel::isOn(int id) const {
  // An unknown id reads as off instead of indexing past the table.
  if (id < 0 || id >= static_cast<int>(kSources.size())) return false;
  return store_.boolean(key(id));
}

void DictionarySourcesPaneModel::setOn(int id, bool on) {
  // The range test comes first because isEnabled accepts any number. A greyed-out switch is not
  // written: with the MOE dictionary off, setOn(13, true) returns here and the stored Lukang value
  // stays as it was.
  if (id < 0 || id >= static_cast<int>(kSources.size()) || !isEnabled(id)) return;
  store_.set(key(id), on);
}

bool DictionarySourcesPaneModel::isEnabled(int id) const {
  // Off keeps the sub-collections' values; they are only greyed out until it is on again.
  return !isSubCollection(id) || store_.boolean(keys::moeDictEnabled);
}

void DictionarySourcesPaneModel::resetToDefaults() { store_.resetDictionarySources(); }

std::vector<std::string_view> DictionarySourcesPaneModel::observedKeys() const {
  return {kDictionarySourceResetKeys.begin(), kDictionarySourceResetKeys.end()};
}

}  // namespace palvo::shell::settings
