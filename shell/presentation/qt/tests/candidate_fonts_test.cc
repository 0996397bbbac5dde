// The candidate windows over the program's fonts: they draw with the face the stored selection resolves to,
// build anew after the fonts change, and let an imported font go before its file does.
#include "shell/presentation/candidate_fonts.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/platform/testing/recording_platform.h"
#include "shell/presentation/qt/qt_candidate_windows.h"
#include "shell/presentation/qt/tests/application_fixture.h"

namespace palvo::shell::presentation::qt {
namespace {

namespace fs = std::filesystem;

// Fills in the names only; the remaining fields get neutral values that these tests do not depend
// on.
platform::FaceRecord face(std::string postScript, std::string family, std::string style) {
  return {std::move(postScript), std::move(family), std::move(style), 0, false, false, {}};
}

// Sets up a temporary data folder with one importable file, two installed faces of one family, and
// the windows over them. Tests choose when to call launch and follow, since stored preferences
// must be in place before launch to affect it.
struct CandidateFontsWiring : ::testing::Test {
  CandidateFontsWiring() {
    // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
    // literal.
    char pattern[] = "/tmp/palvo-candidate-fonts-XXXXXX";
    folder = ::mkdtemp(pattern);
    fs::create_directories(folder / "Fonts");
    std::ofstream(folder / "Fonts" / "kiosk.ttf") << "kiosk\n";
    memoryFonts.installedFaces = {face("Serif", "Serif", "Book"), face("Serif-Bold", "Serif", "Bold")};
    memoryFonts.faceFiles["kiosk"] = {face("Kiosk-Regular", "Kiosk", "Regular")};
  }
  ~CandidateFontsWiring() override {
    // Taking an error code keeps a failed cleanup from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  void store(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (auto [key, value] : values) preferences.set(key, std::string(value));
  }
  void present() {
    candidates::CandidateWindowContent content;
    content.cells = {{"臺灣", "tâi-uân"}, {"台灣", std::nullopt}};
    // Goes straight to the panel, so the test can use its own owner without a text client.
    windows.candidates().panel().present(content, {300, 300, 2, 18}, 0, std::nullopt, owner);
  }
  candidates::CandidateBasePanel* window() { return windows.candidates().panel().current(); }
  // The family candidate text of the stored selection is drawn in.
  std::string drawnFamily() {
    // The selection is read from the preferences on each call, so a value stored a moment ago is
    // already in effect.
    const auto selection = settings::SettingsStore(preferences).storedFontSelection();
    return windows.faces().font(selection, 17).families().value(0).toStdString();
  }

  // Comes first so that the application exists before the windows below are built.
  QApplication& app = application();
  fs::path folder;
  platform::testing::FixedScreens screens;
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore preferences{loop};
  platform::testing::MemoryFonts memoryFonts;
  // The folder is still empty when this member is built, as the constructor body fills it later.
  // The callback reads it when called, so it must not run before then.
  CandidateFonts fonts{memoryFonts, loop, [this] { return std::expected<fs::path, std::string>(folder); }};
  // Declared after the fonts and so destroyed before them, which the lookup and the handles from
  // follow() need.
  QtCandidateWindows windows{preferences, screens, loop};
  candidates::CandidateOwner owner{7};
};

TEST_F(CandidateFontsWiring, TheWindowsDrawTheResolvedFaceAndFollowItsRemoval) {
  fonts.launch(settings::SettingsStore(preferences));
  windows.follow(fonts);
  store({{"fontType", "installed"}, {"installedFontFamily", "Serif"}, {"installedFontFace", "Bold"}});
  EXPECT_EQ(drawnFamily(), "Serif");
  EXPECT_EQ(windows.faces().font(settings::SettingsStore(preferences).storedFontSelection(), 17).styleName(), "Bold");

  // The family is uninstalled: once the change is told, the system font draws.
  memoryFonts.installedFaces.clear();
  memoryFonts.changed();
  // The report only queues the emptying, so the face resolved earlier is still used until the loop
  // runs.
  EXPECT_EQ(drawnFamily(), "Serif") << "nothing changes before the main loop runs the emptying";
  loop.run_until_idle();
  EXPECT_NE(drawnFamily(), "Serif");
}

TEST_F(CandidateFontsWiring, AChangeOfTheFontsBuildsANewWindowAtTheNextPresentationOnly) {
  fonts.launch(settings::SettingsStore(preferences));
  windows.follow(fonts);
  present();
  auto* first = window();
  ASSERT_TRUE(first && first->window().isVisible());
  present();
  EXPECT_EQ(window(), first) << "the same fonts reuse the window";

  memoryFonts.changed();
  loop.run_until_idle();
  EXPECT_EQ(window(), first) << "the window on screen stays until the next presentation";
  EXPECT_TRUE(first->window().isVisible());
  // The change dropped the cached windows, so this presentation has to build one, while the owner
  // stays the same.
  present();
  EXPECT_NE(window(), first);
  EXPECT_EQ(windows.candidates().panel().owner(), owner);
}

TEST_F(CandidateFontsWiring, TheStoredImportIsActivatedAtLaunchAndItsWindowsGoBeforeItsFile) {
  store({{"fontType", "custom"}, {"customFontFile", "kiosk.ttf"}});
  fonts.launch(settings::SettingsStore(preferences));
  windows.follow(fonts);
  EXPECT_EQ(memoryFonts.registerCalls, 1) << "the launch steps register the stored import";
  EXPECT_EQ(drawnFamily(), "Kiosk");
  present();
  ASSERT_NE(window(), nullptr);

  // When the font system hears of the unregistration, no window drawn with the font is left.
  bool windowGoneFirst = false;
  // This observer is called during the removal itself: the loop is not run before the flag is
  // checked. That is how the test sees the order of events and not just the final state.
  auto told = memoryFonts.observeChanges([&] {
    // Both must be gone at that moment, the window itself and the owner that was presenting it.
    windowGoneFirst = window() == nullptr && !windows.candidates().panel().owner();
  });
  const auto font = fonts.library().activatedFont("kiosk.ttf");
  ASSERT_TRUE(font);
  ASSERT_TRUE(fonts.library().remove(*font));
  EXPECT_TRUE(windowGoneFirst);
  EXPECT_FALSE(fs::exists(folder / "Fonts" / "kiosk.ttf"));
  EXPECT_FALSE(windows.candidates().panel().isShowing(owner));
  // Only now is the queued emptying run, after which the stored selection, which still names the
  // deleted file, no longer resolves to the imported family.
  loop.run_until_idle();
  EXPECT_NE(drawnFamily(), "Kiosk");
}

}  // namespace
}  // namespace palvo::shell::presentation::qt
