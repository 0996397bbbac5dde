/*
 * Models the appearance pane as four pickers and translates between option positions and stored
 * texts. The constructor lays out the labels, selectedOption turns a stored value into a position,
 * and pickOption turns a position back into a text. Nothing is cached here: each read goes to the
 * store. Label order, value arrays and index mappings must agree, or a picker shows one choice and
 * stores another.
 */
#include "shell/settings/window/appearance_pane.h"

#include <array>

#include "shell/candidates/candidate_types.h"
#include "shell/settings/window/panes.h"

namespace palvo::shell::settings {

using candidates::CandidateLayout;
using candidates::CandidateSizeChoice;
using strings::StringKey;

namespace {

using C = AppearanceControl;

// The options in display order: the two expandable layouts first, Automatic last.
constexpr std::array<std::string_view, 3> kAppearanceValues = {"light", "dark", "auto"};
// Follows the order of the layout labels in the constructor; the table in selectedOption depends
// on it too.
constexpr std::array<std::string_view, 4> kLayoutValues = {"expandable", "verticalExpandable", "horizontal",
                                                           "vertical"};
constexpr std::array<std::string_view, 3> kDisplayModeValues = {"sideBySide", "combined", "romanOnly"};

// An absent key and a value of another kind both give an empty text, so callers need not tell them
// apart.
std::string storedText(const SettingsStore& store, std::string_view name) {
  const auto stored = store.preferences().object(name);
  const std::string* text = stored ? stored->text() : nullptr;
  return text ? *text : std::string();
}

}  // namespace

AppearancePaneModel::AppearancePaneModel(SettingsStore store) : store_(store) {
  using K = FormControl::Kind;
  sections_ = {FormSection{
      std::nullopt,
      {
          {static_cast<int>(C::appearance), K::picker, StringKey::desktopAppearanceTab,
           {{StringKey::desktopCandidateAppearanceLight},
            {StringKey::desktopCandidateAppearanceDark},
            {StringKey::settingsDisplayLanguageAutomatic}}},
          {static_cast<int>(C::layout), K::picker, StringKey::desktopCandidateWindowLayout,
           {{StringKey::desktopCandidateLayoutExpandable},
            {StringKey::desktopCandidateLayoutVerticalExpandable},
            {StringKey::desktopCandidateLayoutHorizontal},
            {StringKey::desktopCandidateLayoutVertical}}},
          {static_cast<int>(C::size), K::picker, StringKey::desktopCandidateWindowSize,
           {{StringKey::desktopSizeExtraSmall},
            {StringKey::desktopSizeSmall},
            {StringKey::desktopSizeMedium},
            {StringKey::desktopSizeLarge},
            {StringKey::desktopSizeExtraLarge}}},
          {static_cast<int>(C::displayMode), K::picker, StringKey::settingsCandidateDisplayMode,
           {{StringKey::settingsCandidateDisplayModeSideBySide},
            {StringKey::settingsCandidateDisplayModeCombined},
            {StringKey::settingsCandidateDisplayModeRomanOnly}}},
      }}};
}

int AppearancePaneModel::selectedOption(int id) const {
  switch (static_cast<C>(id)) {
    case C::appearance: {
      // Looks the raw value up in kAppearanceValues, so the position follows the display order and
      // not that of the enumeration.
      const auto mode = kAppearanceModes.fromRawValue(storedText(store_, keys::candidateAppearanceMode.name));
      return optionIndex(kAppearanceValues, kAppearanceModes.rawValue(mode.value_or(AppearanceMode::automatic)));
    }
    case C::layout: {
      const auto layout = candidates::parseCandidateLayout(storedText(store_, keys::candidateLayout.name));
      // Maps the enumerator's number to its place on screen: number 0 becomes option 2,
      // "horizontal" in kLayoutValues. Reordering either side means changing this table.
      return static_cast<int>(
          std::array{2, 3, 0, 1}[static_cast<std::size_t>(layout.value_or(CandidateLayout::vertical))]);
    }
    case C::size: {
      // The older size names read as the size they stand for.
      const auto size = candidates::parseCandidateSizeChoice(storedText(store_, keys::candidateTextSize.name));
      // The enumerator's number is used as the position, so the size labels must keep the
      // enumeration's order.
      return static_cast<int>(size.value_or(CandidateSizeChoice::standard));
    }
    case C::displayMode:
      // Also relies on enumeration order: romanOnly is number 2 and the third label. Reordering
      // CandidateDisplayMode for the shortcut would shift this picker.
      return static_cast<int>(store_.candidateDisplayMode());
  }
  return -1;
}

// An index outside the picker's options writes nothing: layout has four values, so 4 is ignored.
void AppearancePaneModel::pickOption(int id, int index) {
  if (index < 0) return;
  const auto at = static_cast<std::size_t>(index);
  switch (static_cast<C>(id)) {
    case C::appearance:
      if (at < kAppearanceValues.size()) store_.setText(keys::candidateAppearanceMode.name, kAppearanceValues[at]);
      break;
    case C::layout:
      if (at < kLayoutValues.size()) store_.setText(keys::candidateLayout.name, kLayoutValues[at]);
      break;
    case C::size:
      if (at < candidates::kCandidateSizeChoices.size())
        store_.setText(keys::candidateTextSize.name, candidates::rawValue(candidates::kCandidateSizeChoices[at]));
      break;
    case C::displayMode:
      if (at < kDisplayModeValues.size()) store_.setText(keys::candidateDisplayMode.name, kDisplayModeValues[at]);
      break;
  }
}

// Clears the store's whole appearance list, which is longer than the four keys shown in this pane.
void AppearancePaneModel::resetToDefaults() { store_.resetAppearanceSettings(); }

// These are the keys selectedOption reads; a new picker needs its key here as well.
std::vector<std::string_view> AppearancePaneModel::observedKeys() const {
  return {keys::candidateAppearanceMode.name, keys::candidateLayout.name, keys::candidateTextSize.name,
          keys::candidateDisplayMode.name};
}

}  // namespace palvo::shell::settings
