/*
 * Turns the settings window's stored preferences into typed values and writes the pane and frame
 * back. Two constant tables describe the panes, one with a title and icon for each, the other with
 * the sidebar's order. Nothing is cached here: the title and the highlighted row both start from
 * the pane in the store, so they agree once a click has been stored. Stored values that can't be
 * used lead to a fallback or to no value, not to an error.
 */
#include "shell/settings/window/panes.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>

namespace palvo::shell::settings {

using strings::StringKey;

namespace {

// Indexed by the enumerator's numeric value in paneInfo, so a row's position must equal its pane's
// value; a row out of place would give panes each other's titles and icons.
constexpr std::array<SettingsPaneInfo, 8> kPanes = {{
    {SettingsPane::general, StringKey::desktopGeneralTab, "preferences-system"},
    {SettingsPane::appearance, StringKey::desktopAppearanceTab, "preferences-desktop-theme"},
    {SettingsPane::shortcuts, StringKey::desktopShortcutsTab, "preferences-desktop-keyboard-shortcuts"},
    {SettingsPane::dictionarySources, StringKey::desktopDictionarySourcesLink, "accessories-dictionary"},
    {SettingsPane::customDictionary, StringKey::dictionaryCustomDictionary, "x-office-address-book"},
    {SettingsPane::learningRecords, StringKey::dictionaryLearningRecords, "document-open-recent"},
    {SettingsPane::fontManagement, StringKey::desktopFontManagementTab, "preferences-desktop-font"},
    {SettingsPane::about, StringKey::homeAboutKeyboard, "help-about"},
}};

constexpr std::array<SettingsPane, 7> kSidebar = {
    SettingsPane::general,         SettingsPane::appearance,      SettingsPane::shortcuts,
    SettingsPane::dictionarySources, SettingsPane::customDictionary, SettingsPane::learningRecords,
    SettingsPane::fontManagement};

}  // namespace

std::span<const SettingsPaneInfo> allSettingsPanes() { return kPanes; }

const SettingsPaneInfo& paneInfo(SettingsPane pane) { return kPanes[static_cast<std::size_t>(pane)]; }

std::span<const SettingsPane> sidebarPanes() { return kSidebar; }

std::optional<SettingsPane> sidebarSelection(const SettingsStore& store) {
  const SettingsPane stored = store.selectedSettingsPane();
  if (stored == SettingsPane::about) return std::nullopt;
  return stored;
}

void selectFromSidebar(SettingsStore& store, std::optional<SettingsPane> pane) {
  // On the about page sidebarSelection gives none; handing that none back here leaves about stored
  // instead of moving the window to another pane.
  if (pane) store.setSelectedSettingsPane(*pane);
}

StringKey windowTitleKey(const SettingsStore& store) { return paneInfo(store.selectedSettingsPane()).titleKey; }

int SettingsWindowSize::restoredHeight(int savedHeight) { return std::max(minimumHeight, savedHeight); }

std::optional<SavedWindowFrame> SavedWindowFrame::read(const SettingsStore& store) {
  const auto stored = store.preferences().object(key);
  const std::string* text = stored ? stored->text() : nullptr;
  if (!text) return std::nullopt;
  std::array<int, 4> numbers{};
  const char* at = text->data();
  const char* end = text->data() + text->size();
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    while (at < end && *at == ' ') ++at;
    // from_chars skips no blanks itself, hence the loop above. "10 20 760" fails on the fourth
    // round with nothing left to parse, and a number too large for int fails as well.
    const auto [next, error] = std::from_chars(at, end, numbers[i]);
    if (error != std::errc() || next == at) return std::nullopt;
    at = next;
  }
  // Text after the fourth number, even one trailing space, rejects the entry, so write must end
  // with the height.
  if (at != end) return std::nullopt;
  // A damaged entry must not make an unusable window; the size rules apply on top of this.
  if (numbers[2] <= 0 || numbers[3] <= 0 || numbers[2] > 100000 || numbers[3] > 100000) return std::nullopt;
  return SavedWindowFrame{numbers[0], numbers[1], numbers[2], numbers[3]};
}

void SavedWindowFrame::write(SettingsStore& store) const {
  store.setText(key, fmt::format("{} {} {} {}", x, y, width, height));
}

ForcedAppearance forcedAppearance(const SettingsStore& store) {
  switch (kAppearanceModes.read(store.preferences().object(keys::candidateAppearanceMode.name),
                                AppearanceMode::automatic)) {
    case AppearanceMode::light: return ForcedAppearance::light;
    case AppearanceMode::dark: return ForcedAppearance::dark;
    // Takes automatic, which is also the fallback passed to the read above.
    default: return ForcedAppearance::none;
  }
}

strings::DisplayLanguage languageForShow(const SettingsStore& store) {
  const auto stored = store.preferences().object(keys::displayLanguage.name);
  if (!stored) return strings::DisplayLanguage::system;
  const std::string* text = stored->text();
  // A stored value that isn't text counts as an unknown language, not as nothing stored.
  if (!text) return strings::DisplayLanguage::hanji;
  return strings::displayLanguage(*text).value_or(strings::DisplayLanguage::hanji);
}

}  // namespace palvo::shell::settings
