/*
 * Checks the Qt side of the candidate windows: window flags and focus, painted pixels, text widths
 * and the corner path. The painting test drives a CandidatePanel with a recording window, then
 * paints its current panel into a QImage and compares pixels with the palette and with the cell
 * frames the panel reports. Pixel checks use tolerances and ink counts instead of stored pictures,
 * because glyph shapes depend on the installed fonts.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "shell/candidates/candidate_panel.h"
#include "shell/candidates/qt/candidate_painter.h"
#include "shell/candidates/qt/qt_text_measure.h"
#include "shell/platform/qt/panel_window.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/platform/testing/recording_platform.h"

namespace palvo::shell::candidates::qt {
namespace {

// Qt allows one application object per process and keeps references to argc and argv, so all of
// them are static and live until the process ends. The first test to run creates them.
QApplication& application() {
  static int argc = 1;
  static char name[] = "drawing_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Member order matters: the loop holds the clock, the preferences take the loop and the cache
// takes the measure, so each is declared after what it uses.
struct Drawing : ::testing::Test {
  Drawing() { application(); }
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore preferences{loop};
  platform::testing::FixedScreens screens;
  QtTextMeasure measure;
  CandidateMeasureCache cache{measure};

  QImage paint(const CandidateBasePanel& panel, bool dark) {
    const auto size = panel.size();
    QImage image(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Clearing to transparent also leaves the painter's own
    // alpha readable, which the backdrop check needs.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCandidatePanel(painter, panel, dark);
    return image;
  }
  // Pixels in a rectangle that differ clearly from the colour at its corner.
  static int inked(const QImage& image, QRect area) {
    const QColor ground = image.pixelColor(area.topLeft());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // The three channel differences add up to at most 765. Faint smoothing that differs by 30
        // in each channel gives 90 and is not counted, while black on white gives 765.
        if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue()) > 120)
          ++count;
      }
    return count;
  }
};

TEST_F(Drawing, WindowsNeverTakeFocus) {
  platform::qt::PanelWindow window({});
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(window.focusPolicy(), Qt::NoFocus);
  window.showAt({40, 50, 120, 60});
  // Lets the show events be delivered before the window's state is read.
  QApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isActiveWindow());
  EXPECT_EQ(window.geometry(), QRect(40, 50, 120, 60));
  window.hide();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(Drawing, HighlightBackdropAndHanGlyphsArePainted) {
  CandidatePanel facade(preferences, screens, cache,
                        [](CandidateBasePanel&) { return std::make_unique<platform::testing::RecordingPanel>(); });
  facade.present({{{"臺灣", std::string("Tâi-uân")}, {"臺語", std::string("Tâi-gí")}, {"大人", std::nullopt}},
                  CandidateSlotKeySet::bareKeys, false},
                 {100, 100, 2, 20}, 0, std::nullopt, {1});
  // One step moves the highlight to the second row, so the first stays plain for comparison.
  facade.navigate(CandidateNavigation::down, {1});
  const auto& panel = *facade.current();
  const auto cells = panel.visibleCells();
  // Stops the test here on a wrong count, since the indexing below would run past the end.
  ASSERT_EQ(cells.size(), 3u);
  for (bool dark : {false, true}) {
    const QImage image = paint(panel, dark);
    const auto palette = candidatePalette(panel.style, dark);
    // The selected row is filled with the highlight colour at its left padding.
    const QColor highlight = image.pixelColor(int(cells[1].frame.x + 3), int(cells[1].frame.y + cells[1].frame.height / 2));
    // The tolerance is about 5 steps of 255, room for rounding in the 8-bit premultiplied image.
    EXPECT_NEAR(highlight.redF(), palette.highlight.red, 0.02);
    EXPECT_NEAR(highlight.blueF(), palette.highlight.blue, 0.02);
    // An unselected row shows the translucent backdrop, not the highlight.
    const QColor plain = image.pixelColor(int(cells[0].frame.x + 3), int(cells[0].frame.y + cells[0].frame.height / 2));
    EXPECT_GT(plain.alpha(), 200);
    EXPECT_LT(plain.alpha(), 255);
    // Han text is drawn (a font for it exists): the text column of each row carries ink.
    for (const auto& cell : cells) {
      // Adds up the padding, the key column and its gap to reach the text. The area is two font
      // sizes wide for the two Han characters in each row, and leaves out 2 pixels at top and
      // bottom to keep clear of the row's edges.
      const double left = cell.frame.x + panel.metrics.horizontalPadding + panel.metrics.indexWidth + panel.metrics.indexCandidateGap;
      const QRect text(int(left), int(cell.frame.y + 2), int(panel.metrics.candidateFontSize * 2), int(cell.frame.height - 4));
      EXPECT_GT(inked(image, text), 40) << cell.index << (dark ? " dark" : " light");
    }
  }
}

TEST_F(Drawing, TextMeasureFollowsTheFont) {
  const double one = measure.width("臺", {}, 17);
  EXPECT_GT(one, 10);
  EXPECT_NEAR(measure.width("臺灣", {}, 17), 2 * one, 0.5);
  // A combining vertical line above takes no room of its own.
  EXPECT_NEAR(measure.width("a\u030D", {}, 17), measure.width("a", {}, 17), 0.5);
  EXPECT_GT(measure.lineHeight({}, 17), 17);
}

TEST_F(Drawing, CornerPathKeepsTheRadii) {
  // A right radius of 20 is half the height, so that end is a half circle around (180, 20). The
  // point (199, 1) lies about 26.9 from that centre and is outside. On the left, (0.5, 0.5) lies
  // about 7.8 from (6, 6), beyond the radius of 6.
  const auto path = asymmetricCornerPath({200, 40}, {6, 20});
  EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 200, 40));
  EXPECT_FALSE(path.contains(QPointF(199, 1)));  // outside the semicircular right end
  EXPECT_TRUE(path.contains(QPointF(180, 20)));
  EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));
  EXPECT_TRUE(path.contains(QPointF(3, 20)));
}

}  // namespace
}  // namespace palvo::shell::candidates::qt
