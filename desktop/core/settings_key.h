// The names the desktop core reads from a settings document, and the typed keys of its boolean settings.
// Every default here is the one the shell is told at configure and the one a read falls back to.
#pragma once

#include <string_view>

namespace palvo_desktop_core {

// The typed key of a boolean setting: its name and the value it reads as when the document holds none.
struct SettingsKey {
  std::string_view name;
  bool default_value;
};

// Read from "inputMode". The core also knows English, which settings never produce.
enum class InputMode { Tl, Poj, Tps };

// Read from "candidateDisplayMode".
enum class CandidateDisplayMode { SideBySide, RomanOnly, Combined };

// Read from "syllableSeparator".
enum class SyllableSeparator { Hyphen, Space, None };

// The text settings and their defaults, and the names the core keeps only in its own private documents.
namespace setting_names {
inline constexpr std::string_view kInputMode = "inputMode";
inline constexpr std::string_view kInputModeDefault = "tl";
inline constexpr std::string_view kToneInputScheme = "toneInputScheme";
inline constexpr std::string_view kToneInputSchemeDefault = "standard";
inline constexpr std::string_view kCandidateDisplayMode = "candidateDisplayMode";
inline constexpr std::string_view kCandidateDisplayModeDefault = "sideBySide";
inline constexpr std::string_view kSyllableSeparator = "syllableSeparator";
inline constexpr std::string_view kSyllableSeparatorDefault = "hyphen";
// Never accepted from a snapshot.
inline constexpr std::string_view kRecentSymbols = "recentSymbols";
inline constexpr std::string_view kLastRomanizationMode = "lastRomanizationMode";
}  // namespace setting_names

namespace settings_keys {
inline constexpr SettingsKey kIsTranslateSwapped{"isTranslateSwapped", true};
inline constexpr SettingsKey kOutputBothScripts{"outputBothScripts", false};
inline constexpr SettingsKey kAutoSpaceEnabled{"autoSpaceEnabled", false};
inline constexpr SettingsKey kCandidateWindowEnabled{"candidateWindowEnabled", true};
inline constexpr SettingsKey kLiteralRomanCandidateEnabled{"literalRomanCandidateEnabled", false};
inline constexpr SettingsKey kNasalMarkerUppercaseEnabled{"nasalMarkerUppercaseEnabled", true};
inline constexpr SettingsKey kKhinsiannInHanjiEnabled{"khinsiannInHanjiEnabled", false};
inline constexpr SettingsKey kCAffricateEnabled{"cAffricateEnabled", false};
inline constexpr SettingsKey kFHyphenEnabled{"fHyphenEnabled", false};
inline constexpr SettingsKey kCustomDictEnabled{"customDictEnabled", true};
inline constexpr SettingsKey kMoeDictEnabled{"moeDictEnabled", true};

// The dictionary-source switches. The bundled dictionary is built from the palvotv, ipalvo, sitbut, taihoa and
// stti sources (the main kautian source may not be redistributed in derived form), so those all default to on:
// otherwise a fresh profile would search only a small part of what ships.
inline constexpr SettingsKey kKautianAltReadingEnabled{"kautianAltReadingEnabled", true};
inline constexpr SettingsKey kKautianAccentLukangEnabled{"kautianAccentLukangEnabled", true};
inline constexpr SettingsKey kKautianAccentSansiaEnabled{"kautianAccentSansiaEnabled", true};
inline constexpr SettingsKey kKautianAccentTaipakEnabled{"kautianAccentTaipakEnabled", true};
inline constexpr SettingsKey kKautianAccentGilanEnabled{"kautianAccentGilanEnabled", true};
inline constexpr SettingsKey kKautianAccentTainanEnabled{"kautianAccentTainanEnabled", true};
inline constexpr SettingsKey kKautianAccentKaohsiungEnabled{"kautianAccentKaohsiungEnabled", true};
inline constexpr SettingsKey kKautianAccentKinmenEnabled{"kautianAccentKinmenEnabled", true};
inline constexpr SettingsKey kKautianAccentMakungEnabled{"kautianAccentMakungEnabled", true};
inline constexpr SettingsKey kKautianAccentSintikEnabled{"kautianAccentSintikEnabled", true};
inline constexpr SettingsKey kKautianAccentTaichungEnabled{"kautianAccentTaichungEnabled", true};
inline constexpr SettingsKey kKautianNameAppendixEnabled{"kautianNameAppendixEnabled", true};
inline constexpr SettingsKey kNewwordDictEnabled{"newwordDictEnabled", true};
inline constexpr SettingsKey kKunggeDictEnabled{"kunggeDictEnabled", true};
inline constexpr SettingsKey kSttiDictEnabled{"sttiDictEnabled", true};
inline constexpr SettingsKey kIPalvoDictEnabled{"iPalvoDictEnabled", true};
inline constexpr SettingsKey kTaiwanJapanDictEnabled{"taiwanJapanDictEnabled", false};
inline constexpr SettingsKey kTaiHuaDictEnabled{"taiHuaDictEnabled", true};
inline constexpr SettingsKey kTaiwanPlantDictEnabled{"taiwanPlantDictEnabled", true};
inline constexpr SettingsKey kVariantEnabled{"variantEnabled", false};
inline constexpr SettingsKey kKhiin{"khiin", false};
inline constexpr SettingsKey kKhpooDictEnabled{"khpooDictEnabled", true};
inline constexpr SettingsKey kLkkDictEnabled{"lkkDictEnabled", true};
inline constexpr SettingsKey kDevDictEnabled{"devDictEnabled", true};
}  // namespace settings_keys

}  // namespace palvo_desktop_core
