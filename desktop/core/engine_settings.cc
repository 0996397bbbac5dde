/*
 * Turns the stored settings into the configuration the engine reads, in two steps.
 * make_engine_settings reads the document and settles the switches that depend on the input mode
 * or display mode; app_config then copies the outcome into the protobuf message. Between the two,
 * engine_settings() keeps the first result for a document and returns that same object on later
 * calls. Dictionary switches are driven by a table whose rows pair a settings key with a setter,
 * so dictionary_sources can apply them in one loop.
 */
#include "desktop/core/engine_settings.h"

#include <array>
#include <memory>

namespace palvo_desktop_core {
namespace {

using palvo::engine::DictionarySourceToggles;
using palvo::engine::KautianSubcollectionToggles;
namespace k = settings_keys;

// A sub-collection switch: writes into the (always present) sub-collection message.
template <void (KautianSubcollectionToggles::*Setter)(bool)>
void sub(DictionarySourceToggles& toggles, bool on) {
  (toggles.mutable_kautian_subcollections()->*Setter)(on);
}
// The setter is a template argument, so each use becomes an ordinary function with the same
// signature as the sub-collection variant. That lets setters of two different message classes sit
// in one table.
template <void (DictionarySourceToggles::*Setter)(bool)>
void top(DictionarySourceToggles& toggles, bool on) {
  (toggles.*Setter)(on);
}

// Twelve sub-collection rows followed by twelve top-level ones. The count is written out: an extra
// row does not compile, but removing one without lowering the count leaves a blank row that the
// loop in dictionary_sources would still visit. Key and wire field can differ in name, as with
// kNewwordDictEnabled and set_palvotv, so a row has to be matched by meaning.
const std::array<DictionarySourceToggle, 24> kToggles{{
    {k::kKautianAltReadingEnabled, "i18n_dictionary_kautianAltReading", &sub<&KautianSubcollectionToggles::set_alt_reading>},
    {k::kKautianAccentLukangEnabled, "i18n_dictionary_kautianAccentLukang", &sub<&KautianSubcollectionToggles::set_accent_lukang>},
    {k::kKautianAccentSansiaEnabled, "i18n_dictionary_kautianAccentSansia", &sub<&KautianSubcollectionToggles::set_accent_sansia>},
    {k::kKautianAccentTaipakEnabled, "i18n_dictionary_kautianAccentTaipak", &sub<&KautianSubcollectionToggles::set_accent_taipak>},
    {k::kKautianAccentGilanEnabled, "i18n_dictionary_kautianAccentGilan", &sub<&KautianSubcollectionToggles::set_accent_gilan>},
    {k::kKautianAccentTainanEnabled, "i18n_dictionary_kautianAccentTainan", &sub<&KautianSubcollectionToggles::set_accent_tainan>},
    {k::kKautianAccentKaohsiungEnabled, "i18n_dictionary_kautianAccentKaohsiung", &sub<&KautianSubcollectionToggles::set_accent_kaohsiung>},
    {k::kKautianAccentKinmenEnabled, "i18n_dictionary_kautianAccentKinmen", &sub<&KautianSubcollectionToggles::set_accent_kinmen>},
    {k::kKautianAccentMakungEnabled, "i18n_dictionary_kautianAccentMakung", &sub<&KautianSubcollectionToggles::set_accent_makung>},
    {k::kKautianAccentSintikEnabled, "i18n_dictionary_kautianAccentSintik", &sub<&KautianSubcollectionToggles::set_accent_sintik>},
    {k::kKautianAccentTaichungEnabled, "i18n_dictionary_kautianAccentTaichung", &sub<&KautianSubcollectionToggles::set_accent_taichung>},
    {k::kKautianNameAppendixEnabled, "i18n_dictionary_kautianNameAppendix", &sub<&KautianSubcollectionToggles::set_name_appendix>},
    {k::kNewwordDictEnabled, "i18n_common_newwordDict", &top<&DictionarySourceToggles::set_palvotv>},
    {k::kKunggeDictEnabled, "i18n_common_kunggeDict", &top<&DictionarySourceToggles::set_kungge>},
    {k::kSttiDictEnabled, "i18n_common_sttiDict", &top<&DictionarySourceToggles::set_stti>},
    {k::kIPalvoDictEnabled, "i18n_common_iPalvoDict", &top<&DictionarySourceToggles::set_ipalvo>},
    {k::kTaiwanJapanDictEnabled, "i18n_common_taiwanJapanDict", &top<&DictionarySourceToggles::set_taijit>},
    {k::kTaiHuaDictEnabled, "i18n_common_taiHuaDict", &top<&DictionarySourceToggles::set_taihoa>},
    {k::kTaiwanPlantDictEnabled, "i18n_common_taiwanPlantDict", &top<&DictionarySourceToggles::set_sitbut>},
    {k::kVariantEnabled, "i18n_dictionary_variantDictionary", &top<&DictionarySourceToggles::set_variant>},
    {k::kKhiin, "i18n_dictionary_khiin", &top<&DictionarySourceToggles::set_khiin>},
    {k::kKhpooDictEnabled, "i18n_common_accentDict", &top<&DictionarySourceToggles::set_khpoo>},
    {k::kLkkDictEnabled, "i18n_dictionary_lkkDict", &top<&DictionarySourceToggles::set_lkk>},
    {k::kDevDictEnabled, "i18n_dictionary_devSupplementDict", &top<&DictionarySourceToggles::set_dev>},
}};

}  // namespace

// The span looks into a table with static lifetime, so callers can hold on to it without copying.
std::span<const DictionarySourceToggle> dictionary_source_toggles() { return kToggles; }

// Tl breaks out to the shared return, so a number outside the enum also gives "tl". The view
// points at a string literal and stays valid.
std::string_view input_mode_code(InputMode mode) {
  switch (mode) {
    case InputMode::Poj: return "poj";
    case InputMode::Tps: return "tps";
    case InputMode::Tl: break;
  }
  return "tl";
}

// As with the input mode, the last case doubles as the fallback: an unexpected value becomes side
// by side.
palvo::engine::CandidateDisplayMode to_engine(CandidateDisplayMode mode) {
  switch (mode) {
    case CandidateDisplayMode::RomanOnly: return palvo::engine::CANDIDATE_DISPLAY_MODE_ROMAN_ONLY;
    case CandidateDisplayMode::Combined: return palvo::engine::CANDIDATE_DISPLAY_MODE_COMBINED;
    case CandidateDisplayMode::SideBySide: break;
  }
  return palvo::engine::CANDIDATE_DISPLAY_MODE_SIDE_BY_SIDE;
}

palvo::engine::SyllableSeparator to_engine(SyllableSeparator separator) {
  switch (separator) {
    case SyllableSeparator::Space: return palvo::engine::SYLLABLE_SEPARATOR_SPACE;
    case SyllableSeparator::None: return palvo::engine::SYLLABLE_SEPARATOR_NONE;
    case SyllableSeparator::Hyphen: break;
  }
  return palvo::engine::SYLLABLE_SEPARATOR_HYPHEN;
}

// Works from the settings alone, with no access to the document. full_width_punctuation and
// literal_roman_candidate are not copied, so changing them does not change this message.
palvo::engine::AppConfig app_config(const EngineSettings& settings) {
  palvo::engine::AppConfig config;
  config.set_input_mode(std::string(input_mode_code(settings.input_mode)));
  // Fixed for the desktop and not backed by a field in EngineSettings, like the other literal true
  // values below.
  config.set_oo_doubletap_enabled(true);
  config.set_nn_doubletap_enabled(true);
  config.set_is_hanji_first(settings.hanji_first);
  config.set_output_both_scripts(settings.output_both_scripts);
  config.set_candidate_display_mode(to_engine(settings.candidate_display_mode));
  // The sense is reversed: the setting allows uppercase, the wire field forces lowercase. The
  // custom dictionary switch below is flipped in the same way.
  config.set_force_lowercase_nasal_marker(!settings.nasal_marker_uppercase);
  config.set_tps_or_maps_to_er(true);
  // This option is signalled by presence. Touching the empty message switches it on, so it must
  // not be touched when the setting is off.
  if (settings.hanji_conversion) config.mutable_hanji_conversion();
  config.set_syllable_separator(to_engine(settings.syllable_separator));
  *config.mutable_dictionary_sources() = settings.dictionary_sources;
  config.set_custom_dictionary_disabled(!settings.custom_dictionary);
  config.set_c_types_affricate(settings.c_affricate);
  config.set_f_types_hyphen(settings.f_hyphen);
  config.set_khinsiann_in_hanji(settings.khinsiann_in_hanji);
  return config;
}

}  // namespace palvo_desktop_core

namespace palvo_desktop_core::settings::document {

palvo::engine::DictionarySourceToggles SettingsDocument::dictionary_sources() const {
  palvo::engine::DictionarySourceToggles toggles;
  // The main switch has no row in the table and is read here from its own key.
  toggles.set_kautian(boolean(settings_keys::kMoeDictEnabled));
  toggles.mutable_kautian_subcollections();  // always sent, so the sub-collection switches take effect
  for (const DictionarySourceToggle& row : dictionary_source_toggles()) row.set(toggles, boolean(row.key));
  return toggles;
}

// Builds the settings on first use without a lock. Threads arriving together may each build a
// copy, but only one is stored and all of them return that one.
const EngineSettings& SettingsDocument::KeptEngineSettings::get(const SettingsDocument& document) const {
  // Acquire pairs with the release in the exchange below, so a thread that sees the pointer also
  // sees the finished object behind it.
  const EngineSettings* kept = kept_.load(std::memory_order_acquire);
  if (kept != nullptr) return *kept;
  auto made = std::make_unique<const EngineSettings>(document.make_engine_settings());
  // On success release() gives up ownership, because the atomic now holds the pointer and the
  // unique_ptr would otherwise delete it. On failure the exchange writes the winner's pointer into
  // kept, and the local copy is freed on return.
  if (kept_.compare_exchange_strong(kept, made.get(), std::memory_order_acq_rel)) return *made.release();
  return *kept;  // another thread made it first
}

const EngineSettings& SettingsDocument::engine_settings() const { return engine_settings_.get(*this); }

EngineSettings SettingsDocument::make_engine_settings() const {
  const CandidateDisplayMode display = choice<CandidateDisplayMode>();
  const InputMode mode = choice<InputMode>();
  const bool swapped = boolean(settings_keys::kIsTranslateSwapped);
  const bool tps = mode == InputMode::Tps;
  // Swapping counts only when there is hanji to put first, so it is ignored in the roman-only
  // display.
  const bool swapped_leads = swapped && display != CandidateDisplayMode::RomanOnly;

  EngineSettings out;
  // Combined puts hanji first even without the swap. Side by side does so only when swapped, and
  // roman-only never does.
  out.hanji_first = display == CandidateDisplayMode::Combined || swapped_leads;
  // Not the same condition as hanji_first: an unswapped Combined display outside Tps has hanji
  // first but leaves this false.
  out.full_width_punctuation = tps || swapped_leads;
  // Ignored in Tps whatever the user stored, as are the c and f spelling options below.
  out.literal_roman_candidate = !tps && boolean(settings_keys::kLiteralRomanCandidateEnabled);
  out.syllable_separator = choice<SyllableSeparator>();
  out.nasal_marker_uppercase = boolean(settings_keys::kNasalMarkerUppercaseEnabled);
  out.custom_dictionary = boolean(settings_keys::kCustomDictEnabled);
  out.khinsiann_in_hanji = boolean(settings_keys::kKhinsiannInHanjiEnabled);
  out.dictionary_sources = dictionary_sources();
  // The opposite restriction: possible only in Tps, and there it follows the candidate window
  // switch instead of a key of its own.
  out.hanji_conversion = tps && boolean(settings_keys::kCandidateWindowEnabled);
  out.c_affricate = !tps && boolean(settings_keys::kCAffricateEnabled);
  out.f_hyphen = !tps && boolean(settings_keys::kFHyphenEnabled);
  out.output_both_scripts = effective_output_both_scripts();
  out.input_mode = mode;
  out.candidate_display_mode = display;
  return out;
}

}  // namespace palvo_desktop_core::settings::document
