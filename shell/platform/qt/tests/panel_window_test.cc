#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include "shell/platform/qt/panel_window.h"

namespace palvo::shell::platform::qt {
namespace {

class PanelWindowFixture : public ::testing::Test {
 protected:
  // A rounded card with a 12-point radius: the corners stay clear.
  static PanelWindow::Handlers roundedCard() {
    PanelWindow::Handlers handlers;
    handlers.paint = [](QPainter& painter, QSize size) {
      QPainterPath shape;
      shape.addRoundedRect(QRectF(QPointF(0, 0), size), 12, 12);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.fillPath(shape, QColor(230, 230, 232, 240));
    };
    return handlers;
  }

  // Shown at `frame` and painted (an offscreen window is not exposed at once: grab paints it now).
  static void showPainted(PanelWindow& window, Rect frame) {
    window.showAt(frame);
    window.grab();
  }

  int argc_ = 1;
  char name_[12] = "palvo-tests";
  char* argv_[2] = {name_, nullptr};
  QApplication app_{argc_, argv_};
};

TEST_F(PanelWindowFixture, WithoutCompositingTheWindowIsCutToWhatItPaints) {
  // The offscreen platform is no X server: it composites, and the window keeps its rectangle.
  PanelWindow window(roundedCard());
  EXPECT_FALSE(window.shapedByPainting());
  showPainted(window, {10, 10, 120, 60});
  EXPECT_TRUE(window.mask().isEmpty());

  window.setShapedByPainting(true);
  showPainted(window, {10, 10, 120, 60});
  const QRegion shape = window.mask();
  ASSERT_FALSE(shape.isEmpty());
  struct Case {
    QPoint point;
    bool inside;
  };
  const Case cases[] = {{{0, 0}, false},  {{119, 0}, false}, {{0, 59}, false}, {{119, 59}, false},
                        {{60, 30}, true}, {{60, 0}, true},   {{0, 30}, true},  {{119, 30}, true},
                        {{60, 59}, true}, {{2, 2}, false},   {{12, 12}, true}};
  for (const auto& c : cases) EXPECT_EQ(shape.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();

  // A new size paints a new shape: the mask follows it.
  showPainted(window, {10, 10, 60, 120});
  EXPECT_TRUE(window.mask().contains(QPoint(30, 119)));
  EXPECT_FALSE(window.mask().contains(QPoint(59, 119)));
  EXPECT_FALSE(window.mask().contains(QPoint(100, 30)));
}

}  // namespace
}  // namespace palvo::shell::platform::qt
