#include "shell/platform/qt/panel_window.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace palvo::shell::platform::qt {

PanelWindow::PanelWindow(Handlers handlers) : QWidget(nullptr), handlers_(std::move(handlers)) {
  // A tool tip window is never managed as an application window: no frame, no task bar entry, no focus.
  setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint |
                 Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_X11DoNotAcceptFocus);
  setFocusPolicy(Qt::NoFocus);
}

void PanelWindow::showAt(Rect frame) {
  frame_ = frame;
  setGeometry(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
              static_cast<int>(std::ceil(frame.width)), static_cast<int>(std::ceil(frame.height)));
  if (!QWidget::isVisible()) QWidget::show();
  repaint();
}

void PanelWindow::hide() { QWidget::hide(); }

void PanelWindow::paintEvent(QPaintEvent*) {
  if (!handlers_.paint) return;
  QPainter painter(this);
  handlers_.paint(painter, size());
}

void PanelWindow::mousePressEvent(QMouseEvent* event) {
  if (handlers_.pressed) handlers_.pressed(event->position(), event->globalPosition());
}

void PanelWindow::mouseMoveEvent(QMouseEvent* event) {
  if (handlers_.dragged && (event->buttons() & Qt::LeftButton)) handlers_.dragged(event->globalPosition());
}

void PanelWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (handlers_.released) handlers_.released(event->position());
}

void PanelWindow::wheelEvent(QWheelEvent* event) {
  if (handlers_.wheel) handlers_.wheel(-event->pixelDelta().y() - event->angleDelta().y() / 8.0);
}

}  // namespace palvo::shell::platform::qt
