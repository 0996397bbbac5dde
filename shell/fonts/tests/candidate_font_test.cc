/*
 * Checks how a stored font choice becomes the selection and the face used for candidate text, with
 * in-memory fonts and preferences and a scratch folder. Most tests put a choice into the
 * preferences or a StoredFontSelection, resolve it against the library and the installed faces,
 * and compare the outcome, including the fall back to the system font. Imported files count only
 * once activated, so tests that expect one to be drawn activate it first. The last tests cover the
 * launch check for missing built-in typefaces and the activation of the stored import.
 */
#include "shell/fonts/candidate_font.h"

#include <gtest/gtest.h>

#include "shell/fonts/tests/font_fixture.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"

namespace palvo::shell::fonts {
namespace {

using testing::face;
using Query = RegisteredFace::Query;
using Kind = CandidateFontSelection::Kind;

// The members are declared in dependency order, since faces and library refer to fonts, and
// settings reaches the clock through preferences and loop. "Sans" is installed from the start,
// whereas kiosk.ttf merely lies in the library's folder until a test activates it.
struct CandidateFontTest : ::testing::Test {
  CandidateFontTest() {
    fonts.installedFaces = {face("Sans", "Sans", "Book"), face("Sans-Bold", "Sans", "Bold", 0.4)};
    fonts.faceFiles["kiosk"] = {face("Kiosk-Regular", "Kiosk", "Regular")};
    folder.write("Fonts/kiosk.ttf", "kiosk\n");
  }
  // Sets just the keys given; other keys keep their earlier values.
  void store(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (auto [key, value] : values) preferences.set(key, std::string(value));
  }
  CandidateFontSelection resolved() { return candidateFontSelection(settings, library, faces); }

  testing::ScratchFolder folder;
  platform::testing::MemoryFonts fonts;
  RegisteredFace faces{fonts};
  CustomFontLibrary library{fonts, faces, [this] { return std::expected<std::filesystem::path, std::string>(folder.path()); }};
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore preferences{loop};
  settings::SettingsStore settings{preferences};
};

TEST_F(CandidateFontTest, StoredSelectionResolvesToWhatCanBeDrawn) {
  ASSERT_TRUE(library.activate("kiosk.ttf"));
  // A custom selection carries the file name together with the PostScript name its face was
  // registered under.
  const CustomFont kiosk{"kiosk.ttf", "Kiosk-Regular"};
  // Anything that cannot be drawn ends at the system font: an unknown type (the case of
  // "OpenHuninn" counts), a missing file or family. The path "../Fonts/kiosk.ttf" leads to the
  // very file that is active and is still refused. A missing face is milder: "Black" keeps the
  // family "Sans" and drops the style.
  struct Case {
    std::vector<std::pair<const char*, const char*>> stored;
    CandidateFontSelection expected;
  } const cases[] = {
      {{}, CandidateFontSelection::builtIn(CandidateFontChoice::system)},
      {{{"fontType", "openHuninn"}}, CandidateFontSelection::builtIn(CandidateFontChoice::openHuninn)},
      {{{"fontType", "OpenHuninn"}}, CandidateFontSelection::builtIn(CandidateFontChoice::system)},
      {{{"fontType", "custom"}}, CandidateFontSelection::builtIn(CandidateFontChoice::system)},
      {{{"fontType", "custom"}, {"customFontFile", "kiosk.ttf"}}, CandidateFontSelection::custom(kiosk)},
      {{{"fontType", "custom"}, {"customFontFile", "never.ttf"}},
       CandidateFontSelection::builtIn(CandidateFontChoice::system)},
      {{{"fontType", "custom"}, {"customFontFile", "../Fonts/kiosk.ttf"}},
       CandidateFontSelection::builtIn(CandidateFontChoice::system)},
      {{{"fontType", "installed"}}, CandidateFontSelection::builtIn(CandidateFontChoice::system)},
      {{{"fontType", "installed"}, {"installedFontFamily", "Gone"}},
       CandidateFontSelection::builtIn(CandidateFontChoice::system)},
      {{{"fontType", "installed"}, {"installedFontFamily", "Sans"}, {"installedFontFace", "Bold"}},
       CandidateFontSelection::installed("Sans", "Bold")},
      {{{"fontType", "installed"}, {"installedFontFamily", "Sans"}, {"installedFontFace", "Black"}},
       CandidateFontSelection::installed("Sans", "")},
      {{{"fontType", "installed"}, {"installedFontFamily", "Sans"}}, CandidateFontSelection::installed("Sans", "")},
  };
  // The four keys are cleared before each row, or a row that omits a key would read what an
  // earlier row left there.
  for (const auto& c : cases) {
    for (const char* key : {"fontType", "customFontFile", "installedFontFamily", "installedFontFace"})
      preferences.remove(key);
    for (auto [key, value] : c.stored) preferences.set(key, std::string(value));
    // The failure message shows the row's last stored value; the first row stores nothing, and
    // back() on an empty vector is undefined.
    EXPECT_TRUE(resolved() == c.expected) << (c.stored.empty() ? "" : c.stored.back().second);
  }
}

TEST_F(CandidateFontTest, ImportedFileDeletedBehindOurBackFallsBackToSystem) {
  ASSERT_TRUE(library.activate("kiosk.ttf"));
  store({{"fontType", "custom"}, {"customFontFile", "kiosk.ttf"}});
  // Shows that the import resolves at first, so the later fall back can be put down to the
  // deletion.
  EXPECT_EQ(resolved().kind, Kind::custom);
  // The file goes without a call to library.remove, so its face was not unregistered through the
  // library; resolution has to notice the missing file itself.
  std::filesystem::remove(folder.path() / "Fonts/kiosk.ttf");
  EXPECT_TRUE(resolved() == CandidateFontSelection::builtIn(CandidateFontChoice::system));
}

TEST_F(CandidateFontTest, TheFaceToDrawIsTheResolvedSelectionsOwnFaceOrNone) {
  ASSERT_TRUE(library.activate("kiosk.ttf"));
  StoredFontSelection stored;
  const auto drawn = [&](StoredFontSelection::Kind kind, std::string name, std::string face = {}) {
    // Starts from a default selection, so a family or file name from the previous call cannot leak
    // into this one.
    stored = {};
    stored.kind = kind;
    if (kind == StoredFontSelection::Kind::customFile) stored.file_name = name;
    if (kind == StoredFontSelection::Kind::installedFamily) {
      stored.family = name;
      stored.face = face;
    }
    auto record = faceToDraw(stored, library, faces);
    // "(system)" stands for an empty result, which tells the drawing code to use the system's
    // font.
    return record ? record->postScriptName : std::string("(system)");
  };
  using K = StoredFontSelection::Kind;
  EXPECT_EQ(drawn(K::builtIn, ""), "(system)");
  EXPECT_EQ(drawn(K::customFile, "kiosk.ttf"), "Kiosk-Regular");
  EXPECT_EQ(drawn(K::customFile, "never.ttf"), "(system)");
  EXPECT_EQ(drawn(K::installedFamily, "Sans", "Bold"), "Sans-Bold");
  EXPECT_EQ(drawn(K::installedFamily, "Sans", "Black"), "Sans") << "a face that went draws the family's regular";
  EXPECT_EQ(drawn(K::installedFamily, "Gone"), "(system)");
  stored = {};
  // None of the fixture's faces is this typeface, so a built-in choice other than system also
  // yields no face.
  stored.choice = CandidateFontChoice::iansui;
  EXPECT_EQ(faceToDraw(stored, library, faces), std::nullopt) << "a built-in typeface that is not there";
}

// The file exists and is selected, but nothing has activated it. Resolving must settle for the
// system font and leave registering to the activation step, as the zero count shows.
TEST_F(CandidateFontTest, ResolutionNeverRegisters) {
  store({{"fontType", "custom"}, {"customFontFile", "kiosk.ttf"}});
  EXPECT_TRUE(resolved() == CandidateFontSelection::builtIn(CandidateFontChoice::system));
  EXPECT_EQ(fonts.registerCalls, 0);
}

TEST_F(CandidateFontTest, AllFourKeysAreWrittenTogetherAndReadBack) {
  StoredFontSelection installed;
  installed.kind = StoredFontSelection::Kind::installedFamily;
  installed.family = "Sans";
  installed.face = "Bold";
  StoredFontSelection custom;
  custom.kind = StoredFontSelection::Kind::customFile;
  custom.file_name = "kiosk.ttf";
  StoredFontSelection builtIn;
  builtIn.choice = CandidateFontChoice::genYoMin;
  // Keys that do not apply are expected as empty strings, not as absent ones. The rows run without
  // clearing in between, so the custom row also shows that "Sans" and "Bold" from the row before
  // are overwritten.
  struct Case {
    StoredFontSelection selection;
    std::array<const char*, 4> keys;
  } const cases[] = {
      {installed, {"installed", "", "Sans", "Bold"}},
      {custom, {"custom", "kiosk.ttf", "", ""}},
      {builtIn, {"genYoMin", "", "", ""}},
  };
  for (const auto& c : cases) {
    setStoredFontSelection(settings, c.selection);
    int i = 0;
    // The order of the keys here must match the order of the strings in each row, as i walks both.
    for (const char* key : {"fontType", "customFontFile", "installedFontFamily", "installedFontFace"}) {
      auto value = preferences.object(key);
      // Stops the test before the dereference below if a key is missing or does not hold text.
      ASSERT_TRUE(value && value->text()) << key;
      EXPECT_EQ(*value->text(), c.keys[i++]) << key;
    }
    EXPECT_EQ(settings.storedFontSelection(), c.selection);
  }
}

TEST(CandidateFontSelection, FaceQueriesAndEquality) {
  using S = CandidateFontSelection;
  // The system choice names no face, so there is nothing to look up.
  EXPECT_FALSE(S::builtIn(CandidateFontChoice::system).faceQuery());
  EXPECT_EQ(S::builtIn(CandidateFontChoice::openHuninn).faceQuery(), Query::postScript("jf-openhuninn-2.1"));
  EXPECT_EQ(S::builtIn(CandidateFontChoice::genYoGothic).faceQuery(), Query::postScript("GenYoGothic2TW-R"));
  EXPECT_EQ(S::custom({"a.ttf", "A-Regular"}).faceQuery(), Query::postScript("A-Regular"));
  // An empty style gives a family query, not a face query with an empty style, which would have to
  // read back a face whose style name is empty.
  EXPECT_EQ(S::installed("X", "").faceQuery(), Query::family("X"));
  EXPECT_EQ(S::installed("X", "Bold").faceQuery(), Query::face("X", "Bold"));

  EXPECT_FALSE(S::installed("X", "") == S::installed("X", "Bold"));
  // The PostScript name counts as well as the file, so a file replaced by another typeface under
  // the same name is a different selection.
  EXPECT_FALSE(S::custom({"a.ttf", "A"}) == S::custom({"a.ttf", "B"}));
  EXPECT_TRUE(S::custom({"a.ttf", "A"}) == S::custom({"a.ttf", "A"}));
  const CandidateFontSelectionHash hash;
  EXPECT_EQ(hash(S::installed("X", "Bold")), hash(S::installed("X", "Bold")));
  // Unequal values may share a hash in general; this checks that the style takes part in it.
  EXPECT_NE(hash(S::installed("X", "")), hash(S::installed("X", "Bold")));
}

TEST(CandidateFontChoices, LaunchCheckReportsTheMissingBuiltInTypefaces) {
  platform::testing::MemoryFonts fonts;
  // Iansui is the one built-in typeface present, so the other three are expected in the report.
  fonts.installedFaces = {face("DejaVuSans", "DejaVu Sans", "Book"), face("Iansui-Regular", "Iansui", "Regular")};
  RegisteredFace faces(fonts);
  std::vector<std::string> logged;
  DebugLogger::set_sink_for_testing([&](std::string_view line) { logged.emplace_back(line); });
  EXPECT_EQ(reportUnavailableFonts(faces),
            (std::vector<std::string>{"jf-openhuninn-2.1", "GenYoMin2TW-R", "GenYoGothic2TW-R"}));
  // The sink holds a reference to the local logged, so it is taken out before the test ends.
  DebugLogger::set_sink_for_testing(nullptr);
  // The missing typefaces share one log line instead of getting one apiece.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("GenYoGothic2TW-R"), std::string::npos);
  EXPECT_EQ(faces.cachedDescriptorCount(), 1u);  // the one that resolved is kept for drawing
}

// Two files lie in the folder and the preferences name b.ttf, so a single registration and the
// family "B" show that a.ttf was left alone.
TEST(CandidateFontChoices, LaunchStepsActivateOnlyTheStoredImport) {
  testing::ScratchFolder folder;
  folder.write("Fonts/a.ttf", "a\n");
  folder.write("Fonts/b.ttf", "b\n");
  platform::testing::MemoryFonts fonts;
  fonts.faceFiles["a"] = {face("A-Regular", "A", "Regular")};
  fonts.faceFiles["b"] = {face("B-Regular", "B", "Regular")};
  RegisteredFace faces(fonts);
  CustomFontLibrary library(fonts, faces, [&] { return std::expected<std::filesystem::path, std::string>(folder.path()); });
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore preferences{loop};
  preferences.set("fontType", std::string("custom"));
  preferences.set("customFontFile", std::string("b.ttf"));
  std::vector<std::string> order;
  // The callback takes the place of installing the observer and records that it ran; the
  // expectation below requires exactly one call.
  runFontLaunchSteps(faces, [&] { order.push_back("observer"); }, library, settings::SettingsStore(preferences));
  EXPECT_EQ(order, std::vector<std::string>{"observer"});
  EXPECT_EQ(fonts.registerCalls, 1);
  EXPECT_EQ(library.registeredFamilies(), std::set<std::string>{"B"});
}

}  // namespace
}  // namespace palvo::shell::fonts
