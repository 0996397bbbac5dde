// A frameless tool window that never takes focus: the Qt form of a platform Panel. What it paints and what its
// mouse events do are given by its owner.
#pragma once

#include <QWidget>
#include <functional>

#include "shell/platform/panel.h"

namespace palvo::shell::platform::qt {

class PanelWindow final : public QWidget, public Panel {
 public:
  struct Handlers {
    std::function<void(QPainter&, QSize)> paint;
    std::function<void(QPointF inWindow, QPointF onScreen)> pressed;
    std::function<void(QPointF onScreen)> dragged;
    std::function<void(QPointF inWindow)> released;
    std::function<void(double points)> wheel;
  };
  explicit PanelWindow(Handlers handlers);

  // Without a compositing manager an X server shows the transparent pixels of a translucent window black (the
  // rounded corners); the window is then cut to the shape it paints instead. Asked of the display once, at
  // construction; tests set it.
  void setShapedByPainting(bool shaped) { shapedByPainting_ = shaped; }
  bool shapedByPainting() const { return shapedByPainting_; }

  void showAt(Rect frame) override;
  void hide() override;
  bool isVisible() const override { return QWidget::isVisible(); }
  Rect frame() const override { return frame_; }
  void update() override { QWidget::update(); }
  void setOpacity(double opacity) override { setWindowOpacity(opacity); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  Handlers handlers_;
  Rect frame_{};
  bool shapedByPainting_ = false;
};

// Whether the display composites translucent windows: false only on an X server with no compositing manager.
bool displayCompositesTranslucency();

}  // namespace palvo::shell::platform::qt
