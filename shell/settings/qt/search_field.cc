/*
 * A line edit that reports the user's typing through a callback and takes its placeholder from the
 * display language's string table. Text set by the program goes in without calling back, which
 * keeps the two directions of the binding from looping. The placeholder is read again when its key
 * or the language changes.
 */
#include "shell/settings/qt/search_field.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace palvo::shell::settings::qt {

namespace {

// The search field's magnifier, drawn so that it looks the same on every desktop.
QIcon magnifier(const QColor& colour) {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(colour, 3.2);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  painter.drawEllipse(QRectF(6, 6, 15, 15));
  painter.drawLine(QPointF(19, 19), QPointF(26, 26));
  return QIcon(picture);
}

}  // namespace

SearchField::SearchField(const strings::DisplayLanguageStore& language, strings::StringKey placeholder_key,
                         Binding on_edit, QWidget* parent)
    : QLineEdit(parent), language_(language), placeholder_key_(placeholder_key), on_edit_(std::move(on_edit)) {
  setClearButtonEnabled(true);
  addAction(magnifier(QColor(0x8e, 0x8e, 0x93)), QLineEdit::LeadingPosition);
  // Only the user's edits reach the binding (the clear button counts as one); setBoundText does not echo.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (on_edit_) on_edit_(text.toStdString());
  });
  retranslate();
}

void SearchField::setBoundText(const std::string& text) {
  const QString value = QString::fromStdString(text);
  // Setting the text would move the cursor to the end and drop the selection and undo history,
  // even for an equal value.
  if (this->text() != value) setText(value);
}

void SearchField::setPlaceholderKey(strings::StringKey key) {
  placeholder_key_ = key;
  retranslate();
}

void SearchField::retranslate() {
  const auto text = language_.resolver().text(placeholder_key_);
  const QString placeholder = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (placeholderText() != placeholder) setPlaceholderText(placeholder);
  // The field has no label of its own, so screen readers get the placeholder as its name.
  setAccessibleName(placeholder);
}

ControlSize SearchField::effectiveSize(ControlSize requested) {
  return requested == ControlSize::extraLarge ? ControlSize::large : requested;
}

double SearchField::fontPointSize(ControlSize size) {
  // pointSizeF is -1 for a font sized in pixels; 10 points then stand in, so small gives 10 * 0.85
  // = 8.5.
  const double regular = QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10.0;
  switch (effectiveSize(size)) {
    case ControlSize::mini: return regular * 0.75;
    case ControlSize::small: return regular * 0.85;
    case ControlSize::large: return regular * 1.15;
    default: return regular;
  }
}

void SearchField::setControlSize(ControlSize size) {
  const ControlSize effective = effectiveSize(size);
  // The comparison uses the effective size: asking for extra large on a large field changes
  // nothing, and size_ never holds extraLarge.
  if (effective == size_) return;
  size_ = effective;
  QFont sized = font();
  sized.setPointSizeF(fontPointSize(effective));
  setFont(sized);
  updateGeometry();
}

void SearchField::changeEvent(QEvent* event) {
  // Qt passes this event from a window down to its children, so a field relabels itself without
  // its page's help.
  if (event->type() == QEvent::LanguageChange) retranslate();
  QLineEdit::changeEvent(event);
}

}  // namespace palvo::shell::settings::qt
