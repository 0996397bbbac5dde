/*
 * Checks how the runtime is set up: launch gathers bundle, environment and language values into a
 * Configuration, configure sends it to the core and keeps the setting descriptors of the reply,
 * and settingsSnapshot uses such descriptors to pick entries from the preference store. A
 * successful configure becomes the process-wide runtime, so the fixture resets it after each test.
 * Fake transports stand in for the core except in the one test that configures the real one.
 */
#include "shell/app/desktop_core_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "shell/app/tests/fake_core.h"
#include "shell/platform/local_files.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell {
namespace {

using desktop_shell::DesktopRequest;
using desktop_shell::DesktopResponse;
using desktop_shell::SettingDescriptor;
using platform::PreferenceValue;
using Core = testing::FakeCore<DesktopRequest, DesktopResponse>;

// Takes the kind as a plain int, so that a number outside the enumeration, such as 7, can be
// tried.
SettingDescriptor descriptor(const std::string& name, int kind) {
  SettingDescriptor d;
  d.set_name(name);
  d.set_kind(static_cast<desktop_shell::SettingKind>(kind));
  return d;
}

// Flattens the entries to name and "kind:value" pairs in snapshot order, so one comparison checks
// order, kind and value. A value that is not a boolean is shown through its text.
std::vector<std::pair<std::string, std::string>> entries(const desktop_shell::SettingsSnapshot& snapshot) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& e : snapshot.entries()) {
    out.emplace_back(e.name(), e.value().has_boolean() ? (e.value().boolean() ? "bool:true" : "bool:false")
                                                       : "text:" + e.value().text());
  }
  return out;
}

// The member order matters: the loop is built from the clock and the store from the loop, so each
// comes after what it uses and is destroyed before it.
struct RuntimeFixture : ::testing::Test {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore store{loop};
  // A configured runtime refers to this fixture's store, so it is dropped here, before the members
  // are destroyed.
  void TearDown() override { DesktopCoreRuntime::reset_configured_for_testing(); }
};

TEST(DictionaryStamp, ReadsTheBuildNumber) {
  struct Case {
    std::optional<PreferenceValue> stored;
    std::uint32_t stamp;
  };
  // The whole text must be decimal digits after at most one sign, and the value must fit in 32
  // unsigned bits; everything else gives the fallback 1. So 4294967296, which is 2^32, gives 1 and
  // not the 0 of a wrapped value, while -0 is in range and gives 0.
  const Case cases[] = {
      {PreferenceValue("245"), 245},
      {PreferenceValue("1.2.0"), 1},
      {PreferenceValue("4294967295"), 4294967295u},
      {PreferenceValue("4294967296"), 1},
      {PreferenceValue("99999999999999999999999"), 1},
      {PreferenceValue("+7"), 7},
      {PreferenceValue("-0"), 0},
      {PreferenceValue("-000"), 0},
      {PreferenceValue("-1"), 1},
      {PreferenceValue("0"), 0},
      {PreferenceValue("007"), 7},
      {PreferenceValue("+"), 1},
      {PreferenceValue(" 7"), 1},
      {PreferenceValue("7 "), 1},
      {PreferenceValue(""), 1},
      {PreferenceValue(245), 1},  // a number stored instead of a text
      {std::nullopt, 1},
  };
  for (const auto& c : cases) {
    InfoDictionary info{{"shortVersion", "3.9.0"}};
    // With nothing stored the key itself is missing, a different road to the fallback than a value
    // that cannot be used.
    if (c.stored) info.emplace("buildNumber", *c.stored);
    EXPECT_EQ(DesktopCoreRuntime::Configuration::dictionaryStampFrom(info), c.stamp)
        << (c.stored && c.stored->text() ? *c.stored->text() : "(not a text)");
  }
  EXPECT_EQ(DesktopCoreRuntime::Configuration::dictionaryStampFrom(std::nullopt), 1u);
  EXPECT_EQ(DesktopCoreRuntime::Configuration::dictionaryStampFrom(InfoDictionary{}), 1u);
}

TEST_F(RuntimeFixture, SnapshotFollowsDescriptorsAndLeavesOutWhatIsNotThereOrOfTheWrongKind) {
  store.set("syllableSeparator", "space");
  store.set("candidateDisplayMode", 42);       // a number for a text key: its decimal text
  store.set("outputBothScripts", "true");      // a text for a boolean key: left out
  store.set("fHyphenEnabled", false);
  store.set("inputMode", true);                // a boolean for a text key: left out
  store.set("cAffricateEnabled", 1);           // a number is not a boolean
  store.set("unspecifiedKind", "x");
  store.set("unknownKind", "x");
  store.set("autoSpaceEnabled", true);
  store.set("ratio", 0.5);
  // Kind 1 asks for a boolean and kind 2 for a text; 0 and 7 ask for neither, so their keys stay
  // out although a value is stored. The order differs from that of the set calls above, and the
  // snapshot has to follow this one.
  const std::vector<SettingDescriptor> descriptors{
      descriptor("autoSpaceEnabled", 1),  descriptor("syllableSeparator", 2), descriptor("outputBothScripts", 1),
      descriptor("inputMode", 2),         descriptor("unspecifiedKind", 0),    descriptor("fHyphenEnabled", 1),
      descriptor("candidateDisplayMode", 2), descriptor("cAffricateEnabled", 1), descriptor("unknownKind", 7),
      descriptor("notStored", 1),         descriptor("ratio", 2),
  };
  const std::vector<std::pair<std::string, std::string>> expected{
      {"autoSpaceEnabled", "bool:true"}, {"syllableSeparator", "text:space"}, {"fHyphenEnabled", "bool:false"},
      {"candidateDisplayMode", "text:42"}, {"ratio", "text:0.5"}};
  EXPECT_EQ(entries(DesktopCoreRuntime::settingsSnapshot(descriptors, store)), expected);
  EXPECT_TRUE(entries(DesktopCoreRuntime::settingsSnapshot({}, store)).empty());
}

TEST_F(RuntimeFixture, ConfigureKeepsTheDescriptorsOfTheReply) {
  Core core([](const DesktopRequest&) {
    DesktopResponse r;
    auto* d = r.mutable_configure()->add_settings();
    d->set_name("inputMode");
    d->set_kind(desktop_shell::SETTING_KIND_TEXT);
    d->mutable_default_value()->set_text("tl");
    r.mutable_configure()->add_settings()->set_name("autoSpaceEnabled");
    return r;
  });
  DesktopCoreRuntime::Configuration configuration;
  configuration.dictionariesDirectory = "/opt/palvo/share/palvo/dictionary";
  configuration.dictionaryStamp = 245;
  configuration.systemLocale = "nan-TW";
  auto runtime = DesktopCoreRuntime::configure(configuration, store, core.transport());
  ASSERT_TRUE(runtime);
  EXPECT_EQ(DesktopCoreRuntime::configured(), runtime);
  ASSERT_EQ(runtime->settings.size(), 2u);
  EXPECT_EQ(runtime->settings[0].name(), "inputMode");
  EXPECT_EQ(runtime->settings[1].name(), "autoSpaceEnabled");
  // Compares addresses: the runtime refers to the caller's store and makes no copy, so the store
  // has to outlive it.
  EXPECT_EQ(&runtime->userDefaults, &store);

  const auto sent = core.requests().at(0);
  // Settings cannot go along with this request: the descriptors that would choose them arrive only
  // in its reply.
  EXPECT_FALSE(sent.has_settings());
  EXPECT_FALSE(sent.configure().has_data_directory()) << "an absent data directory is left out, not empty";
  EXPECT_EQ(sent.configure().dictionaries_directory(), "/opt/palvo/share/palvo/dictionary");
  EXPECT_EQ(sent.configure().dictionary_stamp(), 245u);
  EXPECT_EQ(sent.configure().system_locale(), "nan-TW");
}

TEST_F(RuntimeFixture, FailedConfigureKeepsTheEarlierRuntime) {
  Core good([](const DesktopRequest&) {
    DesktopResponse r;
    r.mutable_configure();
    return r;
  });
  auto first = DesktopCoreRuntime::configure({}, store, good.transport());
  ASSERT_TRUE(first);
  // The first failure carries the right reply but an error, the second is OK but answers another
  // member. Each must be refused on its own, and neither may disturb the runtime already
  // configured.
  const std::function<DesktopResponse(const DesktopRequest&)> failures[] = {
      [](const DesktopRequest&) { DesktopResponse r; r.set_error(engine::FAIL_INVARIANT); r.mutable_configure(); return r; },
      [](const DesktopRequest&) { DesktopResponse r; r.mutable_version(); return r; },
  };
  for (const auto& failure : failures) {
    Core bad(failure);
    EXPECT_FALSE(DesktopCoreRuntime::configure({}, store, bad.transport()));
    EXPECT_EQ(DesktopCoreRuntime::configured(), first);
  }
}

// The process's one configure of the real core; its descriptors drive a snapshot the core accepts.
TEST_F(RuntimeFixture, RealCoreDeclaresItsSettingsAndTakesTheSnapshot) {
  DesktopCoreRuntime::Configuration configuration;
  // Neither folder is set, so the core has to declare its settings without a data directory or
  // dictionaries.
  configuration.dictionaryStamp = 1;
  configuration.systemLocale = "nan-TW";
  auto runtime = DesktopCoreRuntime::configure(configuration, store);
  ASSERT_TRUE(runtime);
  ASSERT_FALSE(runtime->settings.empty());
  const auto has = [&](const std::string& name, int kind) {
    return std::any_of(runtime->settings.begin(), runtime->settings.end(),
                       [&](const SettingDescriptor& d) { return d.name() == name && d.kind() == kind; });
  };
  EXPECT_TRUE(has("inputMode", desktop_shell::SETTING_KIND_TEXT));
  EXPECT_TRUE(has("autoSpaceEnabled", desktop_shell::SETTING_KIND_BOOLEAN));

  store.set("inputMode", "poj");
  store.set("autoSpaceEnabled", true);
  store.set("syllableSeparator", 3);  // a number: sent as "3", which the core reads by its own rules
  const auto snapshot = DesktopCoreRuntime::settingsSnapshot(runtime->settings, store);
  // Three keys are stored, so there are three entries, however many settings the core declares.
  EXPECT_EQ(snapshot.entries_size(), 3);
  DesktopRequest version;
  version.mutable_version();
  auto reply = DesktopCoreBridge::roundtrip(version, snapshot, "version", DesktopResponse::kVersion);
  ASSERT_TRUE(reply) << "the core refused a snapshot built from its own descriptors";

  // Configuration happens once per process: a second configure is refused and the first runtime stays.
  EXPECT_FALSE(DesktopCoreRuntime::configure(configuration, store));
  EXPECT_EQ(DesktopCoreRuntime::configured(), runtime);
}

class TemporaryFolder {
 public:
  TemporaryFolder() {
    // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer; `path_`
    // copies the result before `pattern` goes away.
    std::string pattern = (std::filesystem::temp_directory_path() / "palvo-shell-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TemporaryFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(ConfigurationLaunch, GathersTheFourValues) {
  TemporaryFolder home;
  platform::LocalFiles files;
  const std::string data_home = (home.path() / "data").string();
  // Both variables are set and lead to different places, so the result shows that $XDG_DATA_HOME
  // wins over $HOME.
  auto environment = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_DATA_HOME") return data_home;
    if (name == "HOME") return home.path().string();
    return std::nullopt;
  };
  Bundle bundle{InfoDictionary{{"buildNumber", "12"}}, std::filesystem::path("/usr/share/palvo/dictionary")};
  auto configuration = DesktopCoreRuntime::Configuration::launch(bundle, environment, files, {"nan-Latn-TW", "en-US"});
  // launch appends its own folder name and creates the directory, parents included: `data` did not
  // exist before.
  EXPECT_EQ(configuration.dataDirectory, std::filesystem::path(data_home) / "palvo");
  EXPECT_TRUE(std::filesystem::is_directory(*configuration.dataDirectory));
  EXPECT_EQ(configuration.dictionariesDirectory, bundle.resources);
  EXPECT_EQ(configuration.dictionaryStamp, 12u);
  EXPECT_EQ(configuration.systemLocale, "nan-Latn-TW");

  // An empty bundle and an empty language list are no errors: the locale becomes an empty text,
  // the dictionary folder stays absent and the stamp falls back to 1.
  auto no_languages = DesktopCoreRuntime::Configuration::launch(Bundle{}, environment, files, {});
  EXPECT_EQ(no_languages.systemLocale, "");
  EXPECT_FALSE(no_languages.dictionariesDirectory);
  EXPECT_EQ(no_languages.dictionaryStamp, 1u);
}

TEST(ConfigurationLaunch, ANonUtf8DataPathIsRefusedWithALogLine) {
  TemporaryFolder home;
  platform::LocalFiles files;
  // Linux allows these bytes in a file name, but neither can occur in UTF-8, which the request's
  // text fields must be.
  const std::string bad = home.path().string() + "/\xFF\xFE";
  auto environment = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_DATA_HOME") return bad;
    if (name == "HOME") return home.path().string();
    return std::nullopt;
  };
  testing::LogCapture log;
  auto configuration = DesktopCoreRuntime::Configuration::launch(Bundle{}, environment, files, {});
  // $HOME is usable here, yet launch does not turn to it: a set but unusable $XDG_DATA_HOME leaves
  // the directory absent.
  EXPECT_FALSE(configuration.dataDirectory);
  EXPECT_TRUE(log.contains("$XDG_DATA_HOME is not valid UTF-8")) << ::testing::PrintToString(log.lines());
  EXPECT_FALSE(std::filesystem::exists(bad)) << "nothing is created under the refused path";
}

}  // namespace
}  // namespace palvo::shell
