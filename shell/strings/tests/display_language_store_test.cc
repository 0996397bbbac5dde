#include "shell/strings/display_language_store.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell::strings {
namespace {

using platform::testing::ManualClock;
using platform::testing::ManualLoop;
using platform::testing::MemoryPreferenceStore;

struct LanguageFixture : ::testing::Test {
  ManualClock clock;
  ManualLoop loop{clock};
  MemoryPreferenceStore preferences{loop};
  std::string device_subtag = "zh";
  int changes = 0;

  std::unique_ptr<DisplayLanguageStore> make_store() {
    auto store = std::make_unique<DisplayLanguageStore>(settings::SettingsStore(preferences),
                                                        [this] { return device_subtag; });
    store->set_language_did_change([this] { ++changes; });
    return store;
  }
};

TEST_F(LanguageFixture, AbsentPreferenceFollowsTheDevice) {
  struct Case {
    std::string subtag;
    DisplayLanguage shown;
  };
  const Case cases[] = {{"ja", DisplayLanguage::japanese}, {"en", DisplayLanguage::english},
                        {"zh", DisplayLanguage::hanji},    {"", DisplayLanguage::hanji}};
  for (const Case& c : cases) {
    device_subtag = c.subtag;
    const auto store = make_store();
    EXPECT_EQ(store->selected(), DisplayLanguage::system) << c.subtag;
    EXPECT_EQ(store->resolver().language, c.shown) << c.subtag;
  }
}

TEST_F(LanguageFixture, StoredChoiceWinsAndAnUnknownOneReadsAsHanji) {
  preferences.set("displayLanguage", "poj");
  EXPECT_EQ(make_store()->resolver().language, DisplayLanguage::poj);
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
  store->set_language(DisplayLanguage::japanese);
  loop.run_until_idle();
  EXPECT_EQ(store->selected(), DisplayLanguage::japanese);
  EXPECT_EQ(preferences.object("displayLanguage")->text()[0], "ja");
  EXPECT_EQ(changes, 0);
}

TEST_F(LanguageFixture, SetLanguageAppliesAtOnceAndTheObserverChangesNothingMore) {
  const auto store = make_store();
  store->set_language(DisplayLanguage::english);
  EXPECT_EQ(store->resolver().language, DisplayLanguage::english);
  EXPECT_EQ(changes, 1);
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
  for (const auto& [language, label] : labels) EXPECT_EQ(store->selection_label(language), label);
  store->set_language(DisplayLanguage::poj);
  EXPECT_EQ(store->selection_label(DisplayLanguage::system), "Chū-tōng");
  EXPECT_EQ(store->selection_label(DisplayLanguage::english), "English");
}

TEST(SystemLanguageSubtag, FromTheEnvironment) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::string subtag;
  };
  const Case cases[] = {
      {{{"LANG", "ja_JP.UTF-8"}}, "ja"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_TW.UTF-8"}}, "zh"},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}}, "ja"},
      {{{"LANG", "zh_TW.UTF-8"}, {"LANGUAGE", "en_GB:zh_TW"}}, "en"},
      {{{"LANG", "zh_TW.UTF-8"}, {"LANGUAGE", ":ja"}}, "ja"},
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "ja"}}, ""},  // the C locale ignores LANGUAGE
      {{{"LANG", "POSIX"}}, ""},
      {{{"LANG", "nan@latin"}}, "nan"},
      {{{"LANG", "EN-us"}}, "en"},
      {{{"LANG", "zh_TW"}, {"LANGUAGE", "9x"}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    const auto getenv = [&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(DisplayLanguageStore::language_subtag_from_environment(getenv), c.subtag)
        << (c.environment.contains("LANG") ? c.environment.at("LANG") : "");
  }
}

}  // namespace
}  // namespace palvo::shell::strings
