// The general, appearance and dictionary-source panes as models: what each control shows on a given store,
// what a change writes, the enabling rules and the resets.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/settings/window/appearance_pane.h"
#include "shell/settings/window/dictionary_sources_pane.h"
#include "shell/settings/window/general_pane.h"
#include "window_fixture.h"

namespace palvo::shell::settings {
namespace {

using strings::DisplayLanguage;
using strings::StringKey;

// The text a picker shows, in English.
std::string shown(const FormPaneModel& pane, int id, const strings::StringResolver& english) {
  // Walks the sections until the id matches, then asks the pane which option is selected. The two
  // bracketed texts keep a control without a valid selection apart from an id that no section
  // holds, so a failed comparison tells which of them happened.
  for (const auto& section : pane.sections()) {
    for (const auto& control : section.controls) {
      if (control.id != id) continue;
      const int index = pane.selectedOption(id);
      // The range check comes before the cast to size_t, where a negative index would turn into a
      // huge one.
      if (index < 0 || index >= static_cast<int>(control.options.size())) return "<none>";
      return std::string(control.options[static_cast<std::size_t>(index)].resolve(english));
    }
  }
  return "<no control>";
}

// The fixture base supplies the store, the preferences behind it and the language. Members are
// built in declaration order, so answer and asked exist before the pane whose callback uses them.
struct GeneralTest : ::testing::Test, testing::WindowFixture {
  // Choosing English also stores displayLanguage, so each test here starts with that one key
  // present. Counts of stored keys must include it.
  GeneralTest() { language.setLanguage(DisplayLanguage::english); }
  int id(GeneralControl control) { return static_cast<int>(control); }
  // The reply the callback gives to an input mode change. Tests replace or empty it between picks,
  // and an empty one plays a core that gives no answer.
  std::optional<InputModeSwitchAnswer> answer{InputModeSwitchAnswer{InputMode::poj, InputMode::poj}};
  // Gets one entry per call, so its size shows whether the pane asked at all, even when nothing
  // was stored afterwards.
  std::vector<std::optional<std::string>> asked;
  // The callback reads answer when it is called, not when the pane is built, so a change to answer
  // affects the next pick.
  GeneralPaneModel pane{store, language,
                        [this](InputModeSwitch, std::optional<std::string> mode, std::optional<std::string>) {
                          asked.push_back(mode);
                          return answer;
                        }};
  strings::StringResolver english{DisplayLanguage::english};
};

TEST_F(GeneralTest, AnEmptyStoreShowsTheDefaults) {
  using C = GeneralControl;
  // The seven pickers here and the seven switches below together make up the fourteen controls
  // counted at the end.
  const std::pair<C, std::string> pickers[] = {
      {C::inputScript, "Tâi-lô"},          {C::keyboardLayout, "QWERTY"},     {C::toneKeys, "Numeric Tones"},
      {C::outputScript, "Hanji"},          {C::syllableSeparator, "Hyphen"},  {C::nasalMarker, "ᴺ (SIÂᴺ)"},
      {C::displayLanguage, "English"},
  };
  for (const auto& [control, text] : pickers) EXPECT_EQ(shown(pane, id(control), english), text) << id(control);
  const std::pair<C, bool> switches[] = {
      {C::cAffricate, false},     {C::fHyphen, false},          {C::candidateWindow, true},
      {C::literalRomanCandidate, false}, {C::outputBothScripts, false}, {C::khinsiannInHanji, false},
      {C::autoSpace, false},
  };
  for (const auto& [control, on] : switches) EXPECT_EQ(pane.isOn(id(control)), on) << id(control);
  // Fourteen controls in one section, in display order.
  ASSERT_EQ(pane.sections().size(), 1u);
  // An ASSERT, because front() and back() below need a section that is not empty.
  ASSERT_EQ(pane.sections()[0].controls.size(), 14u);
  EXPECT_EQ(pane.sections()[0].controls.front().label, StringKey::settingsInputScript);
  EXPECT_EQ(pane.sections()[0].controls.back().label, StringKey::settingsDisplayLanguage);
  // Nothing was written by reading.
  const auto stored = preferences.contents();
  // A pane that wrote its defaults while being read would leave more than this one key.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(stored.contains("displayLanguage"));  // set by the fixture
}

TEST_F(GeneralTest, EnablingRulesGreyOutButKeepStoredValues) {
  using C = GeneralControl;
  // In this mode the layout picker shows QWERTY although dvorak is stored. Going back to "tl"
  // below shows Dvorak again, which proves that the stored value was hidden and not overwritten.
  preferences.set("inputMode", "tps");
  preferences.set("keyboardLayout", "dvorak");
  preferences.set("cAffricateEnabled", true);
  EXPECT_EQ(shown(pane, id(C::keyboardLayout), english), "QWERTY");
  for (C off : {C::keyboardLayout, C::cAffricate, C::fHyphen, C::outputBothScripts}) EXPECT_FALSE(pane.isEnabled(id(off)));
  for (C on : {C::inputScript, C::toneKeys, C::outputScript, C::khinsiannInHanji}) EXPECT_TRUE(pane.isEnabled(id(on)));
  // A greyed-out switch still reports its stored value, unlike the layout picker above, which
  // shows a fixed choice while it is disabled.
  EXPECT_TRUE(pane.isOn(id(C::cAffricate)));
  preferences.set("inputMode", "tl");
  EXPECT_EQ(shown(pane, id(C::keyboardLayout), english), "Dvorak");
  EXPECT_TRUE(pane.isEnabled(id(C::keyboardLayout)));

  // The display mode disables these three controls, while the input mode is "tl" and no longer
  // disables anything itself. The false stored next is the value that option 1 of the output
  // script picker writes.
  preferences.set("candidateDisplayMode", "romanOnly");
  preferences.set("isTranslateSwapped", false);
  for (C off : {C::outputScript, C::outputBothScripts, C::khinsiannInHanji}) EXPECT_FALSE(pane.isEnabled(id(off)));
  EXPECT_EQ(shown(pane, id(C::outputScript), english), "Romanization");

  // A text that names no mode reads as Tâi-lô and stays stored.
  preferences.set("inputMode", "hangul");
  EXPECT_EQ(shown(pane, id(C::inputScript), english), "Tâi-lô");
  // Reading falls back without repairing the store, so the unknown text is still there afterwards.
  EXPECT_EQ(text("inputMode"), "hangul");
}

TEST_F(GeneralTest, ChangesWriteTheirKeysAndTheInputModeGoesThroughTheCore) {
  using C = GeneralControl;
  // One pick writes two keys, taken from the two halves of the answer, which are both poj here.
  pane.pickOption(id(C::inputScript), 1);
  EXPECT_EQ(text("inputMode"), "poj");
  EXPECT_EQ(text("lastRomanizationMode"), "poj");
  answer.reset();
  pane.pickOption(id(C::inputScript), 2);
  // The second entry proves that the callback was reached, so the unchanged mode below comes from
  // the missing answer and not from an ignored pick.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(text("inputMode"), "poj");  // no answer: nothing stored

  // Picks go by position in the option list: layout 2 stores "colemak", tone keys 1 stores "telex"
  // and separator 2 stores "none". The output script and the nasal marker are pickers too, but
  // they store booleans, and option 1 means false for both.
  pane.pickOption(id(C::keyboardLayout), 2);
  pane.pickOption(id(C::toneKeys), 1);
  pane.pickOption(id(C::syllableSeparator), 2);
  pane.pickOption(id(C::outputScript), 1);
  pane.pickOption(id(C::nasalMarker), 1);
  pane.setOn(id(C::autoSpace), true);
  pane.setOn(id(C::candidateWindow), false);
  EXPECT_EQ(text("keyboardLayout"), "colemak");
  EXPECT_EQ(text("toneInputScheme"), "telex");
  EXPECT_EQ(text("syllableSeparator"), "none");
  EXPECT_EQ(boolean("isTranslateSwapped"), false);
  EXPECT_EQ(boolean("nasalMarkerUppercaseEnabled"), false);
  EXPECT_EQ(boolean("autoSpaceEnabled"), true);
  EXPECT_EQ(boolean("candidateWindowEnabled"), false);

  pane.pickOption(id(C::displayLanguage), 3);  // 日本語
  // The pick must do two things: store the language code and switch the live language object,
  // which is checked next.
  EXPECT_EQ(text("displayLanguage"), "ja");
  EXPECT_EQ(language.selected(), DisplayLanguage::japanese);
}

TEST_F(GeneralTest, ResetRemovesExactlyTheSixteenKeys) {
  // The placeholder is a text even for keys that normally hold a boolean, so the reset has to
  // remove keys by name, whatever value they hold.
  for (const auto name : kGeneralSettingsResetKeys) preferences.set(name, "x");
  preferences.set("displayLanguage", "ja");
  preferences.set("candidateDisplayMode", "combined");
  pane.resetToDefaults();
  const auto left = preferences.contents();
  // With the two survivors named below, a count of two leaves no room for a reset key that stayed
  // behind.
  EXPECT_EQ(left.size(), 2u);
  EXPECT_TRUE(left.contains("displayLanguage"));
  EXPECT_TRUE(left.contains("candidateDisplayMode"));
}

TEST(UpdateRow, TheControlFollowsTheOffer) {
  const strings::StringResolver english{DisplayLanguage::english};
  using Offer = updates::Offer::Kind;
  using Control = UpdateRow::Control;
  // No manifest means no newer version to offer. The row then names the running version, and the
  // offer callback can be left empty.
  const UpdateRow current = UpdateRow::choose(std::nullopt, {}, "1.4.2", english);
  EXPECT_EQ(current.label, "Current version 1.4.2");
  EXPECT_EQ(current.control, Control::checkNow);

  const updates::UpdateManifest manifest{"1.5", "https://palvokeyboard.tw/download", std::nullopt};
  // Ties each kind of offer to the control the row must show and to whether the row must carry the
  // failure note.
  struct Case {
    Offer offer;
    Control control;
    bool failed;
  };
  // Failures differ in where they lead: a rejected package falls back to the download page, a
  // failed download offers a retry, and an installer that did not open keeps the install button.
  // These three set the note and the other four do not.
  constexpr Case kCases[] = {
      {Offer::downloadPage, Control::downloadLink, false},  {Offer::packageRejected, Control::downloadLink, true},
      {Offer::startDownload, Control::downloadAndInstall, false}, {Offer::downloading, Control::progress, false},
      {Offer::downloadFailed, Control::retry, true},        {Offer::install, Control::install, false},
      {Offer::installerOpenFailed, Control::install, true},
  };
  for (const auto& c : kCases) {
    // The callback returns a fixed kind whatever the manifest says, so only the kind varies from
    // one case to the next.
    const UpdateRow row = UpdateRow::choose(
        manifest, [&](const updates::UpdateManifest&) { return updates::Offer{c.offer, {}}; }, "1.4.2", english);
    // The label takes its version from the manifest, not from the running 1.4.2, and stays the
    // same for each kind of offer.
    EXPECT_EQ(row.label, "Version 1.5 is available");
    EXPECT_EQ(row.control, c.control) << static_cast<int>(c.offer);
    EXPECT_EQ(row.installFailedNote, c.failed) << static_cast<int>(c.offer);
    // The page address is present exactly when the control is a link, so code that reads it must
    // check the control or the optional first.
    EXPECT_EQ(row.downloadPageURL.has_value(), c.control == Control::downloadLink);
  }
}

// No language is chosen here, so the preferences start without displayLanguage and the reset test
// can count its own keys alone.
struct AppearanceTest : ::testing::Test, testing::WindowFixture {
  AppearancePaneModel pane{store};
  strings::StringResolver english{DisplayLanguage::english};
  std::string at(AppearanceControl control) { return shown(pane, static_cast<int>(control), english); }
};

TEST_F(AppearanceTest, StoredTextsReadAsTheirChoicesAndUnknownOnesAsTheDefault) {
  using C = AppearanceControl;
  // These four readings of the empty store fix the defaults that the unknown texts below must fall
  // back to.
  EXPECT_EQ(at(C::appearance), "Automatic");
  EXPECT_EQ(at(C::layout), "Vertical");
  EXPECT_EQ(at(C::size), "Standard");
  EXPECT_EQ(at(C::displayMode), "Hanji–Romanization Pairing");
  struct Case {
    const char* key;
    const char* stored;
    C control;
    const char* shows;
  };
  const Case cases[] = {
      {"candidateAppearanceMode", "dark", C::appearance, "Dark"},
      {"candidateAppearanceMode", "Dark", C::appearance, "Automatic"},
      {"candidateLayout", "verticalExpandable", C::layout, "Vertical Expandable"},
      {"candidateLayout", "grid", C::layout, "Vertical"},
      {"candidateTextSize", "23", C::size, "Extra Large"},
      {"candidateTextSize", "medium", C::size, "Large"},  // an older size name
      {"candidateDisplayMode", "romanOnly", C::displayMode, "Romanization Only"},
  };
  // The cases share one store and run in order. "Dark" follows "dark" and must read as Automatic,
  // which shows that matching is case-sensitive and that an unknown text does not keep the
  // previous choice.
  for (const auto& c : cases) {
    preferences.set(c.key, c.stored);
    EXPECT_EQ(at(c.control), c.shows) << c.key << "=" << c.stored;
  }
}

TEST_F(AppearanceTest, PickingWritesRawValuesAndResetKeepsTheFontKeys) {
  using C = AppearanceControl;
  // The first layout option stores "expandable" while the default is Vertical, so option 0 is not
  // necessarily the default. The size is stored as a number in text form.
  pane.pickOption(static_cast<int>(C::appearance), 1);
  pane.pickOption(static_cast<int>(C::layout), 0);
  pane.pickOption(static_cast<int>(C::size), 0);
  pane.pickOption(static_cast<int>(C::displayMode), 1);
  EXPECT_EQ(text("candidateAppearanceMode"), "dark");
  EXPECT_EQ(text("candidateLayout"), "expandable");
  EXPECT_EQ(text("candidateTextSize"), "13");
  EXPECT_EQ(text("candidateDisplayMode"), "combined");

  for (const auto name : kAppearanceSettingsResetKeys) preferences.set(name, "x");
  preferences.set("fontType", "iansui");
  preferences.set("inputMode", "poj");
  pane.resetToDefaults();
  const auto left = preferences.contents();
  // The count is what proves the removal: a leftover "x" would also read as Automatic in the last
  // check.
  EXPECT_EQ(left.size(), 2u);
  EXPECT_TRUE(left.contains("fontType"));
  EXPECT_EQ(at(C::appearance), "Automatic");
}

struct DictionaryTest : ::testing::Test, testing::WindowFixture {
  DictionarySourcesPaneModel pane{store};
  int idOf(std::string_view key) {
    // Ids run from 0 to 24 without gaps and index the key table directly. A name that is not in
    // the table gives -1, which is no valid id.
    for (int id = 0; id < 25; ++id)
      if (DictionarySourcesPaneModel::key(id).name == key) return id;
    return -1;
  }
};

TEST_F(DictionaryTest, SectionsHoldEverySwitchOnceWithTheSubCollectionsSetIn) {
  std::vector<int> seen;
  ASSERT_EQ(pane.sections().size(), 3u);
  for (const auto& section : pane.sections())
    for (const auto& control : section.controls) seen.push_back(control.id);
  std::vector<int> sorted = seen;
  std::ranges::sort(sorted);
  // After sorting, position i must hold id i. A missing or repeated id shifts the later values and
  // breaks the match.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i);
  const auto& moe = pane.sections()[0].controls;
  // Guards the fixed positions read below: 0 is the outer switch, 1 to 12 are its indented
  // sub-collections, and 13 is back at the outer level.
  ASSERT_EQ(moe.size(), 16u);
  EXPECT_EQ(moe[0].label, StringKey::commonMoeDict);
  EXPECT_FALSE(moe[0].indented);
  EXPECT_EQ(moe[1].label, StringKey::dictionaryKautianAltReading);
  for (std::size_t i = 1; i <= 12; ++i) EXPECT_TRUE(moe[i].indented) << i;
  EXPECT_EQ(moe[12].label, StringKey::dictionaryKautianNameAppendix);
  EXPECT_FALSE(moe[13].indented);
}

TEST_F(DictionaryTest, DefaultsSwitchesAndTheMoeRule) {
  // The defaults are the store's keys' (which a test holds equal to the core's).
  for (int id = 0; id < 25; ++id) EXPECT_EQ(pane.isOn(id), DictionarySourcesPaneModel::key(id).defaultValue) << id;
  const int moe = idOf("moeDictEnabled");
  const int lukang = idOf("kautianAccentLukangEnabled");
  // The sub-collection has to be switched off while its parent is still on, because a disabled
  // switch ignores setOn.
  pane.setOn(lukang, false);
  pane.setOn(moe, false);
  EXPECT_FALSE(pane.isEnabled(lukang));
  // The rule reaches only the sub-collections. This source does not depend on the parent.
  EXPECT_TRUE(pane.isEnabled(idOf("khiin")));
  pane.setOn(lukang, true);  // greyed out: no change
  EXPECT_EQ(boolean("kautianAccentLukangEnabled"), false);
  pane.setOn(moe, true);
  EXPECT_TRUE(pane.isEnabled(lukang));
  // Switching the parent back on restores the earlier choice, which is off. The attempt made while
  // greyed out was not remembered.
  EXPECT_FALSE(pane.isOn(lukang));

  // A switch set to its default stays stored; the reset removes all twenty-five and nothing else.
  pane.setOn(idOf("khiin"), false);
  EXPECT_EQ(boolean("khiin"), false);
  preferences.set("inputMode", "poj");
  pane.resetToDefaults();
  // The one key left is inputMode, which belongs to another pane.
  EXPECT_EQ(preferences.contents().size(), 1u);
}

}  // namespace
}  // namespace palvo::shell::settings
