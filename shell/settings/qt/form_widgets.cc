/*
 * Draws and lays out the building blocks of a settings form: a switch, a framed section of rows,
 * and a scrolling column of sections. A form creates its sections in order, each section stacks
 * its rows, and finish() closes the column once the last one is in. Colours are chosen from the
 * palette at paint time, so a repaint follows a change between light and dark.
 */
#include "shell/settings/qt/form_widgets.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace palvo::shell::settings::qt {

namespace {

// Judged by the window background: a lightness below 128, the middle of the 0 to 255 scale, counts
// as dark.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

}  // namespace

SwitchControl::SwitchControl(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SwitchControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // All measures derive from the widget's size. At 40 by 22 the track is 38 by 20 with radius 10
  // and the knob is 16 wide; its left edge is at 3 when off and at 39 - 2 - 16 = 21 when on.
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double radius = track.height() / 2;
  QColor fill = isChecked() ? palette().color(QPalette::Highlight)
                            : (isDark(palette()) ? QColor(0x5a, 0x5a, 0x5e) : QColor(0xd6, 0xd6, 0xda));
  if (!isEnabled()) fill.setAlpha(90);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(track, radius, radius);
  const double knob = track.height() - 4;
  const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
  QColor knob_colour(Qt::white);
  if (!isEnabled()) knob_colour.setAlpha(170);
  painter.setBrush(knob_colour);
  painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
  if (hasFocus()) {
    painter.setPen(QPen(palette().color(QPalette::Highlight).lighter(130), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
  }
}

FormSection::FormSection(QWidget* parent) : QFrame(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(12, 4, 12, 4);
  layout_->setSpacing(0);
}

// The label takes the spare width and the control keeps to the right edge. Without a label a
// stretch does the same job, so controls stay aligned across rows.
QWidget* FormSection::addRow(QWidget* label, QWidget* control, int indent) {
  auto* row = new QWidget(this);
  row->setObjectName("formRow");
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(indent, 7, 0, 7);
  line->setSpacing(12);
  if (label) line->addWidget(label, 1);
  else line->addStretch(1);
  if (control) line->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
  layout_->addWidget(row);
  ++rows_;
  return row;
}

// The section becomes the widget's parent and so its owner. No margins are added, unlike in
// addRow().
QWidget* FormSection::addWide(QWidget* widget) {
  widget->setParent(this);
  layout_->addWidget(widget);
  ++rows_;
  return widget;
}

void FormSection::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = isDark(palette());
  const QColor fill = dark ? QColor(0x2c, 0x2c, 0x2e) : QColor(0xff, 0xff, 0xff);
  const QColor edge = dark ? QColor(0x3a, 0x3a, 0x3c) : QColor(0xe0, 0xe0, 0xe4);
  painter.setPen(QPen(edge, 1));
  painter.setBrush(fill);
  // The half-pixel inset centres the one-pixel pen inside the widget, so the border is not cut off
  // at the edges.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  // Hairlines between rows.
  painter.setPen(QPen(edge, 1));
  // Stops before the last item, which needs no line beneath it, and passes over hidden rows so
  // that they leave no stray line.
  for (int i = 0; i + 1 < layout_->count(); ++i) {
    const QWidget* row = layout_->itemAt(i)->widget();
    if (!row || !row->isVisible()) continue;
    // bottom() is the row's last pixel: a row at y 4 with height 36 gives 39, and the line runs
    // through its centre at 39.5.
    const double y = row->geometry().bottom() + 0.5;
    painter.drawLine(QPointF(12, y), QPointF(width() - 12, y));
  }
}

GroupedForm::GroupedForm(QWidget* parent)
    : QScrollArea(parent), content_(new QWidget), column_(new QVBoxLayout(content_)) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  column_->setContentsMargins(20, 16, 20, 20);
  column_->setSpacing(6);
  setWidget(content_);
  // setWidget() switches background filling on, so it must be turned off afterwards for the window
  // colour to show through.
  content_->setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
}

// A header brings its own top margin of 10. A section without one gets a gap of 12 instead, except
// at the very top of the form.
FormSection* GroupedForm::addSection(QLabel* header) {
  if (header) {
    header->setContentsMargins(8, 10, 0, 0);
    column_->addWidget(header);
  } else if (column_->count() > 0) {
    column_->addSpacing(12);
  }
  auto* section = new FormSection(content_);
  column_->addWidget(section);
  return section;
}

// The stretch takes up spare height and keeps the sections at the top; a section added later would
// land below it.
void GroupedForm::finish() { column_->addStretch(1); }

// With no parent given, the caller must put the label in a layout or otherwise take ownership.
// Secondary text uses the placeholder colour role, so it follows the palette.
QLabel* formLabel(const QString& text, bool secondary, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace palvo::shell::settings::qt
