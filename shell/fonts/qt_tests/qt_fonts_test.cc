// The font logic over fontconfig and QFontDatabase, with a private fontconfig configuration that lists only a
// fixture folder of DejaVu faces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFontInfo>
#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/candidates/qt/qt_text_measure.h"
#include "shell/fonts/candidate_font.h"
#include "shell/fonts/custom_font_library.h"
#include "shell/fonts/font_registry_observer.h"
#include "shell/fonts/registered_face.h"
#include "shell/platform/qt/fonts.h"
#include "shell/platform/qt/main_loop_scheduler.h"

namespace palvo::shell::fonts {
namespace {

namespace fs = std::filesystem;
using Query = RegisteredFace::Query;

// Filled in by main before the tests run, because the fixture constructor makes its folders under
// it.
fs::path gRoot;                                  // scratch folder of the whole run
// Points at a local of main, so it is usable while RUN_ALL_TESTS runs. The tests share this one
// font system, so a face left registered by one test could be seen by the next; tests that import
// a file remove it before they end.
platform::qt::QtFonts* gFonts = nullptr;

// PALVO_DEJAVU_DIR replaces the default folder when it is set: with /opt/f,
// dejavu("DejaVuSans.ttf") gives /opt/f/DejaVuSans.ttf.
fs::path dejavu(const char* name) {
  const char* dir = std::getenv("PALVO_DEJAVU_DIR");
  return fs::path(dir ? dir : "/usr/share/fonts/truetype/dejavu") / name;
}

// Work posted to the main loop runs while Qt processes events, so waiting has to pump them rather
// than sleep. It gives up after about 10 seconds.
bool spinUntil(const std::function<bool()>& done) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done() && elapsed.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asked once more, so a condition met during the last pass counts even when the time has run
  // out.
  return done();
}

struct QtFontsTest : ::testing::Test {
  QtFontsTest() {
    // mkdtemp writes the final name over the six X's, so it needs this writable string and not a
    // literal.
    std::string pattern = (gRoot / "case-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
  }
  ~QtFontsTest() override {
    // The error_code overload keeps a failed cleanup from throwing; an exception leaving a
    // destructor would end the whole run.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  // The copy lands beside the library's data folder, not in it, so it can serve as an import
  // source. copy_file throws when the target exists, so a name can be used once per test.
  fs::path outside(const char* name, const fs::path& from) {
    const fs::path to = folder / name;
    fs::copy_file(from, to);
    return to;
  }

  fs::path folder;
  RegisteredFace faces{*gFonts};
  // The library is built before the constructor body sets folder. The lambda reads folder when it
  // is called, so it yields the finished path.
  CustomFontLibrary library{*gFonts, faces, [this] { return std::expected<fs::path, std::string>(folder / "data"); }};
};

TEST_F(QtFontsTest, SubstitutesAreRefusedByReadingTheFaceBack) {
  // fontconfig offers a DejaVu face for anything; only the names read back tell.
  ASSERT_TRUE(gFonts->bestMatch({platform::FaceMatchRequest::Kind::postScript, "jf-openhuninn-2.1", {}}));
  // postScript is the name the resolved face must carry, or nullopt where the fixture lacks the
  // requested name and any match is a substitute.
  struct Case {
    Query query;
    std::optional<std::string> postScript;
  } const cases[] = {
      {Query::postScript("DejaVuSans-Bold"), "DejaVuSans-Bold"},
      {Query::postScript("jf-openhuninn-2.1"), std::nullopt},
      {Query::postScript("GenYoGothic2TW-R"), std::nullopt},
      {Query::family("DejaVu Sans"), "DejaVuSans"},
      {Query::family("Noto Sans"), std::nullopt},
      {Query::face("DejaVu Sans", "Bold"), "DejaVuSans-Bold"},
      {Query::face("DejaVu Sans", "Oblique"), "DejaVuSans-Oblique"},
      {Query::face("DejaVu Sans", "Black"), std::nullopt},
      {Query::face("DejaVu Serif", "Bold"), std::nullopt},  // Serif has only its Book face here
  };
  for (const auto& c : cases) {
    auto got = faces.descriptor(c.query);
    EXPECT_EQ(got ? std::optional(got->postScriptName) : std::nullopt, c.postScript) << c.query.name << " " << c.query.style;
  }
  // A family query does not check the style, so this is the style the font system itself picks for
  // the family.
  EXPECT_EQ(faces.defaultStyle("DejaVu Sans"), "Book");
  EXPECT_EQ(faces.fileURL("DejaVuSans-Bold")->filename(), "DejaVuSans-Bold.ttf");
  auto font = faces.font(Query::face("DejaVu Sans", "Bold"), 18);
  ASSERT_TRUE(font);
  const QFont drawn = platform::qt::qtFont(font->face, font->size);
  EXPECT_EQ(drawn.family().toStdString(), "DejaVu Sans");
  EXPECT_EQ(drawn.styleName().toStdString(), "Bold");
}

// The ExtraLight weight works out at about -0.133, which puts it ahead of Book at 0 and Bold at
// 0.4.
TEST_F(QtFontsTest, FamiliesAndFacesInOrder) {
  auto families = faces.installedFamilies({"DejaVu Serif"});
  EXPECT_NE(std::ranges::find(families, "DejaVu Sans"), families.end());
  EXPECT_EQ(std::ranges::find(families, "DejaVu Serif"), families.end());
  EXPECT_TRUE(std::ranges::is_sorted(families, [](const std::string& a, const std::string& b) {
    return localizedStandardCompare(a, b) < 0;
  }));
  // Oblique and Condensed faces are left out; lighter faces first.
  EXPECT_EQ(faces.faces("DejaVu Sans"),
            (std::vector<RegisteredFace::Face>{{"ExtraLight", (40.0 - 80) / 300}, {"Book", 0}, {"Bold", 0.4}}));
}

TEST_F(QtFontsTest, ImportActivateListRemove) {
  const auto mono = outside("Mono Font.TTF", dejavu("DejaVuSansMono.ttf"));
  // A failed lookup is not cached, so asking here does not hide the face once the import below has
  // registered it.
  EXPECT_FALSE(faces.descriptor(Query::postScript("DejaVuSansMono")));

  auto added = library.addFont(mono);
  ASSERT_TRUE(added) << describe(added.error());
  // The stored name keeps its stem and gets a lower-case extension: "Mono Font.TTF" becomes "Mono
  // Font.ttf".
  EXPECT_EQ(*added, (CustomFont{"Mono Font.ttf", "DejaVuSansMono"}));
  EXPECT_TRUE(fs::is_regular_file(folder / "data/Fonts/Mono Font.ttf"));
  // The face must come from the library's own copy, not from the file the user picked.
  EXPECT_EQ(faces.fileURL("DejaVuSansMono"), folder / "data/Fonts/Mono Font.ttf");
  EXPECT_EQ(library.activatedFont("Mono Font.ttf"), *added);
  EXPECT_EQ(library.registeredFamilies(), std::set<std::string>{"DejaVu Sans Mono"});
  EXPECT_EQ(library.fonts(), std::vector<CustomFont>{*added});

  // Its names draw already, from the first copy.
  auto again = library.addFont(mono);
  ASSERT_FALSE(again);
  EXPECT_EQ(describe(again.error()), "another typeface is already called DejaVuSansMono");
  EXPECT_FALSE(fs::exists(folder / "data/Fonts/Mono Font-2.ttf"));

  // No observer runs in this test, and the fileURL call above has cached the descriptor. The name
  // therefore stops resolving below only if removal gets the caches emptied as well.
  ASSERT_TRUE(library.remove(*added));
  EXPECT_FALSE(fs::exists(folder / "data/Fonts/Mono Font.ttf"));
  EXPECT_FALSE(faces.descriptor(Query::postScript("DejaVuSansMono")));
  EXPECT_TRUE(library.registeredFamilies().empty());
}

// What Qt really draws candidate text with, for each kind of stored selection: the imported file under its own
// family, the installed family's chosen face, and the system's font otherwise.
TEST_F(QtFontsTest, CandidateTextIsDrawnInTheFaceTheSelectionResolvesTo) {
  auto added = library.addFont(outside("mono.ttf", dejavu("DejaVuSansMono.ttf")));
  ASSERT_TRUE(added) << describe(added.error());
  const candidates::qt::CandidateFaces drawn(
      [this](const settings::StoredFontSelection& stored) { return faceToDraw(stored, library, faces); });
  // QFontInfo reports the font Qt settled on, whereas QFont would just repeat the request and hide
  // a substitution.
  const auto drawnWith = [&](settings::StoredFontSelection stored) {
    const QFontInfo info(drawn.font(stored, 17));
    return info.family().toStdString() + "/" + info.styleName().toStdString();
  };
  using Kind = settings::StoredFontSelection::Kind;
  settings::StoredFontSelection imported{Kind::customFile, settings::CandidateFontChoice::system, "mono.ttf", {}, {}};
  settings::StoredFontSelection bold{Kind::installedFamily, settings::CandidateFontChoice::system, {}, "DejaVu Sans",
                                     "Bold"};
  settings::StoredFontSelection serif{Kind::installedFamily, settings::CandidateFontChoice::system, {}, "DejaVu Serif",
                                      "Bold"};  // no Bold here: the family's regular face
  EXPECT_EQ(drawnWith(imported), "DejaVu Sans Mono/Book");
  EXPECT_EQ(drawnWith(bold), "DejaVu Sans/Bold");
  EXPECT_EQ(drawnWith(serif), "DejaVu Serif/Book");
  // The system font differs between computers, so the expected text is read from systemFont at the
  // same size instead of being written out.
  EXPECT_EQ(drawnWith({}), QFontInfo(candidates::qt::systemFont(17)).family().toStdString() + "/" +
                               QFontInfo(candidates::qt::systemFont(17)).styleName().toStdString());
  ASSERT_TRUE(library.remove(*added));
}

TEST_F(QtFontsTest, ImportRefusalsOverRealFiles) {
  // The fixture already holds DejaVuSans, so this copy clashes by PostScript name although its
  // file name is new.
  const auto installed = outside("sans.ttf", dejavu("DejaVuSans.ttf"));
  const auto text = folder / "notes.otf";
  std::ofstream(text) << "not a font\n";
  // The link leads to a readable font, so its refusal must come from its being a link.
  fs::create_symlink(installed, folder / "link.ttf");
  // Opening a pipe that has no writer blocks, so an importer that read before checking the file
  // type would hang here.
  ASSERT_EQ(::mkfifo((folder / "pipe.ttc").c_str(), 0600), 0);
  struct Case {
    fs::path source;
    std::string text;
  } const cases[] = {
      {installed, "another typeface is already called DejaVuSans"},
      {text, "the file carries no typeface this computer can read"},
      {folder / "link.ttf", "not a regular file"},
      {folder / "pipe.ttc", "not a regular file"},
  };
  for (const auto& c : cases) {
    auto added = library.addFont(c.source);
    ASSERT_FALSE(added) << c.source;
    EXPECT_EQ(describe(added.error()), c.text) << c.source;
  }
  EXPECT_TRUE(library.scan().empty());
}

TEST_F(QtFontsTest, RegisteringEmptiesEveryCacheThroughTheObserver) {
  platform::qt::MainLoopScheduler loop;
  FontRegistryObserver observer(*gFonts, loop, faces);
  int dropped = 0;
  int floorsDropped = 0;
  // Both registrations are kept in locals declared after the observer. They are destroyed before
  // it, which matters because their release erases entries from its maps.
  auto floors = observer.addCacheDropper([&] { ++floorsDropped; });
  auto page = observer.subscribeCachesDropped([&] { ++dropped; });
  observer.install();
  // Puts an entry in the font cache, so that the zero count below shows it was emptied.
  ASSERT_TRUE(faces.font(Query::family("DejaVu Sans"), 16));
  ASSERT_TRUE(library.activate("") == std::nullopt);

  fs::create_directories(folder / "data/Fonts");
  // Placed straight into the library's folder, bypassing addFont, so that activate alone does the
  // registering that sets off the notification.
  fs::copy_file(dejavu("DejaVuSansMono-Bold.ttf"), folder / "data/Fonts/mono-bold.ttf");
  ASSERT_TRUE(library.activate("mono-bold.ttf"));
  // The emptying is only queued by the notification, so the loop has to turn. Subscribers run
  // after the droppers, so once dropped has risen, floorsDropped has too.
  ASSERT_TRUE(spinUntil([&] { return dropped > 0; }));
  EXPECT_EQ(faces.cachedFontCount(), 0u);
  // At least one, because a single registration may bring several notifications.
  EXPECT_GE(floorsDropped, 1);
  ASSERT_TRUE(library.remove({"mono-bold.ttf", "DejaVuSansMono-Bold"}));
}

}  // namespace
}  // namespace palvo::shell::fonts

// The environment is set before QGuiApplication and QtFonts exist, since fontconfig reads
// FONTCONFIG_FILE when it loads its configuration. Set later, the tests would see the computer's
// own fonts.
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "palvo-qtfonts-XXXXXX").string();
  palvo::shell::fonts::gRoot = ::mkdtemp(pattern.data());
  const fs::path fixture = palvo::shell::fonts::gRoot / "fixture";
  fs::create_directories(fixture);
  // The Mono faces are left out on purpose of this list: tests import them and rely on their not
  // resolving beforehand.
  for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                           "DejaVuSans-ExtraLight.ttf", "DejaVuSansCondensed.ttf", "DejaVuSerif.ttf"})
    fs::copy_file(palvo::shell::fonts::dejavu(name), fixture / name);
  const fs::path conf = palvo::shell::fonts::gRoot / "fonts.conf";
  // The cache folder is inside the scratch folder too, so the run neither reads nor fills the
  // user's font cache.
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
                      << "  <dir>" << fixture.string() << "</dir>\n"
                      << "  <cachedir>" << (palvo::shell::fonts::gRoot / "cache").string() << "</cachedir>\n"
                      << "</fontconfig>\n";
  ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);

  // Declared outside the block so that the fonts and the application are destroyed before the
  // scratch folder they use is deleted.
  int result;
  {
    QGuiApplication app(argc, argv);
    palvo::shell::platform::qt::QtFonts fonts;
    palvo::shell::fonts::gFonts = &fonts;
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  fs::remove_all(palvo::shell::fonts::gRoot);
  return result;
}
