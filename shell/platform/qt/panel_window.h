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
};

}  // namespace palvo::shell::platform::qt
