// The typeface of the candidate cells: the built-in choices, the selection in effect resolved from the stored one,
// its face query, and the launch check of the built-in typefaces.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/fonts/custom_font_library.h"
#include "shell/fonts/registered_face.h"
#include "shell/settings/settings_store.h"
#include "shell/strings/string_key.h"

namespace palvo::shell::fonts {

using settings::CandidateFontChoice;
using settings::StoredFontSelection;

// In the order the font page lists them.
inline constexpr std::array<CandidateFontChoice, 5> kAllCandidateFontChoices{
    CandidateFontChoice::system, CandidateFontChoice::openHuninn, CandidateFontChoice::iansui,
    CandidateFontChoice::genYoMin, CandidateFontChoice::genYoGothic};

// None for `system`.
std::optional<std::string_view> postScriptName(CandidateFontChoice choice);
strings::StringKey titleKey(CandidateFontChoice choice);

struct CandidateFontSelection {
  enum class Kind { builtIn, custom, installed };
  Kind kind = Kind::builtIn;
  CandidateFontChoice choice = CandidateFontChoice::system;  // builtIn
  CustomFont font;                                           // custom
  std::string family;                                        // installed
  std::string face;                                          // installed; empty for the regular face

  static CandidateFontSelection builtIn(CandidateFontChoice choice) { return {Kind::builtIn, choice, {}, {}, {}}; }
  static CandidateFontSelection custom(CustomFont font) {
    return {Kind::custom, CandidateFontChoice::system, std::move(font), {}, {}};
  }
  static CandidateFontSelection installed(std::string family, std::string face) {
    return {Kind::installed, CandidateFontChoice::system, {}, std::move(family), std::move(face)};
  }

  // None for the system font.
  std::optional<RegisteredFace::Query> faceQuery() const;

  friend bool operator==(const CandidateFontSelection& a, const CandidateFontSelection& b);
};

struct CandidateFontSelectionHash {
  std::size_t operator()(const CandidateFontSelection& selection) const;
};

// The stored selection resolved for drawing: an imported file only when it is registered and drawable in this
// process, an installed family only while it exists (its face only while that exists). Never cached.
CandidateFontSelection candidateFontSelection(const settings::SettingsStore& store, CustomFontLibrary& library,
                                              RegisteredFace& faces);
CandidateFontSelection candidateFontSelection(const StoredFontSelection& stored, CustomFontLibrary& library,
                                              RegisteredFace& faces);

// The face candidate text of a stored selection is drawn with: the selection in effect, resolved. None draws the
// system font (the system choice, a built-in typeface that is not there, an imported file that does not draw).
std::optional<platform::FaceRecord> faceToDraw(const StoredFontSelection& stored, CustomFontLibrary& library,
                                               RegisteredFace& faces);

// Writes all four keys of the stored selection together.
void setStoredFontSelection(settings::SettingsStore& store, const StoredFontSelection& selection);

// Launch step: resolves each built-in typeface once (so later drawing finds it cached) and writes the names that
// do not resolve to the debug log. Answers those names, in choice order.
std::vector<std::string> reportUnavailableFonts(RegisteredFace& faces);

// The three launch steps of the candidate fonts, in order, before the core is configured; `installObserver`
// is the registry observer's install step.
void runFontLaunchSteps(RegisteredFace& faces, const std::function<void()>& installObserver,
                        CustomFontLibrary& library, const settings::SettingsStore& store);

}  // namespace palvo::shell::fonts
