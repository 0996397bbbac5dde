// The font page as a model over an in-memory font system and a scratch library folder.
#include <gtest/gtest.h>

#include <fstream>

#include "shell/fonts/tests/font_fixture.h"
#include "shell/settings/window/font_page.h"
#include "window_fixture.h"

namespace palvo::shell::settings {
namespace {

namespace fs = std::filesystem;
using fonts::testing::face;
using strings::DisplayLanguage;
using strings::StringKey;

struct FontPageTest : ::testing::Test, testing::WindowFixture {
  FontPageTest() {
    language.setLanguage(DisplayLanguage::english);
    fonts.installedFaces = {face("Sans-Book", "Sans", "Book"), face("Sans-Bold", "Sans", "Bold", 0.4),
                            face("Mono-Regular", "Mono", "Regular")};
    fonts.faceFiles["kiosk"] = {face("Kiosk-Regular", "Kiosk", "Regular")};
    fonts.faceFiles["zebra"] = {face("Zebra-Regular", "Zebra", "Regular")};
    fonts.faceFiles["sans copy"] = {face("Sans-Bold", "Sans Copy", "Bold")};
    fonts.faceFiles["broken"] = {face("Broken-Regular", "Broken", "Regular")};
  }
  std::vector<std::string> titles(const std::vector<FontRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.title);
    return out;
  }
  void import(const std::string& name, const std::string& first_line) {
    page.add(outside.write(name, first_line + "\n"));
  }

  fonts::testing::ScratchFolder folder;
  fonts::testing::ScratchFolder outside;
  platform::testing::MemoryFonts fonts;
  fonts::RegisteredFace faces{fonts};
  fonts::CustomFontLibrary library{fonts, faces, [this] { return std::expected<fs::path, std::string>(folder.path()); }};
  FontPageModel page{store, language, library, faces};
};

TEST_F(FontPageTest, RowsPagesAndTheFilter) {
  page.reload();
  EXPECT_EQ(titles(page.rows()),
            (std::vector<std::string>{"System", "Open Huninn", "Iansui", "GenYoMin", "GenYoGothic", "Mono", "Sans"}));
  EXPECT_EQ(page.pageCount(), 1);
  EXPECT_EQ(page.selectedId(), "system.");
  EXPECT_FALSE(page.showsMissingNote());

  for (int i = 0; i < 30; ++i) fonts.installedFaces.push_back(face("F" + std::to_string(i), "Family " + std::to_string(i), "Regular"));
  import("Kiosk Display.ttf", "kiosk");  // selects the import: its page is shown
  EXPECT_EQ(page.rows().size(), 5u + 1u + 32u);
  EXPECT_EQ(page.pageCount(), 4);
  EXPECT_EQ(page.stored().file_name, "Kiosk Display.ttf");
  EXPECT_EQ(page.shownPage(), 0);
  EXPECT_EQ(page.selectedId(), "custom.Kiosk Display.ttf");
  EXPECT_EQ(page.rows()[5].title, "Kiosk Display");

  page.pageForward();
  page.pageForward();
  EXPECT_EQ(page.shownPage(), 2);
  EXPECT_EQ(page.selectedId(), std::nullopt);  // selected row on another page: nothing highlighted
  EXPECT_EQ(page.removableFont(), std::nullopt);
  page.setFilter("FAMILY 2");
  EXPECT_EQ(page.shownPage(), 0);
  EXPECT_EQ(titles(page.visibleRows()).front(), "Family 2");
  EXPECT_EQ(page.visibleRows().size(), 10u);  // Family 2, 20–29
  page.setFilter("genyomin");
  EXPECT_EQ(titles(page.visibleRows()), std::vector<std::string>{"GenYoMin"});
  page.setFilter("nothing like it");
  EXPECT_TRUE(page.visibleRows().empty());
  EXPECT_EQ(page.pageCount(), 1);
  // A page beyond the last (rows gone meanwhile) shows the last page.
  page.setFilter("");
  for (int i = 0; i < 3; ++i) page.pageForward();
  EXPECT_EQ(page.shownPage(), 3);
  fonts.installedFaces.resize(3);
  page.reload();
  EXPECT_EQ(page.pageCount(), 1);
  EXPECT_EQ(page.shownPage(), 0);
  EXPECT_EQ(page.visibleRows().size(), 8u);
  EXPECT_TRUE(fontTitleMatches("Café Noir", "cafe"));
  EXPECT_TRUE(fontTitleMatches("Tâi-lô", "TAI"));
  EXPECT_FALSE(fontTitleMatches("Sans", "Serif"));
}

TEST_F(FontPageTest, SelectingWritesAllFourKeysAndTheWeightPicker) {
  page.reload();
  preferences.set("installedFontFace", "Bold");
  page.select("installed.Sans");
  EXPECT_EQ(text("fontType"), "installed");
  EXPECT_EQ(text("customFontFile"), "");
  EXPECT_EQ(text("installedFontFamily"), "Sans");
  EXPECT_EQ(text("installedFontFace"), "");  // the face is not kept from before
  ASSERT_TRUE(page.showsWeightPicker());
  EXPECT_EQ(page.weightStyles(), (std::vector<std::string>{"Book", "Bold"}));
  EXPECT_EQ(page.shownWeight(), "Book");  // the family's default style
  page.pickWeight("Book");                // the shown choice again: nothing written
  EXPECT_EQ(text("installedFontFace"), "");
  page.pickWeight("Bold");
  EXPECT_EQ(text("installedFontFace"), "Bold");
  EXPECT_EQ(page.shownWeight(), "Bold");

  page.select("installed.Mono");  // one face: no picker
  EXPECT_FALSE(page.showsWeightPicker());
  page.select("no such row");
  EXPECT_EQ(text("installedFontFamily"), "Mono");
  page.select("genYoMin.");
  EXPECT_EQ(text("fontType"), "genYoMin");
  EXPECT_EQ(text("installedFontFamily"), "");
}

TEST_F(FontPageTest, MissingOrUndrawableSelectionShowsTheNote) {
  page.reload();
  preferences.set("fontType", "custom");
  preferences.set("customFontFile", "gone.ttf");
  EXPECT_TRUE(page.showsMissingNote());
  EXPECT_EQ(page.selectedId(), std::nullopt);

  // A file in the library that the font system will not register: its row is there, but choosing it leaves the
  // candidates in the system font, and the page says so.
  fs::create_directories(folder.path() / "Fonts");
  std::ofstream(folder.path() / "Fonts" / "Broken.ttf") << "broken\n";
  fonts.refuseRegistration = true;
  page.reload();
  page.select("custom.Broken.ttf");
  EXPECT_EQ(text("customFontFile"), "Broken.ttf");
  EXPECT_EQ(page.selectedId(), "custom.Broken.ttf");
  EXPECT_TRUE(page.showsMissingNote());
  page.select("system.");
  EXPECT_FALSE(page.showsMissingNote());
}

TEST_F(FontPageTest, ImportsThatAlreadyDrawSelectTheRowThatDraws) {
  page.reload();
  import("Kiosk.ttf", "kiosk");
  EXPECT_FALSE(page.message());
  page.select("system.");
  // A second copy of an imported font registered in this process.
  page.setFilter("x");
  import("Kiosk again.ttf", "kiosk");
  ASSERT_TRUE(page.message());
  EXPECT_EQ(*page.message(), (FontPageMessage{FontPageMessage::Kind::done, StringKey::desktopCustomFontAlreadyInstalled, ""}));
  EXPECT_EQ(text("customFontFile"), "Kiosk.ttf");
  EXPECT_EQ(page.filter(), "");
  page.dismissMessage();

  // The face of an installed family: that family's row, with an empty face.
  import("Sans Copy.ttf", "sans copy");
  ASSERT_TRUE(page.message());
  EXPECT_EQ(page.message()->kind, FontPageMessage::Kind::done);
  EXPECT_EQ(text("fontType"), "installed");
  EXPECT_EQ(text("installedFontFamily"), "Sans");
  page.dismissMessage();

  // Any other failure: "Import failed" with the library's text.
  page.add(outside.write("notes.txt", "kiosk\n"));
  ASSERT_TRUE(page.message());
  EXPECT_EQ(page.message()->title, StringKey::commonImportFailed);
  EXPECT_FALSE(page.message()->detail.empty());
}

TEST_F(FontPageTest, RemovingTheSelectedFontAndAFailedRemoval) {
  page.reload();
  import("Kiosk.ttf", "kiosk");
  import("Zebra.ttf", "zebra");
  ASSERT_EQ(page.removableFont(), (fonts::CustomFont{"Zebra.ttf", "Zebra-Regular"}));
  EXPECT_EQ(page.menuDeleteTarget("custom.Kiosk.ttf"), (fonts::CustomFont{"Kiosk.ttf", "Kiosk-Regular"}));
  EXPECT_EQ(page.menuDeleteTarget("installed.Sans"), std::nullopt);
  EXPECT_EQ(page.menuDeleteTarget("system."), std::nullopt);

  page.remove(*page.removableFont());
  EXPECT_FALSE(page.message());
  EXPECT_EQ(text("fontType"), "system");
  EXPECT_EQ(text("customFontFile"), "");
  EXPECT_EQ(page.selectedId(), "system.");
  EXPECT_EQ(page.rows().size(), 5u + 1u + 2u);

  // The file vanished behind the page's back: the removal fails, the alert says so and the selection is the
  // user's choice as before, not silently the system font.
  page.select("custom.Kiosk.ttf");
  const auto kiosk = *page.removableFont();
  fs::remove(folder.path() / "Fonts" / "Kiosk.ttf");
  page.remove(kiosk);
  ASSERT_TRUE(page.message());
  EXPECT_EQ(page.message()->title, StringKey::desktopCustomFontRemoveFailed);
  EXPECT_FALSE(page.message()->detail.empty());
  EXPECT_EQ(text("fontType"), "custom");
  EXPECT_EQ(text("customFontFile"), "Kiosk.ttf");
}

}  // namespace
}  // namespace palvo::shell::settings
