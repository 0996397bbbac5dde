#include "shell/platform/qt/panel_window.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <string>

#include <xcb/xcb.h>

namespace palvo::shell::platform::qt {

PanelWindow::PanelWindow(Handlers handlers) : QWidget(nullptr), handlers_(std::move(handlers)) {
  // A tool tip window is never managed as an application window: no frame, no task bar entry, no focus.
  setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint |
                 Qt::NoDropShadowWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_X11DoNotAcceptFocus);
  setFocusPolicy(Qt::NoFocus);
  shapedByPainting_ = !displayCompositesTranslucency();
}

bool displayCompositesTranslucency() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return true;
  xcb_connection_t* connection = x11->connection();
  // The compositing manager owns the selection _NET_WM_CM_S<screen>; our windows are on the first screen.
  const std::string name = "_NET_WM_CM_S0";
  auto* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  if (!atom) return true;
  auto* owner = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
  const bool composited = owner && owner->owner != XCB_NONE;
  free(owner);
  free(atom);
  return composited;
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
  if (!shapedByPainting_) {
    QPainter painter(this);
    handlers_.paint(painter, size());
    return;
  }
  // Painted aside first, so that what the painting leaves clear (alpha under one half) is cut out of the window.
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter aside(&image);
    handlers_.paint(aside, size());
  }
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, image);
  painter.end();
  const QRegion shape(QBitmap::fromImage(image.createAlphaMask()));
  // An unchanged mask is no change to the window (setMask would not repaint for it).
  if (shape != mask()) setMask(shape);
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
