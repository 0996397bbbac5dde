// The settings window's panes: the sidebar's rows, the stored pane each opening path and the sidebar agree on,
// the window's title, and the window's own rules (its size, its appearance, the language it opens in).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "shell/settings/settings_store.h"
#include "shell/strings/display_language.h"
#include "shell/strings/string_key.h"

namespace palvo::shell::settings {

struct SettingsPaneInfo {
  SettingsPane pane;
  strings::StringKey titleKey;
  std::string_view symbol;  // the freedesktop icon name the sidebar shows
};

// Every pane in case order.
std::span<const SettingsPaneInfo> allSettingsPanes();
const SettingsPaneInfo& paneInfo(SettingsPane pane);
// The sidebar's seven rows: every pane but `about`, which only the about command opens.
std::span<const SettingsPane> sidebarPanes();

// The row the sidebar highlights: the stored pane when it is a sidebar pane, none on the about page.
std::optional<SettingsPane> sidebarSelection(const SettingsStore& store);
// A click on a row stores its pane; clearing the selection stores nothing.
void selectFromSidebar(SettingsStore& store, std::optional<SettingsPane> pane);
// The window's title: the stored pane's title (General when nothing or no pane name is stored).
strings::StringKey windowTitleKey(const SettingsStore& store);

// The window's fixed width and height rules.
struct SettingsWindowSize {
  static constexpr int width = 760;
  static constexpr int minimumHeight = 470;
  static constexpr int initialHeight = 560;
  static constexpr int sidebarWidth = 215;
  // The content size of a window whose frame was saved with this content height: the width never changes and
  // the height never goes below the minimum.
  static int restoredHeight(int savedHeight);
};

// The window's saved frame, kept under "PalvoSettingsWindow" as "x y width height" (content rectangle).
struct SavedWindowFrame {
  int x = 0, y = 0, width = 0, height = 0;
  static constexpr std::string_view key = "PalvoSettingsWindow";
  static std::optional<SavedWindowFrame> read(const SettingsStore& store);
  void write(SettingsStore& store) const;
  friend bool operator==(const SavedWindowFrame&, const SavedWindowFrame&) = default;
};

// "candidateAppearanceMode": auto, light, dark; any other text (and nothing) forces no appearance.
enum class AppearanceMode { automatic, light, dark };
inline constexpr RawValues<AppearanceMode, 3> kAppearanceModes{{{
    {AppearanceMode::automatic, "auto"},
    {AppearanceMode::light, "light"},
    {AppearanceMode::dark, "dark"},
}}};
enum class ForcedAppearance { none, light, dark };
ForcedAppearance forcedAppearance(const SettingsStore& store);

// The language the window opens in: the stored "displayLanguage"; nothing stored is the system's choice, a text
// that names no language the Han characters.
strings::DisplayLanguage languageForShow(const SettingsStore& store);

}  // namespace palvo::shell::settings
