/*
 * Works out which typeface candidate text is drawn in and keeps that choice in the settings. A
 * stored selection goes through `candidateFontSelection`, which falls back to the system choice
 * when an imported file or installed family is not available, and `faceQuery` turns the result
 * into the query `RegisteredFace` answers. Resolving does not activate an imported file: that has
 * to happen beforehand, at launch through `runFontLaunchSteps` or on import. The functions keep no
 * state of their own, so a repeated call follows what the library and the face lookup answer at
 * that moment.
 */
#include "shell/fonts/candidate_font.h"

#include <functional>

#include "shell/app/debug_logger.h"

namespace palvo::shell::fonts {

// The views point at string literals, so callers may keep them for as long as they like. A value
// outside the enumerators ends at the last return and is treated like `system`.
std::optional<std::string_view> postScriptName(CandidateFontChoice choice) {
  switch (choice) {
    case CandidateFontChoice::system: return std::nullopt;
    case CandidateFontChoice::openHuninn: return "jf-openhuninn-2.1";
    case CandidateFontChoice::iansui: return "Iansui-Regular";
    case CandidateFontChoice::genYoMin: return "GenYoMin2TW-R";
    case CandidateFontChoice::genYoGothic: return "GenYoGothic2TW-R";
  }
  return std::nullopt;
}

strings::StringKey titleKey(CandidateFontChoice choice) {
  using strings::StringKey;
  switch (choice) {
    case CandidateFontChoice::system: return StringKey::commonFontSystemDefault;
    case CandidateFontChoice::openHuninn: return StringKey::commonFontOpenHuninn;
    case CandidateFontChoice::iansui: return StringKey::commonFontIansui;
    case CandidateFontChoice::genYoMin: return StringKey::commonFontGenYoMin;
    case CandidateFontChoice::genYoGothic: return StringKey::commonFontGenYoGothic;
  }
  return StringKey::commonFontSystemDefault;
}

// A built-in or imported face is looked up by its PostScript name, an installed one by family and
// face. A query is no promise that the face exists: a built-in typeface that is missing still
// yields one, and the lookup then finds nothing.
std::optional<RegisteredFace::Query> CandidateFontSelection::faceQuery() const {
  switch (kind) {
    case Kind::builtIn:
      if (auto name = postScriptName(choice)) return RegisteredFace::Query::postScript(std::string(*name));
      return std::nullopt;
    case Kind::custom: return RegisteredFace::Query::postScript(font.postScriptName);
    case Kind::installed:
      // An empty face asks for the family alone. `installed(family, "")` therefore still gives a
      // query, not the empty result that stands for the system font.
      if (face.empty()) return RegisteredFace::Query::family(family);
      return RegisteredFace::Query::face(family, face);
  }
  return std::nullopt;
}

// Compares only the fields that belong to the kind, so leftovers in the others make no difference.
// The hash below has to read exactly the same fields, or equal selections could land in different
// buckets.
bool operator==(const CandidateFontSelection& a, const CandidateFontSelection& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case CandidateFontSelection::Kind::builtIn: return a.choice == b.choice;
    case CandidateFontSelection::Kind::custom: return a.font == b.font;
    case CandidateFontSelection::Kind::installed: return a.family == b.family && a.face == b.face;
  }
  return false;
}

std::size_t CandidateFontSelectionHash::operator()(const CandidateFontSelection& selection) const {
  const std::hash<std::string> text;
  // Starting from the kind keeps a custom and an installed selection with the same two strings
  // apart.
  std::size_t h = static_cast<std::size_t>(selection.kind);
  switch (selection.kind) {
    case CandidateFontSelection::Kind::builtIn:
      return h * 31u + static_cast<std::size_t>(selection.choice);
    case CandidateFontSelection::Kind::custom:
      // Multiplication binds tighter than `^`, so the first string is mixed in and multiplied
      // again before the second joins. With kind 1 this is (1000003 ^ file) * 1000003 ^ name, and
      // swapping the two strings generally gives another hash.
      return (h * 1000003u ^ text(selection.font.fileName)) * 1000003u ^ text(selection.font.postScriptName);
    case CandidateFontSelection::Kind::installed:
      return (h * 1000003u ^ text(selection.family)) * 1000003u ^ text(selection.face);
  }
  return h;
}

CandidateFontSelection candidateFontSelection(const settings::SettingsStore& store, CustomFontLibrary& library,
                                              RegisteredFace& faces) {
  return candidateFontSelection(store.storedFontSelection(), library, faces);
}

CandidateFontSelection candidateFontSelection(const StoredFontSelection& stored, CustomFontLibrary& library,
                                              RegisteredFace& faces) {
  switch (stored.kind) {
    case StoredFontSelection::Kind::builtIn: return CandidateFontSelection::builtIn(stored.choice);
    case StoredFontSelection::Kind::customFile:
      // Only asks for a font that is registered already. A stored file that was not activated, or
      // whose copy has gone from the folder, draws in the system font while the stored setting
      // stays as it is.
      if (auto font = library.activatedFont(stored.file_name)) return CandidateFontSelection::custom(*font);
      return CandidateFontSelection::builtIn(CandidateFontChoice::system);
    case StoredFontSelection::Kind::installedFamily:
      // The family is tested before the face. If the family is gone the result is the system
      // choice; if only the stored face is gone, the family is kept with an empty face.
      if (!faces.descriptor(RegisteredFace::Query::family(stored.family)))
        return CandidateFontSelection::builtIn(CandidateFontChoice::system);
      if (!stored.face.empty() && faces.descriptor(RegisteredFace::Query::face(stored.family, stored.face)))
        return CandidateFontSelection::installed(stored.family, stored.face);
      return CandidateFontSelection::installed(stored.family, "");
  }
  return CandidateFontSelection::builtIn(CandidateFontChoice::system);
}

std::optional<platform::FaceRecord> faceToDraw(const StoredFontSelection& stored, CustomFontLibrary& library,
                                               RegisteredFace& faces) {
  const auto query = candidateFontSelection(stored, library, faces).faceQuery();
  if (!query) return std::nullopt;
  return faces.descriptor(*query);
}

void setStoredFontSelection(settings::SettingsStore& store, const StoredFontSelection& selection) {
  // Strings that the kind does not use stay empty and are written that way. Going from an imported
  // file to a built-in choice thus clears the old file name instead of leaving it beside the new
  // type.
  std::string type, file, family, face;
  switch (selection.kind) {
    case StoredFontSelection::Kind::builtIn:
      type = settings::kCandidateFontChoices.rawValue(selection.choice);
      break;
    case StoredFontSelection::Kind::customFile:
      type = "custom";
      file = selection.file_name;
      break;
    case StoredFontSelection::Kind::installedFamily:
      type = "installed";
      family = selection.family;
      face = selection.face;
      break;
  }
  store.setText(settings::keys::fontType.name, type);
  store.setText(settings::keys::customFontFile.name, file);
  store.setText(settings::keys::installedFontFamily.name, family);
  store.setText(settings::keys::installedFontFace.name, face);
}

std::vector<std::string> reportUnavailableFonts(RegisteredFace& faces) {
  std::vector<std::string> missing;
  for (const auto choice : kAllCandidateFontChoices) {
    const auto name = postScriptName(choice);
    // `system` has no name to look up, so it can never be reported as missing.
    if (!name) continue;
    if (!faces.descriptor(RegisteredFace::Query::postScript(std::string(*name)))) missing.emplace_back(*name);
  }
  if (!missing.empty()) {
    std::string line = "candidate fonts: built-in typefaces not available, drawn in the system font:";
    for (const auto& name : missing) line += " " + name;
    DebugLogger{}.log(line);
  }
  return missing;
}

void runFontLaunchSteps(RegisteredFace& faces, const std::function<void()>& installObserver,
                        CustomFontLibrary& library, const settings::SettingsStore& store) {
  reportUnavailableFonts(faces);
  // Calling an empty `std::function` throws, so a caller without an observer may pass none.
  if (installObserver) installObserver();
  const auto stored = store.storedFontSelection();
  // For any other kind the name passed is empty, and `activate` returns at once without touching
  // the folder. The result is not needed here, because later resolving asks `activatedFont` again.
  library.activate(stored.kind == StoredFontSelection::Kind::customFile ? stored.file_name : std::string());
}

}  // namespace palvo::shell::fonts
