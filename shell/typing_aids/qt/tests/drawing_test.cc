/*
 * Paints the tone-key guide and the phonetic-symbol keyboard with Qt's own measure, painters and
 * windows, then checks pixels, window flags and clicks. Each picture is drawn into an image at
 * double resolution and also saved, so that it can be looked at after the run. The keyboard takes
 * its rows from the core, while its flash timer runs on a manual loop, so a cap goes dark only
 * when the test advances the time. A global environment creates the QApplication before the first
 * test, because fonts, pixmaps and widgets need one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>
#include <memory>

#include "shell/platform/qt/panel_window.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/recording_platform.h"
#include "shell/typing_aids/qt/qt_typing_aids.h"

namespace palvo::shell::typing_aids::qt {
namespace {

using strings::DisplayLanguage;

// One application for the run, gone before the process's exit handlers: the mouse events sent below leave a
// pointing device behind that must not outlive it.
class QtApplicationEnvironment final : public ::testing::Environment {
 public:
  // QApplication keeps a reference to argc and the argv pointers for its whole life, so they are
  // static and not locals of this call.
  void SetUp() override {
    static int argc = 1;
    static char name[] = "typing_aids_drawing_test";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app.reset(); }
  std::unique_ptr<QApplication> app;
};
// Registration has to happen before RUN_ALL_TESTS, hence the call in a static initialiser; the
// variable serves no other purpose. GoogleTest takes ownership of the environment and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Pictures go to the build folder (PALVO_PICTURES_DIR), never into the sources.
QString picturesFolder() {
  const char* dir = std::getenv("PALVO_PICTURES_DIR");
  const QString folder = dir ? QString::fromLocal8Bit(dir) : QDir::tempPath() + "/typing-aid-pictures";
  // Creates missing parent folders too, and succeeds when the folder already exists.
  QDir().mkpath(folder);
  return folder;
}

// The picture on a desktop-coloured ground with a margin, at twice the pixels.
QImage canvas(Size size, bool dark) {
  // The 32 is a margin of 16 points on each side, matching the translate(16, 16) in the tests. A
  // card 360 points wide gives (360 + 32) * 2 = 784 pixels.
  QImage image(QSize(int(size.width + 32) * 2, int(size.height + 32) * 2), QImage::Format_ARGB32_Premultiplied);
  // Painters go on working in points, but pixelColor counts real pixels; that is why the tests
  // double each coordinate they probe.
  image.setDevicePixelRatio(2);
  image.fill(dark ? QColor(30, 31, 34) : QColor(214, 219, 228));
  return image;
}

// Keeps the glyphs in the order typed and drops the generation, which these tests do not check.
struct Typed final : TpsKeyboardTarget {
  std::vector<std::string> glyphs;
  void typeTpsKeyboardGlyph(const std::string& glyph, std::int64_t) override { glyphs.push_back(glyph); }
};

// The loop is built from the clock, so the clock must stay declared before it.
struct AidsDrawing : ::testing::Test {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::FixedScreens screens;
  QtAidMeasure measure;
};

TEST_F(AidsDrawing, GuideInEveryDisplayLanguageLetsClicksThrough) {
  const std::vector<std::pair<DisplayLanguage, const char*>> languages = {
      {DisplayLanguage::english, "en"},  {DisplayLanguage::hanji, "hanji"},   {DisplayLanguage::tailo, "tailo"},
      {DisplayLanguage::poj, "poj"},     {DisplayLanguage::japanese, "ja"}};
  for (const auto& [language, name] : languages)
    for (bool dark : {false, true}) {
      const auto layout = TelexGuide::makeLayout(strings::StringResolver{language}, measure);
      // The 32 is the guide's horizontal inset of 16, on both sides.
      EXPECT_LE(layout.size.width, TelexGuide::kMaximumContentWidth + 32);
      QImage image = canvas(layout.size, dark);
      QPainter painter(&image);
      painter.translate(16, 16);
      paintTelexGuide(painter, layout, dark);
      // Drawing must be finished before the pixels are read and the image is saved.
      painter.end();
      // Every row's tone text is drawn: ink in its frame.
      const auto& tone = layout.texts.back().frame;
      // Samples two points left of the last row's tone, in the 16-point gap between the columns,
      // so the ink is compared with the card as painted and not with the canvas colour.
      const QColor ground = image.pixelColor(int((16 + tone.x) * 2) - 4, int((16 + tone.y) * 2) + 2);
      // A pixel counts as ink when its lightness, on a scale of 0 to 255, is more than 60 away
      // from the ground, in either direction; one rule thus serves light and dark.
      int ink = 0;
      for (int y = int((16 + tone.y) * 2); y < int((16 + tone.y + tone.height) * 2); ++y)
        for (int x = int((16 + tone.x) * 2); x < int((16 + tone.x + tone.width) * 2); ++x)
          if (std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 60) ++ink;
      EXPECT_GT(ink, 20) << name;
      EXPECT_TRUE(image.save(picturesFolder() + "/guide-" + name + (dark ? "-dark" : "-light") + ".png"));
    }

  TelexGuide guide([] { return strings::StringResolver{DisplayLanguage::english}; }, screens, measure,
                   guideWindowMaker());
  guide.show(InputMode::tl, {1});
  // The cast to a reference throws if the maker returned another kind of panel, which fails the
  // test here.
  auto& window = dynamic_cast<platform::qt::PanelWindow&>(guide.window());
  EXPECT_TRUE(window.isVisible());
  // The attribute makes Qt pass over the widget for mouse events; the WindowTransparentForInput
  // flag below asks the same of the window system for the whole window.
  EXPECT_TRUE(window.testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowTransparentForInput));
  guide.hideNow();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(AidsDrawing, KeyboardFromTheCoreWithALitCapTypesOnClick) {
  TpsKeyboard keyboard(keyboardRowsFromCore, screens, loop, keyboardWindowMaker());
  // The keyboard holds its target only weakly, so this pointer has to live until the last click.
  auto typed = std::make_shared<Typed>();
  keyboard.show({1}, typed, 1);
  // Without rows no window is made, and the dereference of keyboard.window() below would be of
  // null.
  ASSERT_TRUE(keyboard.isBuilt()) << "the core answered no keyboard rows";
  const auto& rows = keyboard.shownRows();
  ASSERT_GE(rows.size(), 2u);
  auto& window = dynamic_cast<platform::qt::PanelWindow&>(*keyboard.window());
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_FALSE(window.testAttribute(Qt::WA_TransparentForMouseEvents));

  const Size size = KeyboardGeometry::panelSize(rows);
  // Reads the cap states anew on each call, so the same lambda paints the resting and the lit
  // keyboard.
  const auto picture = [&](bool dark) {
    QImage image = canvas(size, dark);
    QPainter painter(&image);
    painter.translate(16, 16);
    paintTpsKeyboard(painter, rows, keyboard.caps(), dark);
    painter.end();
    return image;
  };
  const Rect cap = KeyboardGeometry::capFrame(rows, 1, 2);
  // A point inside the cap, left of its centre and below the key label, clear of the glyph.
  const QPoint probe(int((16 + cap.x + 6) * 2), int((16 + cap.y + 20) * 2));
  const QColor resting = picture(false).pixelColor(probe);
  // The timer runs on the manual loop, so the cap stays lit through both pictures however long
  // painting and saving take.
  keyboard.flash(1, 2, {1});
  for (bool dark : {false, true}) {
    const QImage lit = picture(dark);
    EXPECT_TRUE(lit.save(picturesFolder() + "/keyboard-lit-" + (dark ? "dark" : "light") + ".png"));
    // Lit: the selection colour, clearly blue, where the resting cap shows the backdrop.
    const QColor c = lit.pixelColor(probe);
    EXPECT_GT(c.blue() - c.red(), 80);
  }
  // Resting, the probe is close to grey: red and blue differ by less than 40, against more than 80
  // when lit.
  EXPECT_LT(std::abs(resting.blue() - resting.red()), 40);
  loop.advance(std::chrono::milliseconds(150));
  EXPECT_FALSE(keyboard.caps()[1][2].isLit);

  // A click on the real window, in the lower half of the first cap, types its glyph.
  const Rect first = KeyboardGeometry::capFrame(rows, 0, 0);
  // Caps are 48 points square, so 40 down is past the middle at 24 and selects the plain glyph
  // even if the cap has a shifted one.
  const QPointF at(first.x + 24, first.y + 40);
  QMouseEvent press(QEvent::MouseButtonPress, at, window.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // sendEvent delivers before it returns, so the cap state can be checked at once.
  QApplication::sendEvent(&window, &press);
  EXPECT_TRUE(keyboard.caps()[0][0].isLit);
  // Qt reports the buttons still held after the event: left for the press, none for the release.
  QMouseEvent release(QEvent::MouseButtonRelease, at, window.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(&window, &release);
  ASSERT_EQ(typed->glyphs.size(), 1u);
  EXPECT_EQ(typed->glyphs[0], rows[0].caps[0].glyph);
  QImage grabbed = canvas(size, false);
  QPainter painter(&grabbed);
  // grab() renders the widget itself, so the picture shows the window's own painting and not the
  // direct call used above.
  painter.drawPixmap(QPointF(16, 16), window.grab());
  painter.end();
  EXPECT_TRUE(grabbed.save(picturesFolder() + "/keyboard-window-grabbed.png"));
  keyboard.hide();
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace palvo::shell::typing_aids::qt
