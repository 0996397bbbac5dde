/*
 * Presents the choosable fonts as one list and turns the user's actions on it into stored
 * selections. reload() fills the cached lists of imported fonts, installed families and faces;
 * rows() joins them to the built-in choices, and the result is then filtered and cut into pages,
 * so the list is complete only after a reload. The current selection is never cached: queries read
 * it from the store and compare it with the rows. Adding and removing go through the font library
 * and then reload, and a failure is left in message_ for the page to show.
 */
#include "shell/settings/window/font_page.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace palvo::shell::settings {

using fonts::CustomFont;
using SelectionKind = StoredFontSelection::Kind;
using strings::StringKey;

namespace {

StoredFontSelection builtIn(CandidateFontChoice choice) { return {SelectionKind::builtIn, choice, {}, {}, {}}; }
StoredFontSelection customFile(std::string name) { return {SelectionKind::customFile, CandidateFontChoice::system, std::move(name), {}, {}}; }
StoredFontSelection installedFamily(std::string family, std::string face = {}) {
  return {SelectionKind::installedFamily, CandidateFontChoice::system, {}, std::move(family), std::move(face)};
}

// Whether a row stands for the stored selection: the same choice, file or family (the face is not compared).
bool matches(const StoredFontSelection& row, const StoredFontSelection& stored) {
  if (row.kind != stored.kind) return false;
  switch (row.kind) {
    case SelectionKind::builtIn: return row.choice == stored.choice;
    case SelectionKind::customFile: return row.file_name == stored.file_name;
    case SelectionKind::installedFamily: return row.family == stored.family;
  }
  return false;
}

// Cuts at the last dot, so "A.b.ttf" gives "A.b". A name whose only dot is the first character is
// kept whole, since cutting it would leave an empty title.
std::string withoutExtension(const std::string& file_name) {
  const auto dot = file_name.rfind('.');
  return dot == std::string::npos || dot == 0 ? file_name : file_name.substr(0, dot);
}

// Case-folded, accents removed: "É" and "e" compare equal, as in the desktop's search.
icu::UnicodeString folded(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
  // Decomposing splits an accented letter into its base letter and separate marks, which the loop
  // below can then drop. If the normalizer is unavailable the text is used as it is, and
  // precomposed accents then still count.
  icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
  if (U_FAILURE(status)) decomposed = source;
  icu::UnicodeString result;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) result.append(c);
    // Steps by one or two UTF-16 units, so a character stored as a surrogate pair is read once and
    // whole.
    i += U16_LENGTH(c);
  }
  return result.foldCase();
}

}  // namespace

std::string FontRow::id() const {
  switch (stored.kind) {
    // The three id forms are kept apart by their prefixes, so an imported file and an installed
    // family of the same name get different ids.
    case SelectionKind::builtIn: return std::string(kCandidateFontChoices.rawValue(stored.choice)) + ".";
    case SelectionKind::customFile: return "custom." + stored.file_name;
    case SelectionKind::installedFamily: return "installed." + stored.family;
  }
  return {};
}

bool fontTitleMatches(const std::string& title, const std::string& filter) {
  if (filter.empty()) return true;
  // Both sides are folded the same way, and the filter may match anywhere in the title, not just
  // at its start.
  return folded(title).indexOf(folded(filter)) >= 0;
}

FontPageModel::FontPageModel(SettingsStore store, const strings::DisplayLanguageStore& language,
                             fonts::CustomFontLibrary& library, fonts::RegisteredFace& faces)
    : store_(store), language_(language), library_(library), faces_(faces) {}

const std::set<std::string>& FontPageModel::bundledFamilies(fonts::RegisteredFace& faces) {
  // The static initialiser runs on the first call only, so the faces object passed then determines
  // the set for the rest of the process; later arguments are ignored.
  static const std::set<std::string> families = [&faces] {
    std::set<std::string> found;
    for (const auto choice : fonts::kAllCandidateFontChoices) {
      const auto name = fonts::postScriptName(choice);
      // A choice without a PostScript name has no bundled family to look up.
      if (!name) continue;
      if (const auto font = faces.font(fonts::RegisteredFace::Query::postScript(std::string(*name)), 12)) {
        found.insert(font->face.family);
      }
    }
    return found;
  }();
  return families;
}

void FontPageModel::reload() {
  // The library's remembered listing is dropped before fonts() is called, so files added or
  // deleted since then are seen.
  library_.forgetListing();
  custom_fonts_ = library_.fonts();
  // This is a copy, so merging the imported families into it leaves the shared static set
  // unchanged. Both groups are excluded because they already have rows of their own and would
  // otherwise be listed twice.
  std::set<std::string> excluded = bundledFamilies(faces_);
  excluded.merge(library_.registeredFamilies());
  installed_families_ = faces_.installedFamilies(excluded);
  reloadFaces();
}

void FontPageModel::reloadFaces() {
  const StoredFontSelection current = stored();
  if (current.kind == SelectionKind::installedFamily) {
    faces_of_family_ = faces_.faces(current.family);
    default_face_style_ = faces_.defaultStyle(current.family);
  } else {
    // Cleared so that the weight picker does not offer the faces of a family that is no longer
    // selected.
    faces_of_family_.clear();
    default_face_style_.reset();
  }
}

std::vector<FontRow> FontPageModel::rows() const {
  std::vector<FontRow> all;
  for (const auto choice : fonts::kAllCandidateFontChoices) {
    all.push_back({builtIn(choice), std::string(language_.resolver().text(fonts::titleKey(choice))), std::nullopt});
  }
  // Imported rows carry their CustomFont; the other rows have none, and that is how removal and
  // activation tell them apart.
  for (const auto& font : custom_fonts_) all.push_back({customFile(font.fileName), withoutExtension(font.fileName), font});
  for (const auto& family : installed_families_) all.push_back({installedFamily(family), family, std::nullopt});
  return all;
}

std::vector<FontRow> FontPageModel::filteredRows() const {
  std::vector<FontRow> all = rows();
  if (filter_.empty()) return all;
  std::erase_if(all, [this](const FontRow& row) { return !fontTitleMatches(row.title, filter_); });
  return all;
}

int FontPageModel::pageCount() const {
  // Rounds up: 23 rows give (23 + 9) / 10 = 3 pages. An empty list still counts as one page, which
  // keeps the upper bound in shownPage() from going below zero.
  return std::max(1, static_cast<int>((filteredRows().size() + kRowsPerPage - 1) / kRowsPerPage));
}

// page_ may lie outside the list after rows disappear or after paging past an end, so it is
// clamped on each read rather than corrected where it is set.
int FontPageModel::shownPage() const { return std::clamp(page_, 0, pageCount() - 1); }

std::vector<FontRow> FontPageModel::visibleRows() const {
  const std::vector<FontRow> filtered = filteredRows();
  // With 23 rows and page 2 shown, start is 20 and end is 23, so the last page holds three rows.
  const std::size_t start = static_cast<std::size_t>(shownPage()) * kRowsPerPage;
  if (start >= filtered.size()) return {};
  const std::size_t end = std::min(filtered.size(), start + kRowsPerPage);
  return {filtered.begin() + static_cast<std::ptrdiff_t>(start), filtered.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::optional<std::string> FontPageModel::selectedId() const {
  const StoredFontSelection current = stored();
  for (const auto& row : visibleRows())
    if (matches(row.stored, current)) return row.id();
  return std::nullopt;
}

bool FontPageModel::showsMissingNote() const {
  const StoredFontSelection current = stored();
  // Uses the unfiltered rows, so a selection hidden by the filter or lying on another page is not
  // reported as missing.
  const auto all = rows();
  if (std::none_of(all.begin(), all.end(), [&](const FontRow& row) { return matches(row.stored, current); })) {
    return true;
  }
  // A row that is there but cannot be drawn (a damaged file, a family without usable faces) falls back to the
  // system font, and the user is told so.
  if (current.kind == SelectionKind::builtIn) return false;
  // The stored selection is a file or a family at this point, so a built-in result means that the
  // fallback was taken.
  return fonts::candidateFontSelection(store_, library_, faces_).kind == fonts::CandidateFontSelection::Kind::builtIn;
}

std::optional<CustomFont> FontPageModel::removableFont() const {
  const StoredFontSelection current = stored();
  for (const auto& row : visibleRows())
    if (matches(row.stored, current)) return row.customFont;
  return std::nullopt;
}

std::optional<CustomFont> FontPageModel::menuDeleteTarget(const std::string& id) const {
  // Searches the whole list, unlike removableFont(), which looks at the shown page alone.
  for (const auto& row : rows())
    if (row.id() == id) return row.customFont;
  return std::nullopt;
}

void FontPageModel::setFilter(std::string filter) {
  // Setting the same filter again must not throw the user back to the first page.
  if (filter == filter_) return;
  filter_ = std::move(filter);
  page_ = 0;
}

void FontPageModel::setStored(const StoredFontSelection& selection) {
  fonts::setStoredFontSelection(store_, selection);
}

void FontPageModel::select(const std::string& id) {
  for (const auto& row : visibleRows()) {
    if (row.id() != id) continue;
    setStored(row.stored);
    if (row.customFont) library_.activate(row.customFont->fileName);
    // The cached faces belong to the previous selection, so they are read again once the new one
    // is stored.
    reloadFaces();
    return;
  }
}

bool FontPageModel::showsWeightPicker() const {
  return stored().kind == SelectionKind::installedFamily && faces_of_family_.size() >= 2;
}

std::vector<std::string> FontPageModel::weightStyles() const {
  std::vector<std::string> styles;
  for (const auto& face : faces_of_family_) styles.push_back(face.style);
  return styles;
}

std::optional<std::string> FontPageModel::shownWeight() const {
  const StoredFontSelection current = stored();
  const auto styles = weightStyles();
  const auto has = [&](const std::string& style) { return std::find(styles.begin(), styles.end(), style) != styles.end(); };
  // The stored face wins if the family still has it; otherwise the family's default style is
  // shown, and with neither present the picker shows no choice.
  if (has(current.face)) return current.face;
  if (default_face_style_ && has(*default_face_style_)) return default_face_style_;
  return std::nullopt;
}

void FontPageModel::pickWeight(const std::string& style) {
  const StoredFontSelection current = stored();
  // Picking the weight already shown writes nothing, even when it is shown only as the default and
  // no face is stored.
  if (current.kind != SelectionKind::installedFamily || style.empty() || shownWeight() == style) return;
  setStored(installedFamily(current.family, style));
}

void FontPageModel::show(const FontRow& row) {
  setStored(row.stored);
  if (row.customFont) library_.activate(row.customFont->fileName);
  // Cleared without the usual return to the first page: the page that holds the row is the one shown.
  filter_.clear();
  const auto all = rows();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].id() == row.id()) {
      // Row 23 of the unfiltered list is on page 23 / 10 = 2, counting from zero. If no row has
      // the id, page_ stays as it was.
      page_ = static_cast<int>(i) / kRowsPerPage;
      break;
    }
  }
  reloadFaces();
}

// Finds the row for a PostScript name by trying the built-in choices, then the imported files,
// then a font lookup whose family is taken as an installed one. The first hit wins, so a bundled
// typeface is not mistaken for an installed family.
std::optional<FontRow> FontPageModel::rowDrawing(const std::string& postScriptName) {
  std::optional<StoredFontSelection> wanted;
  for (const auto choice : fonts::kAllCandidateFontChoices) {
    if (fonts::postScriptName(choice) == postScriptName) {
      wanted = builtIn(choice);
      break;
    }
  }
  if (!wanted) {
    for (const auto& font : custom_fonts_) {
      if (font.postScriptName == postScriptName) {
        wanted = customFile(font.fileName);
        break;
      }
    }
  }
  if (!wanted) {
    if (const auto font = faces_.font(fonts::RegisteredFace::Query::postScript(postScriptName), 12)) {
      wanted = installedFamily(font->face.family);
    }
  }
  if (!wanted) return std::nullopt;
  for (const auto& row : rows())
    if (row.stored == *wanted) return row;
  return std::nullopt;
}

void FontPageModel::add(const std::filesystem::path& file) {
  auto added = library_.addFont(file);
  if (added) {
    // The reload must come before show(), which looks for the new row in the cached lists to find
    // its page.
    reload();
    show({customFile(added->fileName), withoutExtension(added->fileName), *added});
    return;
  }
  const auto* refused = std::get_if<fonts::ImportFailure>(&added.error());
  // The name already belongs to a usable font, so that font's row is selected instead, and failure
  // is reported only when no row can be found for it.
  if (refused && refused->kind == fonts::ImportFailure::Kind::nameAlreadyResolves) {
    reload();
    if (const auto row = rowDrawing(refused->text)) {
      show(*row);
      message_ = FontPageMessage{FontPageMessage::Kind::done, StringKey::desktopCustomFontAlreadyInstalled, {}};
    } else {
      message_ = FontPageMessage{FontPageMessage::Kind::failure, StringKey::commonImportFailed, refused->description()};
    }
    return;
  }
  message_ = FontPageMessage{FontPageMessage::Kind::failure, StringKey::commonImportFailed, fonts::describe(added.error())};
  reload();
}

void FontPageModel::remove(const CustomFont& font) {
  const StoredFontSelection before = stored();
  const bool was_selected = before.kind == SelectionKind::customFile && before.file_name == font.fileName;
  // The selection moves to the system font before the file is removed, so the stored choice does
  // not name a file that is being deleted.
  if (was_selected) setStored(builtIn(CandidateFontChoice::system));
  // The library tells every candidate window drawing with the file to let it go before it is deleted.
  const auto removed = library_.remove(font);
  if (!removed) {
    // The file is still there and still works: keep it as the user's choice rather than silently dropping it.
    if (was_selected) setStored(before);
    message_ = FontPageMessage{FontPageMessage::Kind::failure, StringKey::desktopCustomFontRemoveFailed,
                               fonts::describe(removed.error())};
  }
  reload();
}

}  // namespace palvo::shell::settings
