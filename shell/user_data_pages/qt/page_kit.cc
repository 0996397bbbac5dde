/*
 * Supplies the pieces that the user-data pages are put together from: confirmation, progress
 * overlay, message alert, list controls, section layout and the empty-state picture. PageChrome
 * watches the page for resizing and keeps its overlay centred, disables the content while work has
 * a label to show, and tracks the current message so that repeated calls don't reopen it.
 * ListControls reports clicks through callbacks and is told its state through update(). Texts are
 * looked up through pageText(), and retranslate() repeats the look-up when the language changes.
 */
#include "shell/user_data_pages/qt/page_kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include "shell/platform/qt/romanisation_font.h"

namespace palvo::shell::user_data_pages::qt {
QString pageText(const strings::DisplayLanguageStore& language, StringKey key) {
  return QString::fromUtf8(language.resolver().text(key));
}

// The returned function keeps a reference to the language store, which must outlive it. Texts are
// looked up at each call, so a question follows the language in use at that moment.
EraseConfirmation askBeforeErasing(const strings::DisplayLanguageStore& language) {
  return [&language](QWidget* parent, StringKey title) {
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowModality(Qt::WindowModal);
    box.setText(pageText(language, title));
    box.setInformativeText(pageText(language, StringKey::commonCannotBeUndone));
    auto* erase = box.addButton(pageText(language, StringKey::commonDelete), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(pageText(language, StringKey::commonCancel), QMessageBox::RejectRole);
    // Return and Escape both lead to Cancel, so erasing takes a deliberate choice of the other
    // button.
    box.setDefaultButton(static_cast<QPushButton*>(cancel));
    box.setEscapeButton(cancel);
    box.exec();
    // True only for the delete button; closing the box in another way counts as a refusal.
    return box.clickedButton() == erase;
  };
}

PageChrome::PageChrome(QWidget* page, QWidget* content, const strings::DisplayLanguageStore& language,
                       platform::Scheduler& loop)
    : QObject(page),
      page_(page),
      content_(content),
      language_(language),
      overlay_(new QFrame(page)),
      overlayLabel_(new QLabel(overlay_)),
      indicator_(loop, [this] { indicatorChanged(); }) {
  overlay_->setObjectName("slowWorkIndicator");
  overlay_->setStyleSheet(
      "#slowWorkIndicator { background: palette(window); border: 1px solid palette(mid); border-radius: 12px; }");
  auto* layout = new QVBoxLayout(overlay_);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(8);
  auto* progress = new QProgressBar(overlay_);
  progress->setRange(0, 0);  // indeterminate
  progress->setTextVisible(false);
  progress->setFixedWidth(120);
  layout->addWidget(progress, 0, Qt::AlignHCenter);
  layout->addWidget(overlayLabel_, 0, Qt::AlignHCenter);
  overlay_->hide();
  // The overlay is in no layout of the page, so the filter is what tells it about a new page size.
  page->installEventFilter(this);
}

bool PageChrome::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_ && event->type() == QEvent::Resize) place();
  // Returning false lets the page handle the event as usual.
  return false;
}

// The size is adjusted first because the label's text may have changed. A 200 wide overlay on a
// 600 wide page then lands at x = 200.
void PageChrome::place() {
  overlay_->adjustSize();
  overlay_->move((page_->width() - overlay_->width()) / 2, (page_->height() - overlay_->height()) / 2);
}

void PageChrome::indicatorChanged() {
  const auto& label = indicator_.label();
  // Input is blocked exactly while there is a label. The overlay is a child of the page, not of
  // the content, so it stays enabled.
  content_->setEnabled(!label);
  if (!label) {
    overlay_->hide();
    return;
  }
  overlayLabel_->setText(pageText(language_, *label));
  place();
  overlay_->show();
  overlay_->raise();
}

// Brings the alert in line with the message; no message closes it. While an alert exists a new
// message only replaces its texts, and the callback given when the alert was created is the one
// that runs at the end.
void PageChrome::show(const std::optional<UserDataPageMessage>& message, std::function<void()> dismissed) {
  if (message == shown_) return;
  // Stored before close() or open(), so a nested call with the same message returns at the top.
  shown_ = message;
  if (!message) {
    if (alert_) alert_->close();
    return;
  }
  if (!alert_) {
    alert_ = new QMessageBox(page_);
    alert_->setWindowModality(Qt::WindowModal);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    alert_->addButton(pageText(language_, StringKey::commonOk), QMessageBox::AcceptRole);
    alert_->setStyleSheet("QLabel { min-width: 280px; }");
    QObject::connect(alert_, &QMessageBox::finished, this, [this, dismissed] {
      // Forgotten before the callback runs, so that the same message can be shown again later and
      // a call back into show() sees the new state.
      shown_.reset();
      dismissed();
    });
  }
  alert_->setText(QString::fromStdString(message->title(language_.resolver())));
  alert_->setInformativeText(QString::fromStdString(message->detail(language_.resolver()).value_or("")));
  alert_->open();
}

void PageChrome::retranslate() {
  if (const auto& label = indicator_.label()) overlayLabel_->setText(pageText(language_, *label));
  // The message itself is kept in shown_, not its text, so an open alert can be worded again.
  if (alert_ && shown_) {
    alert_->setText(QString::fromStdString(shown_->title(language_.resolver())));
    alert_->setInformativeText(QString::fromStdString(shown_->detail(language_.resolver()).value_or("")));
  }
}

// The add button and the row action exist only if their labels were given, so add_ and rowAction_
// may stay null and are tested before use.
ListControls::ListControls(const strings::DisplayLanguageStore& language, Actions actions, QWidget* parent)
    : QWidget(parent), language_(language), actions_(std::move(actions)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto glyph = [this](const char* symbol, std::function<void()> action) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromUtf8(symbol));
    button->setFixedSize(28, 22);  // a 20 by 14 glyph frame inside the bordered button
    button->setAutoRaise(false);
    // The action is copied into the handler, and an empty one makes the button do nothing.
    QObject::connect(button, &QToolButton::clicked, this, [action] {
      if (action) action();
    });
    return button;
  };
  if (actions_.addLabel) {
    add_ = glyph("+", actions_.add);
    row->addWidget(add_);
  }
  remove_ = glyph("\u2212", actions_.remove);
  row->addWidget(remove_);
  if (actions_.rowActionLabel) {
    rowAction_ = new QToolButton(this);
    QObject::connect(rowAction_, &QToolButton::clicked, this, [this] {
      if (actions_.rowAction) actions_.rowAction();
    });
    row->addWidget(rowAction_);
  }
  row->addStretch(1);
  pageLabel_ = new QLabel(this);
  makeSecondary(pageLabel_);
  row->addWidget(pageLabel_);
  previous_ = glyph("\u2039", actions_.backward);
  next_ = glyph("\u203a", actions_.forward);
  row->addWidget(previous_);
  row->addWidget(next_);
  retranslate();
  // A starting state of "1 / 1" with both arrows off, until the owner calls update().
  update(false, false, false, 0, 1);
}

// The page counts from 0 but is displayed from 1. Page 1 of 3 reads "2 / 3" with both arrows on;
// on page 2 the test 2 + 1 < 3 fails and the next arrow goes off.
void ListControls::update(bool removeEnabled, bool rowActionShown, bool rowActionEnabled, std::int64_t page,
                          std::int64_t pageCount) {
  remove_->setEnabled(removeEnabled);
  if (rowAction_) {
    rowAction_->setVisible(rowActionShown);
    rowAction_->setEnabled(rowActionEnabled);
  }
  pageLabel_->setText(QString::number(page + 1) + " / " + QString::number(pageCount));
  previous_->setEnabled(page >= 1);
  next_->setEnabled(page + 1 < pageCount);
}

void ListControls::retranslate() {
  // The glyph buttons carry only a symbol, so screen readers need a name. The label can be
  // dereferenced because add_ is created only when it is set.
  if (add_) add_->setAccessibleName(pageText(language_, *actions_.addLabel));
  remove_->setAccessibleName(pageText(language_, StringKey::commonDelete));
  if (rowAction_) rowAction_->setText(pageText(language_, *actions_.rowActionLabel));
  previous_->setAccessibleName(pageText(language_, StringKey::commonPagePrevious));
  next_->setAccessibleName(pageText(language_, StringKey::commonPageNext));
}

// A section without a header gets a gap of 12 above it, except at the very top of the form. A
// header is expected to bring its own space, as headerRow() does.
settings::qt::FormSection* addSection(settings::qt::GroupedForm* form, QWidget* header) {
  if (header)
    form->column()->addWidget(header);
  else if (form->column()->count() > 0)
    form->column()->addSpacing(12);
  auto* section = new settings::qt::FormSection;
  form->column()->addWidget(section);
  return section;
}

QWidget* padded(QWidget* widget, int vertical) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, vertical, 0, vertical);
  layout->addWidget(widget);
  return box;
}

// The title is required, while trailing may be null. The layout makes both labels children of the
// returned widget.
QWidget* headerRow(QLabel* title, QLabel* trailing) {
  auto* header = new QWidget;
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 10, 8, 0);  // as the settings window's section headers
  title->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(title);
  row->addStretch(1);
  if (trailing) {
    makeSecondary(trailing);
    row->addWidget(trailing);
  }
  return header;
}

QWidget* importExportRow(QToolButton* importButton, QToolButton* exportButton) {
  auto* widget = new QWidget;
  auto* row = new QHBoxLayout(widget);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  row->addWidget(importButton);
  row->addWidget(exportButton);
  return widget;
}

// The button has no text until the caller sets one. Unlike in ListControls the action is called
// without a test, so it must not be empty.
QToolButton* textButton(std::function<void()> action) {
  auto* button = new QToolButton;
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QObject::connect(button, &QToolButton::clicked, button, [action] { action(); });
  return button;
}

void makeSecondary(QLabel* label) { label->setForegroundRole(QPalette::PlaceholderText); }

void showRomanisation(QWidget* widget) { widget->setFont(platform::qt::romanisationFont(widget->font())); }

// Draws on a 44 by 34 logical canvas. At a ratio of 2 the pixmap has 88 by 68 device pixels, and
// because the ratio is set before the painter starts, the coordinates below stay the same.
QPixmap traySymbol(const QColor& colour, qreal devicePixelRatio) {
  QPixmap pixmap(QSize(44, 34) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  // A new pixmap has undefined contents, so it is cleared before drawing.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tray;
  tray.moveTo(4, 18);
  tray.lineTo(11, 4);
  tray.lineTo(33, 4);
  tray.lineTo(40, 18);
  tray.lineTo(40, 28);
  tray.quadTo(40, 31, 37, 31);
  tray.lineTo(7, 31);
  tray.quadTo(4, 31, 4, 28);
  tray.closeSubpath();
  // The closed outline ends above; this second, open line is the front edge with its dip in the
  // middle.
  tray.moveTo(4, 18);
  tray.lineTo(15, 18);
  tray.lineTo(17, 23);
  tray.lineTo(27, 23);
  tray.lineTo(29, 18);
  tray.lineTo(40, 18);
  painter.drawPath(tray);
  return pixmap;
}

// A QLabel shows either text or a pixmap, so each branch clears the other kind first. The picture
// needs an accessible name, while the text speaks for itself and its name is cleared.
void showEmptyState(QLabel* label, const strings::DisplayLanguageStore& language, bool filtered,
                    StringKey accessibilityLabel) {
  if (filtered) {
    label->setPixmap({});
    label->setText(pageText(language, StringKey::dictionaryNoResults));
    makeSecondary(label);
    label->setAccessibleName({});
  } else {
    label->setText({});
    label->setPixmap(traySymbol(label->palette().color(QPalette::Mid), label->devicePixelRatioF()));
    label->setAccessibleName(pageText(language, accessibilityLabel));
  }
}

// Tests the top-level window, not the page, so a page hidden inside a visible window still gives
// true.
bool panelHostVisible(const QWidget* page) {
  const QWidget* window = page->window();
  return window && window->isVisible();
}

}  // namespace palvo::shell::user_data_pages::qt
