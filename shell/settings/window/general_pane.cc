/*
 * Fills the general pane's form and translates between picker positions, switches and stored
 * preferences, and also chooses what the update row shows. The arrays of values below run parallel
 * to the option labels given in the constructor, and a position in one is a position in the other.
 * Reads turn a stored value into its position, and picks turn the position back into a value. Most
 * controls go straight to the preference store, but the input mode is changed through the switcher
 * and the display language through its own store.
 */
#include "shell/settings/window/general_pane.h"

#include <array>

namespace palvo::shell::settings {

using strings::StringKey;

namespace {

using G = GeneralControl;
using Kind = FormControl::Kind;

FormControl control(G id, Kind kind, StringKey label, std::vector<OptionLabel> options = {}) {
  return {static_cast<int>(id), kind, label, std::move(options), false};
}

// The order of these arrays must match the option labels in the constructor. Position 1 of
// kLayouts is Dvorak, for example, and swapping the labels alone would make the picker store the
// wrong layout.
constexpr std::array<InputMode, 3> kModes = {InputMode::tl, InputMode::poj, InputMode::tps};
constexpr std::array<KeyboardLayout, 3> kLayouts = {KeyboardLayout::qwerty, KeyboardLayout::dvorak,
                                                    KeyboardLayout::colemak};
constexpr std::array<ToneInputScheme, 2> kToneSchemes = {ToneInputScheme::standard, ToneInputScheme::telex};
constexpr std::array<SyllableSeparator, 3> kSeparators = {SyllableSeparator::hyphen, SyllableSeparator::space,
                                                          SyllableSeparator::noSeparator};

// Returns null for a control that is not backed by one boolean, which isOn reads as off and setOn
// ignores.
const BoolKey* switchKey(G id) {
  switch (id) {
    case G::cAffricate: return &keys::cAffricateEnabled;
    case G::fHyphen: return &keys::fHyphenEnabled;
    case G::candidateWindow: return &keys::candidateWindowEnabled;
    case G::literalRomanCandidate: return &keys::literalRomanCandidateEnabled;
    case G::outputBothScripts: return &keys::outputBothScripts;
    case G::khinsiannInHanji: return &keys::khinsiannInHanjiEnabled;
    case G::autoSpace: return &keys::autoSpaceEnabled;
    // The two-way pickers of a boolean.
    case G::outputScript: return &keys::isTranslateSwapped;
    case G::nasalMarker: return &keys::nasalMarkerUppercaseEnabled;
    default: return nullptr;
  }
}

}  // namespace

GeneralPaneModel::GeneralPaneModel(SettingsStore store, strings::DisplayLanguageStore& language,
                                   InputModeSwitcher switcher)
    : store_(store), language_(language), switcher_(std::move(switcher)) {
  std::vector<OptionLabel> languages;
  for (const auto choice : strings::selectableLanguages) {
    // The automatic choice is labelled by a string key, which is resolved when the option is
    // drawn; the other languages take their label from the language store.
    if (choice == strings::DisplayLanguage::system) {
      languages.push_back({StringKey::settingsDisplayLanguageAutomatic});
    } else {
      languages.push_back({language_.selectionLabel(choice)});
    }
  }
  // The pane is a single section without a header, and the controls are listed in display order.
  sections_ = {FormSection{
      std::nullopt,
      {
          control(G::inputScript, Kind::picker, StringKey::settingsInputScript,
                  {{StringKey::settingsTlMode}, {StringKey::settingsPojMode}, {StringKey::settingsTpsMode}}),
          control(G::keyboardLayout, Kind::picker, StringKey::settingsKeyboardLayout,
                  {{std::string_view("QWERTY")}, {std::string_view("Dvorak")}, {std::string_view("Colemak")}}),
          control(G::toneKeys, Kind::picker, StringKey::settingsToneInputScheme,
                  {{StringKey::settingsToneSchemeStandard}, {StringKey::settingsToneSchemeTelex}}),
          control(G::cAffricate, Kind::toggle, StringKey::settingsCAffricate),
          control(G::fHyphen, Kind::toggle, StringKey::settingsFHyphen),
          control(G::candidateWindow, Kind::toggle, StringKey::settingsCandidateWindow),
          control(G::literalRomanCandidate, Kind::toggle, StringKey::settingsLiteralRomanCandidate),
          control(G::outputScript, Kind::picker, StringKey::settingsOutputScript,
                  {{StringKey::settingsOutputScriptHanji}, {StringKey::settingsOutputScriptRoman}}),
          control(G::outputBothScripts, Kind::toggle, StringKey::settingsOutputBothScripts),
          control(G::khinsiannInHanji, Kind::toggle, StringKey::settingsKhinsiannInHanji),
          control(G::syllableSeparator, Kind::picker, StringKey::settingsSyllableSeparator,
                  {{StringKey::desktopTelexGuideHyphen},
                   {StringKey::settingsSyllableSeparatorSpace},
                   {StringKey::settingsSyllableSeparatorNone}}),
          control(G::nasalMarker, Kind::picker, StringKey::settingsNasalMarkerUppercase,
                  {{StringKey::settingsNasalMarkerUppercaseCapital}, {StringKey::settingsNasalMarkerUppercaseSmall}}),
          control(G::autoSpace, Kind::toggle, StringKey::settingsAutoSpace),
          control(G::displayLanguage, Kind::picker, StringKey::settingsDisplayLanguage, std::move(languages)),
      }}};
}

int GeneralPaneModel::selectedOption(int id) const {
  switch (static_cast<G>(id)) {
    case G::inputScript: return optionIndex(kModes, store_.inputMode());
    // The phonetic-symbol keys have one fixed layout; the stored layout is kept for the romanised modes.
    case G::keyboardLayout: return optionIndex(kLayouts, store_.effectiveKeyboardLayout());
    case G::toneKeys: return optionIndex(kToneSchemes, store_.toneInputScheme());
    // True is the first option and false the second, so the position is the reverse of the usual 0
    // for false. pickOption uses the same mapping, and the two must change together.
    case G::outputScript: return store_.boolean(keys::isTranslateSwapped) ? 0 : 1;
    case G::syllableSeparator: return optionIndex(kSeparators, store_.syllableSeparator());
    case G::nasalMarker: return store_.boolean(keys::nasalMarkerUppercaseEnabled) ? 0 : 1;
    case G::displayLanguage: return optionIndex(strings::selectableLanguages, language_.selected());
    default: return -1;
  }
}

void GeneralPaneModel::pickOption(int id, int index) {
  // A negative index means no choice; it is refused before the cast, which would turn -1 into a
  // huge position.
  if (index < 0) return;
  const auto at = static_cast<std::size_t>(index);
  switch (static_cast<G>(id)) {
    case G::inputScript:
      // The core decides the mode and the romanisation to return to; without its answer nothing is stored.
      if (at < kModes.size()) store_.switchInputMode(InputModeSwitch::pick(kModes[at]), switcher_);
      break;
    case G::keyboardLayout:
      // Stores the layout's raw text, not its position, so reordering the picker does not change
      // what a saved value means.
      if (at < kLayouts.size()) store_.setText(keys::keyboardLayout.name, kKeyboardLayouts.rawValue(kLayouts[at]));
      break;
    case G::toneKeys:
      if (at < kToneSchemes.size())
        store_.setText(keys::toneInputScheme.name, kToneInputSchemes.rawValue(kToneSchemes[at]));
      break;
    case G::outputScript:
      if (at < 2) store_.set(keys::isTranslateSwapped, at == 0);
      break;
    case G::syllableSeparator:
      if (at < kSeparators.size())
        store_.setText(keys::syllableSeparator.name, kSyllableSeparators.rawValue(kSeparators[at]));
      break;
    case G::nasalMarker:
      if (at < 2) store_.set(keys::nasalMarkerUppercaseEnabled, at == 0);
      break;
    case G::displayLanguage:
      // Goes through the language store, which also supplies the selection that selectedOption
      // reads back.
      if (at < strings::selectableLanguages.size()) language_.setLanguage(strings::selectableLanguages[at]);
      break;
    default: break;
  }
}

bool GeneralPaneModel::isOn(int id) const {
  const BoolKey* key = switchKey(static_cast<G>(id));
  return key && store_.boolean(*key);
}

void GeneralPaneModel::setOn(int id, bool on) {
  if (const BoolKey* key = switchKey(static_cast<G>(id))) store_.set(*key, on);
}

// Works out availability from the stored mode and display mode on each call, so a change to either
// takes effect at the next redraw. Disabling a control leaves its stored value alone.
bool GeneralPaneModel::isEnabled(int id) const {
  const bool tps = store_.inputMode() == InputMode::tps;
  const bool romanOnly = store_.candidateDisplayMode() == CandidateDisplayMode::romanOnly;
  switch (static_cast<G>(id)) {
    case G::keyboardLayout:
    case G::cAffricate:
    case G::fHyphen: return !tps;
    case G::outputScript:
    case G::khinsiannInHanji: return !romanOnly;
    // Needs both conditions: the switch is greyed out in TPS mode and also when candidates are
    // shown in roman only.
    case G::outputBothScripts: return !romanOnly && !tps;
    default: return true;
  }
}

void GeneralPaneModel::resetToDefaults() { store_.resetGeneralSettings(); }

std::vector<std::string_view> GeneralPaneModel::observedKeys() const {
  // Starts from the keys that the reset covers, then adds two more that affect what the pane
  // shows.
  std::vector<std::string_view> names(kGeneralSettingsResetKeys.begin(), kGeneralSettingsResetKeys.end());
  names.push_back(keys::candidateDisplayMode.name);  // for the enabling rules
  names.push_back(keys::displayLanguage.name);
  return names;
}

// With no pending update the row shows the installed version and a check button. Otherwise it
// shows the pending version, and the kind of offer decides the control and whether a failure note
// appears.
UpdateRow UpdateRow::choose(const std::optional<updates::UpdateManifest>& pending,
                            const std::function<updates::Offer(const updates::UpdateManifest&)>& offerFor,
                            const std::string& installedVersion, const strings::StringResolver& resolver) {
  using Offer = updates::Offer::Kind;
  UpdateRow row;
  if (!pending) {
    const strings::FormatArgument version[] = {std::string_view(installedVersion)};
    row.label = resolver.format(StringKey::desktopUpdateCurrentVersionLabel, version);
    row.control = Control::checkNow;
    return row;
  }
  const strings::FormatArgument version[] = {std::string_view(pending->version)};
  row.label = resolver.format(StringKey::desktopUpdatePendingVersionLabel, version);
  // Without a callback to judge the update, the row falls back to the link to the download page.
  const Offer offer = offerFor ? offerFor(*pending).kind : Offer::downloadPage;
  // The note is independent of the control. A failed download offers a retry, a rejected package
  // the download link, and an installer that would not open the install button again.
  row.installFailedNote = offer == Offer::installerOpenFailed || offer == Offer::downloadFailed ||
                          offer == Offer::packageRejected;
  switch (offer) {
    case Offer::downloadPage:
    case Offer::packageRejected:
      row.control = Control::downloadLink;
      // Only these two cases fill in the address, since the other controls do not lead to the
      // download page.
      row.downloadPageURL = pending->downloadPageURL;
      break;
    case Offer::startDownload: row.control = Control::downloadAndInstall; break;
    case Offer::downloading: row.control = Control::progress; break;
    case Offer::downloadFailed: row.control = Control::retry; break;
    case Offer::install:
    case Offer::installerOpenFailed: row.control = Control::install; break;
  }
  return row;
}

}  // namespace palvo::shell::settings
