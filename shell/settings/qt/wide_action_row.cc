/*
 * Turns a string key and a callback into a push button that paints itself instead of using the
 * style's button look. The constructor fills the title through retranslate, which a language
 * change runs again. The size hints and the painting both work from that stored title, so neither
 * looks the string up.
 */
#include "shell/settings/qt/wide_action_row.h"

#include <QEvent>
#include <QPainter>

namespace palvo::shell::settings::qt {

WideActionRow::WideActionRow(const strings::DisplayLanguageStore& language, strings::StringKey title_key,
                             std::function<void()> action, Role role, QWidget* parent)
    : QAbstractButton(parent), language_(language), title_key_(title_key), role_(role) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // An empty action is never connected, because calling an empty std::function throws; the row
  // then still emits clicked for other listeners.
  if (action) connect(this, &QAbstractButton::clicked, this, [run = std::move(action)] { run(); });
  retranslate();
}

void WideActionRow::retranslate() {
  const auto text = language_.resolver().text(title_key_);
  setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  setAccessibleName(this->text());
  updateGeometry();
  update();
}

QColor WideActionRow::titleColour() const {
  if (role_ == Role::destructive) {
    // A red that reads on both light and dark backgrounds.
    return palette().color(QPalette::Window).lightness() < 128 ? QColor(0xff, 0x45, 0x3a) : QColor(0xd7, 0x00, 0x15);
  }
  // Role::cancel lands here too and looks the same as Role::none.
  return palette().color(QPalette::Highlight);
}

QSize WideActionRow::sizeHint() const {
  const QFontMetrics metrics(font());
  // The height has a floor of 28: a font 14 high gives 26 and is raised to 28, one 20 high gives
  // 32.
  return {metrics.horizontalAdvance(text()) + 24, std::max(28, metrics.height() + 12)};
}

QSize WideActionRow::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 8, std::max(28, metrics.height() + 12)};
}

void WideActionRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isDown()) {
    QColor pressed = palette().color(QPalette::Text);
    pressed.setAlpha(28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(pressed);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 5, 5);
  }
  QColor colour = titleColour();
  if (!isEnabled()) colour.setAlpha(110);
  painter.setPen(colour);
  painter.drawText(rect(), Qt::AlignCenter, text());
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    // Clears the brush left by the pressed background, which would otherwise fill the focus ring
    // of a row that is both pressed and focused.
    painter.setBrush(Qt::NoBrush);
    // The inset of 1 keeps the 1.5 wide stroke inside the widget, since it reaches 0.75 beyond the
    // rectangle's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
  }
}

void WideActionRow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QAbstractButton::changeEvent(event);
}

}  // namespace palvo::shell::settings::qt
