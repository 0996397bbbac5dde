// The font page: one table of the five built-in typefaces, the imported font files and the installed families,
// filtered and paged ten rows at a time; choosing a row writes the stored selection at once; imported files are
// added and removed here, and an installed family with several faces offers its weights.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/fonts/candidate_font.h"
#include "shell/fonts/custom_font_library.h"
#include "shell/fonts/registered_face.h"
#include "shell/settings/settings_store.h"
#include "shell/strings/display_language_store.h"

namespace palvo::shell::settings {

struct FontRow {
  StoredFontSelection stored;
  std::string title;
  std::optional<fonts::CustomFont> customFont;

  // "system.", "genYoMin.", "custom.<file>", "installed.<family>" (the face is no part of it).
  std::string id() const;
  friend bool operator==(const FontRow&, const FontRow&) = default;
};

// The alert the page shows: a title, and a detail for failures.
struct FontPageMessage {
  enum class Kind { done, failure };
  Kind kind = Kind::failure;
  strings::StringKey title{};
  std::string detail;
  friend bool operator==(const FontPageMessage&, const FontPageMessage&) = default;
};

// Whether `title` contains `filter`, ignoring case and accents as the desktop's search does.
bool fontTitleMatches(const std::string& title, const std::string& filter);

class FontPageModel {
 public:
  static constexpr int kRowsPerPage = 10;

  FontPageModel(SettingsStore store, const strings::DisplayLanguageStore& language, fonts::CustomFontLibrary& library,
                fonts::RegisteredFace& faces);

  // Lists the library afresh, the installed families (without the built-in and imported ones) and the faces.
  void reload();
  // The faces of the stored installed family; run when "installedFontFamily" changes.
  void reloadFaces();

  StoredFontSelection stored() const { return store_.storedFontSelection(); }
  std::vector<FontRow> rows() const;
  std::vector<FontRow> filteredRows() const;
  int pageCount() const;
  int shownPage() const;
  std::vector<FontRow> visibleRows() const;
  // The selected row's id when that row is on the shown page.
  std::optional<std::string> selectedId() const;
  // "The selected font is missing": no row matches the stored selection, or the chosen font cannot be drawn.
  bool showsMissingNote() const;
  // The imported font the remove control would delete: the selected row's, when it is visible.
  std::optional<fonts::CustomFont> removableFont() const;
  // The row menu's "Delete" target for a row id: only imported-file rows have one.
  std::optional<fonts::CustomFont> menuDeleteTarget(const std::string& id) const;

  const std::string& filter() const { return filter_; }
  // A new filter returns to the first page.
  void setFilter(std::string filter);
  void pageBackward() { page_ = shownPage() - 1; }
  void pageForward() { page_ = shownPage() + 1; }
  int page() const { return page_; }

  // The table's selection: writes the row's selection (and registers an imported file); an id naming no given
  // row changes nothing.
  void select(const std::string& id);

  // The weight picker: shown for an installed family with two faces or more.
  bool showsWeightPicker() const;
  std::vector<std::string> weightStyles() const;
  std::optional<std::string> shownWeight() const;
  void pickWeight(const std::string& style);

  void add(const std::filesystem::path& file);
  void remove(const fonts::CustomFont& font);

  const std::optional<FontPageMessage>& message() const { return message_; }
  void dismissMessage() { message_.reset(); }

  // The families of the four built-in typefaces, found once per process.
  static const std::set<std::string>& bundledFamilies(fonts::RegisteredFace& faces);

 private:
  void setStored(const StoredFontSelection& selection);
  void show(const FontRow& row);
  std::optional<FontRow> rowDrawing(const std::string& postScriptName);

  SettingsStore store_;
  const strings::DisplayLanguageStore& language_;
  fonts::CustomFontLibrary& library_;
  fonts::RegisteredFace& faces_;
  std::vector<fonts::CustomFont> custom_fonts_;
  std::vector<std::string> installed_families_;
  std::vector<fonts::RegisteredFace::Face> faces_of_family_;
  std::optional<std::string> default_face_style_;
  std::string filter_;
  int page_ = 0;
  std::optional<FontPageMessage> message_;
};

}  // namespace palvo::shell::settings
