// The window's own rules: which pane the sidebar and the title follow, the size rules, the saved frame, the
// forced appearance and the language the window opens in.
#include <gtest/gtest.h>

#include "shell/settings/window/external_link.h"
#include "shell/settings/window/panes.h"
#include "window_fixture.h"

namespace palvo::shell::settings {
namespace {

using strings::DisplayLanguage;
using strings::StringKey;

// Starts with nothing stored, not even displayLanguage, which the first check of the show language
// needs.
struct PanesTest : ::testing::Test, testing::WindowFixture {};

TEST_F(PanesTest, TheStoredPaneDrivesSidebarAndTitle) {
  // The about pane has no row but can still be the stored pane. The table below therefore expects
  // a title for it and no selected row.
  EXPECT_EQ(sidebarPanes().size(), 7u);
  for (const auto pane : sidebarPanes()) EXPECT_NE(pane, SettingsPane::about);
  // An empty stored value means that the key is absent, and an empty row means that the sidebar
  // selects nothing.
  struct Case {
    std::optional<std::string> stored;
    std::optional<SettingsPane> row;
    StringKey title;
  };
  const Case cases[] = {
      {std::nullopt, SettingsPane::general, StringKey::desktopGeneralTab},
      {"shortcuts", SettingsPane::shortcuts, StringKey::desktopShortcutsTab},
      {"about", std::nullopt, StringKey::homeAboutKeyboard},
      {"nonsense", SettingsPane::general, StringKey::desktopGeneralTab},
      {"fontManagement", SettingsPane::fontManagement, StringKey::desktopFontManagementTab},
  };
  for (const auto& c : cases) {
    // The cases share one store, so the absent case must remove the key or it would see whatever
    // was there before.
    if (c.stored) preferences.set("selectedSettingsPane", *c.stored);
    else preferences.remove("selectedSettingsPane");
    EXPECT_EQ(sidebarSelection(store), c.row) << c.stored.value_or("<none>");
    EXPECT_EQ(windowTitleKey(store), c.title) << c.stored.value_or("<none>");
  }
  // Clicking a row stores it; clearing the selection stores nothing.
  selectFromSidebar(store, SettingsPane::appearance);
  EXPECT_EQ(text("selectedSettingsPane"), "appearance");
  selectFromSidebar(store, std::nullopt);
  EXPECT_EQ(text("selectedSettingsPane"), "appearance");
}

TEST_F(PanesTest, SavedFrameKeepsTheWidthAndTheMinimumHeight) {
  // Heights below 470 are raised to it and larger ones are kept: 300 becomes 470, while 700 stays
  // 700.
  EXPECT_EQ(SettingsWindowSize::restoredHeight(300), 470);
  EXPECT_EQ(SettingsWindowSize::restoredHeight(700), 700);
  EXPECT_FALSE(SavedWindowFrame::read(store));
  SavedWindowFrame{10, 20, 900, 640}.write(store);
  EXPECT_EQ(text("PalvoSettingsWindow"), "10 20 900 640");
  EXPECT_EQ(SavedWindowFrame::read(store), (SavedWindowFrame{10, 20, 900, 640}));
  // A damaged entry is no frame.
  for (const char* damaged : {"10 20 900", "a b c d", "10 20 0 640", "10 20 900 640 5", "1 2 3 99999999999"}) {
    preferences.set("PalvoSettingsWindow", damaged);
    EXPECT_FALSE(SavedWindowFrame::read(store)) << damaged;
  }
}

TEST_F(PanesTest, AppearanceAndLanguageForShow) {
  const std::pair<std::optional<std::string>, ForcedAppearance> appearances[] = {
      {std::nullopt, ForcedAppearance::none}, {"auto", ForcedAppearance::none},  {"light", ForcedAppearance::light},
      {"dark", ForcedAppearance::dark},       {"Dark", ForcedAppearance::none},
  };
  for (const auto& [stored, forced] : appearances) {
    // Nothing is removed for the absent case, so it has to stay first in the table.
    if (stored) preferences.set("candidateAppearanceMode", *stored);
    EXPECT_EQ(forcedAppearance(store), forced) << stored.value_or("<none>");
  }
  // An absent key follows the system, while a stored value that names no language gives hanji. The
  // two cases must stay apart.
  EXPECT_EQ(languageForShow(store), DisplayLanguage::system);
  preferences.set("displayLanguage", "ja");
  EXPECT_EQ(languageForShow(store), DisplayLanguage::japanese);
  preferences.set("displayLanguage", "klingon");
  EXPECT_EQ(languageForShow(store), DisplayLanguage::hanji);
  // A boolean where a text belongs is handled like an unknown language and not like an absent key.
  preferences.set("displayLanguage", true);
  EXPECT_EQ(languageForShow(store), DisplayLanguage::hanji);
}

}  // namespace
}  // namespace palvo::shell::settings
