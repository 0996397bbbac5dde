// Every preference key the shell keeps, with the value a reader gets when nothing (or a value of the wrong kind)
// is stored. The defaults of the keys the core declares are the core's own: a test holds them equal.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "shell/platform/clock.h"

namespace palvo::shell::settings {

// A key name and the value used when nothing usable is stored.
template <class T>
struct SettingsKey {
  std::string_view name;
  T defaultValue;
};

using BoolKey = SettingsKey<bool>;
using TextKey = SettingsKey<std::string_view>;
using OptionalTextKey = SettingsKey<std::optional<std::string_view>>;  // absent unless stored
using DateKey = SettingsKey<platform::WallTime>;

// 0001-01-01T00:00:00Z, the default of stored dates.
inline constexpr platform::WallTime kDistantPast{std::chrono::milliseconds(-62'135'596'800'000)};

namespace keys {

// General pane and input-mode switch.
inline constexpr TextKey inputMode{"inputMode", "tl"};
inline constexpr TextKey keyboardLayout{"keyboardLayout", "qwerty"};
inline constexpr OptionalTextKey lastRomanizationMode{"lastRomanizationMode", std::nullopt};
inline constexpr BoolKey tpsKeyboardShown{"tpsKeyboardShown", false};
inline constexpr BoolKey telexGuideShown{"telexGuideShown", false};
inline constexpr TextKey toneInputScheme{"toneInputScheme", "standard"};
inline constexpr BoolKey cAffricateEnabled{"cAffricateEnabled", false};
inline constexpr BoolKey fHyphenEnabled{"fHyphenEnabled", false};
inline constexpr BoolKey isTranslateSwapped{"isTranslateSwapped", true};
inline constexpr BoolKey outputBothScripts{"outputBothScripts", false};
inline constexpr BoolKey autoSpaceEnabled{"autoSpaceEnabled", false};
inline constexpr BoolKey candidateWindowEnabled{"candidateWindowEnabled", true};
inline constexpr BoolKey literalRomanCandidateEnabled{"literalRomanCandidateEnabled", false};
inline constexpr TextKey syllableSeparator{"syllableSeparator", "hyphen"};
inline constexpr BoolKey nasalMarkerUppercaseEnabled{"nasalMarkerUppercaseEnabled", true};
inline constexpr BoolKey khinsiannInHanjiEnabled{"khinsiannInHanjiEnabled", false};
inline constexpr TextKey displayLanguage{"displayLanguage", "system"};

// Appearance pane.
inline constexpr TextKey candidateAppearanceMode{"candidateAppearanceMode", "auto"};
inline constexpr TextKey candidateLayout{"candidateLayout", "vertical"};
inline constexpr TextKey candidateDisplayMode{"candidateDisplayMode", "sideBySide"};
inline constexpr TextKey candidateTextSize{"candidateTextSize", "17"};

// Font page.
inline constexpr TextKey fontType{"fontType", "system"};
inline constexpr OptionalTextKey customFontFile{"customFontFile", std::nullopt};
inline constexpr OptionalTextKey installedFontFamily{"installedFontFamily", std::nullopt};
inline constexpr OptionalTextKey installedFontFace{"installedFontFace", std::nullopt};

// Dictionary sources, in the order the reset clears them. The bundled dictionary is built from the newword,
// iPalvo, plant-name, Taiwanese–Mandarin and subject-term sources, so all of them start on: a fresh profile would
// otherwise search only part of what ships.
inline constexpr BoolKey moeDictEnabled{"moeDictEnabled", true};
inline constexpr BoolKey newwordDictEnabled{"newwordDictEnabled", true};
inline constexpr BoolKey kunggeDictEnabled{"kunggeDictEnabled", true};
inline constexpr BoolKey sttiDictEnabled{"sttiDictEnabled", true};
inline constexpr BoolKey iPalvoDictEnabled{"iPalvoDictEnabled", true};
inline constexpr BoolKey taiwanJapanDictEnabled{"taiwanJapanDictEnabled", false};
inline constexpr BoolKey taiHuaDictEnabled{"taiHuaDictEnabled", true};
inline constexpr BoolKey taiwanPlantDictEnabled{"taiwanPlantDictEnabled", true};
inline constexpr BoolKey variantEnabled{"variantEnabled", false};
inline constexpr BoolKey khiin{"khiin", false};
inline constexpr BoolKey khpooDictEnabled{"khpooDictEnabled", true};
inline constexpr BoolKey lkkDictEnabled{"lkkDictEnabled", true};
inline constexpr BoolKey devDictEnabled{"devDictEnabled", true};
inline constexpr BoolKey kautianAccentLukangEnabled{"kautianAccentLukangEnabled", true};
inline constexpr BoolKey kautianAccentSansiaEnabled{"kautianAccentSansiaEnabled", true};
inline constexpr BoolKey kautianAccentTaipakEnabled{"kautianAccentTaipakEnabled", true};
inline constexpr BoolKey kautianAccentGilanEnabled{"kautianAccentGilanEnabled", true};
inline constexpr BoolKey kautianAccentTainanEnabled{"kautianAccentTainanEnabled", true};
inline constexpr BoolKey kautianAccentKaohsiungEnabled{"kautianAccentKaohsiungEnabled", true};
inline constexpr BoolKey kautianAccentKinmenEnabled{"kautianAccentKinmenEnabled", true};
inline constexpr BoolKey kautianAccentMakungEnabled{"kautianAccentMakungEnabled", true};
inline constexpr BoolKey kautianAccentSintikEnabled{"kautianAccentSintikEnabled", true};
inline constexpr BoolKey kautianAccentTaichungEnabled{"kautianAccentTaichungEnabled", true};
inline constexpr BoolKey kautianNameAppendixEnabled{"kautianNameAppendixEnabled", true};
inline constexpr BoolKey kautianAltReadingEnabled{"kautianAltReadingEnabled", true};
inline constexpr BoolKey customDictEnabled{"customDictEnabled", true};

// Composing shortcuts: one chord raw value per field; none means the core's shipped chord applies.
inline constexpr std::array<OptionalTextKey, 10> composingShortcuts{{
    {"composingShortcut.nextCandidate", std::nullopt},
    {"composingShortcut.previousCandidate", std::nullopt},
    {"composingShortcut.pageForward", std::nullopt},
    {"composingShortcut.pageBackward", std::nullopt},
    {"composingShortcut.confirmHighlighted", std::nullopt},
    {"composingShortcut.confirmHighlighted.second", std::nullopt},
    {"composingShortcut.commitLiteral", std::nullopt},
    {"composingShortcut.commitLiteral.second", std::nullopt},
    {"composingShortcut.commitAlternateScript", std::nullopt},
    {"composingShortcut.commitAlternateScript.second", std::nullopt},
}};

// Settings window, symbol picker, user-data pages, updates.
inline constexpr TextKey selectedSettingsPane{"selectedSettingsPane", "general"};
inline constexpr std::string_view recentSymbols = "recentSymbols";  // a list of texts, most recent first; empty
inline constexpr OptionalTextKey learningRecordsKind{"learningRecordsKind", std::nullopt};
inline constexpr OptionalTextKey learningRecordsOrder{"learningRecordsOrder", std::nullopt};
inline constexpr DateKey updateNextCheckDate{"updateNextCheckDate", kDistantPast};
inline constexpr std::string_view updatePendingManifest = "updatePendingManifest";  // bytes; none
inline constexpr OptionalTextKey updateLastNotifiedVersion{"updateLastNotifiedVersion", std::nullopt};
inline constexpr BoolKey hasOfferedUpdateNotifications{"hasOfferedUpdateNotifications", false};

// Every boolean key above, and every text key with a default, for those that look keys up by name.
inline constexpr std::array<BoolKey, 38> kBooleans{
    tpsKeyboardShown, telexGuideShown, cAffricateEnabled, fHyphenEnabled, isTranslateSwapped, outputBothScripts,
    autoSpaceEnabled, candidateWindowEnabled, literalRomanCandidateEnabled, nasalMarkerUppercaseEnabled,
    khinsiannInHanjiEnabled, moeDictEnabled, newwordDictEnabled, kunggeDictEnabled, sttiDictEnabled,
    iPalvoDictEnabled, taiwanJapanDictEnabled, taiHuaDictEnabled, taiwanPlantDictEnabled, variantEnabled, khiin,
    khpooDictEnabled, lkkDictEnabled, devDictEnabled, kautianAccentLukangEnabled, kautianAccentSansiaEnabled,
    kautianAccentTaipakEnabled, kautianAccentGilanEnabled, kautianAccentTainanEnabled,
    kautianAccentKaohsiungEnabled, kautianAccentKinmenEnabled, kautianAccentMakungEnabled,
    kautianAccentSintikEnabled, kautianAccentTaichungEnabled, kautianNameAppendixEnabled, kautianAltReadingEnabled,
    customDictEnabled, hasOfferedUpdateNotifications};
inline constexpr std::array<TextKey, 11> kTexts{inputMode,       keyboardLayout,      toneInputScheme,
                                                syllableSeparator, displayLanguage,   candidateAppearanceMode,
                                                candidateLayout,  candidateDisplayMode, candidateTextSize,
                                                fontType,         selectedSettingsPane};

}  // namespace keys

// The key of that name among the lists above; null when the shell keeps no such key with a default.
const BoolKey* findBooleanKey(std::string_view name);
const TextKey* findTextKey(std::string_view name);
const OptionalTextKey* findComposingShortcutKey(std::string_view name);

}  // namespace palvo::shell::settings
