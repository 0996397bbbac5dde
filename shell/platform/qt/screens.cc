/*
 * Asks Qt afresh on each call for the screens and the pointer, and turns its integer geometry into
 * doubles.
 */
#include "shell/platform/qt/screens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace palvo::shell::platform::qt {

namespace {
Rect rectOf(const QRect& r) { return {double(r.x()), double(r.y()), double(r.width()), double(r.height())}; }
}  // namespace

std::vector<Screen> QtScreens::screens() const {
  std::vector<Screen> list;
  auto* primary = QGuiApplication::primaryScreen();
  // The primary screen goes in first, so front() is the main one; the loop then skips it to avoid
  // a duplicate.
  if (primary)
    list.push_back({rectOf(primary->geometry()), rectOf(primary->availableGeometry()), primary->devicePixelRatio()});
  for (auto* screen : QGuiApplication::screens())
    if (screen != primary)
      list.push_back({rectOf(screen->geometry()), rectOf(screen->availableGeometry()), screen->devicePixelRatio()});
  return list;
}

Point QtScreens::pointer() const {
  const auto p = QCursor::pos();
  return {double(p.x()), double(p.y())};
}

}  // namespace palvo::shell::platform::qt
