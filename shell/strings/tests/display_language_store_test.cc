/*
 * Checks how the display language is worked out from a stored preference and the device's
 * language, and when a change is reported. The fixture's store reads preferences in memory and a
 * device subtag that the test can alter, and counts its callbacks in a shared counter. Changes to
 * preferences reach the store through a loop run by hand, so a test can look at the state both
 * before and after delivery. A change of the device language is seen only after refresh is called.
 */
#include "shell/strings/display_language_store.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/platform/testing/recording_platform.h"

namespace palvo::shell::strings {
namespace {

using platform::testing::ManualClock;
using platform::testing::ManualLoop;
using platform::testing::MemoryPreferenceStore;

// The order of the members matters: the loop is built from the clock and the preferences from the
// loop, and they are destroyed in reverse.
struct LanguageFixture : ::testing::Test {
  ManualClock clock;
  ManualLoop loop{clock};
  MemoryPreferenceStore preferences{loop};
  std::string device_subtag = "zh";
  int changes = 0;

  std::unique_ptr<DisplayLanguageStore> make_store() {
    // Both lambdas hold the fixture's address, so the store must not outlive the fixture. The
    // subtag is read again at each call, which lets a test change it later.
    auto store = std::make_unique<DisplayLanguageStore>(settings::SettingsStore(preferences),
                                                        [this] { return device_subtag; });
    // Set after construction, so the language the store settles on at the start does not count as
    // a change.
    store->setLanguageDidChange([this] { ++changes; });
    return store;
  }
};

TEST_F(LanguageFixture, AbsentPreferenceFollowsTheDevice) {
  struct Case {
    std::string subtag;
    DisplayLanguage shown;
  };
  // Only the first two subtags lead to their own language. Chinese and an empty subtag, meaning no
  // known device language, both end at hanji.
  const Case cases[] = {{"ja", DisplayLanguage::japanese}, {"en", DisplayLanguage::english},
                        {"zh", DisplayLanguage::hanji},    {"", DisplayLanguage::hanji}};
  for (const Case& c : cases) {
    // This must come before make_store, as a living store does not notice a new subtag by itself.
    device_subtag = c.subtag;
    const auto store = make_store();
    EXPECT_EQ(store->selected(), DisplayLanguage::system) << c.subtag;
    EXPECT_EQ(store->resolver().language, c.shown) << c.subtag;
  }
}

TEST_F(LanguageFixture, StoredChoiceWinsAndAnUnknownOneReadsAsHanji) {
  preferences.set("displayLanguage", "poj");
  EXPECT_EQ(make_store()->resolver().language, DisplayLanguage::poj);
  // An unknown text is not treated like a missing one: it selects hanji outright, so the device
  // language no longer plays a part.
  preferences.set("displayLanguage", "fr");
  const auto store = make_store();
  EXPECT_EQ(store->selected(), DisplayLanguage::hanji);
  EXPECT_EQ(store->resolver().language, DisplayLanguage::hanji);
  preferences.set("displayLanguage", true);  // not a text: as if absent
  EXPECT_EQ(make_store()->selected(), DisplayLanguage::system);
}

TEST_F(LanguageFixture, PickingTheLanguageTheSystemAlreadyShowsRunsNoCallback) {
  device_subtag = "ja";
  const auto store = make_store();
  // The selection moves from system to japanese and is stored, but the language shown was Japanese
  // already. The callback follows the shown language, not the selection.
  store->setLanguage(DisplayLanguage::japanese);
  loop.run_until_idle();
  EXPECT_EQ(store->selected(), DisplayLanguage::japanese);
  EXPECT_EQ(preferences.object("displayLanguage")->text()[0], "ja");
  EXPECT_EQ(changes, 0);
}

TEST_F(LanguageFixture, SetLanguageAppliesAtOnceAndTheObserverChangesNothingMore) {
  const auto store = make_store();
  store->setLanguage(DisplayLanguage::english);
  EXPECT_EQ(store->resolver().language, DisplayLanguage::english);
  EXPECT_EQ(changes, 1);
  // Storing the choice also notifies the store through the loop. By then the language is already
  // English, so the count must stay at 1 and not reach 2.
  loop.run_until_idle();
  EXPECT_EQ(changes, 1);
}

TEST_F(LanguageFixture, AChangeMadeElsewhereArrivesAfterTheSetNotInsideIt) {
  const auto store = make_store();
  preferences.set("displayLanguage", "tailo");
  EXPECT_EQ(store->resolver().language, DisplayLanguage::hanji);  // not yet
  EXPECT_EQ(changes, 0);
  loop.run_until_idle();
  EXPECT_EQ(store->selected(), DisplayLanguage::tailo);
  EXPECT_EQ(store->resolver().language, DisplayLanguage::tailo);
  EXPECT_EQ(changes, 1);
  // With the preference gone the selection is system again, and the device's "zh" turns the shown
  // language from tailo back to hanji, which is the second change.
  preferences.remove("displayLanguage");
  loop.run_until_idle();
  EXPECT_EQ(store->selected(), DisplayLanguage::system);
  EXPECT_EQ(store->resolver().language, DisplayLanguage::hanji);
  EXPECT_EQ(changes, 2);
}

TEST_F(LanguageFixture, RefreshPicksUpANewDeviceLanguage) {
  const auto store = make_store();
  device_subtag = "en";
  EXPECT_EQ(store->resolver().language, DisplayLanguage::hanji);  // nothing watches the device itself
  store->refresh();
  EXPECT_EQ(store->resolver().language, DisplayLanguage::english);
  EXPECT_EQ(changes, 1);
}

TEST_F(LanguageFixture, AStoreGoneBeforeTheLoopRunsIsNotCalled) {
  auto store = make_store();
  preferences.set("displayLanguage", "en");
  // The notification is already waiting in the loop when the store is destroyed, so ending the
  // observation must also cover deliveries that are queued.
  store.reset();
  loop.run_until_idle();  // under the sanitizers a handler reaching the dead store would fail here
  EXPECT_EQ(changes, 0);
}

TEST_F(LanguageFixture, SelectionLabels) {
  device_subtag = "en";
  const auto store = make_store();
  const std::map<DisplayLanguage, std::string_view> labels = {
      {DisplayLanguage::system, "Automatic"}, {DisplayLanguage::hanji, "漢字"},
      {DisplayLanguage::english, "English"},  {DisplayLanguage::japanese, "日本語"},
      {DisplayLanguage::tailo, "Tâi-lô"},     {DisplayLanguage::poj, "Pe̍h-ōe-jī"}};
  for (const auto& [language, label] : labels) EXPECT_EQ(store->selectionLabel(language), label);
  // Only the label of the system choice is translated into the language shown, so it turns from
  // "Automatic" into its POJ text. The others are each language's name for itself and stay the
  // same.
  store->setLanguage(DisplayLanguage::poj);
  EXPECT_EQ(store->selectionLabel(DisplayLanguage::system), "Chū-tōng");
  EXPECT_EQ(store->selectionLabel(DisplayLanguage::english), "English");
}

TEST_F(LanguageFixture, TheSystemLanguageComesFromTheDesktopsPreferredLanguages) {
  // Declared before the store so that it outlives it: the provider made from it reads the list
  // again at every refresh.
  platform::testing::ScriptedDesktopServices desktop;
  desktop.languages = {"ja-JP", "en-US"};
  DisplayLanguageStore store(settings::SettingsStore(preferences), DisplayLanguageStore::systemLanguageSubtag(desktop));
  EXPECT_EQ(store.resolver().language, DisplayLanguage::japanese);
  desktop.languages = {"en-US"};
  store.refresh();
  EXPECT_EQ(store.resolver().language, DisplayLanguage::english);
  desktop.languages = {};
  store.refresh();
  EXPECT_EQ(store.resolver().language, DisplayLanguage::hanji);
}

TEST(SystemLanguageSubtag, TheLanguageCodeOfTheFirstPreferredLanguage) {
  struct Case {
    std::vector<std::string> preferred;
    std::string subtag;
  };
  // Only the first entry counts, even when a later one would name a language with a table. It is
  // cut at the first hyphen or underscore and lowercased, so "EN-us" gives "en". A wildcard, an
  // empty entry and an empty list all give an empty subtag.
  const Case cases[] = {
      {{"ja-JP", "en-US"}, "ja"},
      {{"en-GB"}, "en"},
      {{"zh-Hant-TW", "ja"}, "zh"},
      {{"nan-Latn-TW"}, "nan"},
      {{"EN-us"}, "en"},
      {{"ja_JP.UTF-8"}, "ja"},
      {{"*"}, ""},
      {{""}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // The front of an empty vector must not be read, and one of the cases is an empty list.
    EXPECT_EQ(DisplayLanguageStore::languageSubtag(c.preferred), c.subtag)
        << (c.preferred.empty() ? "(none)" : c.preferred.front());
  }
}

}  // namespace
}  // namespace palvo::shell::strings
