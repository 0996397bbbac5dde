#include "shell/settings/qt/shortcut_recorder_field.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "shell/settings/qt/qt_key_event.h"

namespace palvo::shell::settings::qt {

namespace {

bool isModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
      return true;
    default:
      return false;
  }
}

// The field reads to assistive technology as a button whose value is the shown chord (or "None"), with a press
// that starts recording and a delete that clears the chord.
class RecorderAccessible : public QAccessibleWidget {
 public:
  explicit RecorderAccessible(ShortcutRecorderField* field) : QAccessibleWidget(field, QAccessible::Button) {}
  QString text(QAccessible::Text kind) const override {
    auto* shown = static_cast<ShortcutRecorderField*>(widget());
    if (kind == QAccessible::Value) return shown->text().isEmpty() && !shown->recorder().isRecording()
                                                ? shown->placeholderText()
                                                : shown->text();
    return QAccessibleWidget::text(kind);
  }
  QStringList actionNames() const override {
    return {QAccessibleActionInterface::pressAction(), ShortcutRecorderField::deleteActionName()};
  }
  void doAction(const QString& name) override {
    auto* field = static_cast<ShortcutRecorderField*>(widget());
    if (name == QAccessibleActionInterface::pressAction()) field->accessibilityPress();
    else if (name == ShortcutRecorderField::deleteActionName()) field->accessibilityDelete();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* recorderAccessible(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(ShortcutRecorderField::staticMetaObject.className()) && object->isWidgetType()) {
    return new RecorderAccessible(static_cast<ShortcutRecorderField*>(object));
  }
  return nullptr;
}

}  // namespace

ShortcutRecorderField::ShortcutRecorderField(const strings::DisplayLanguageStore& language,
                                             ShortcutRecorder::Environment environment, QWidget* parent)
    : QLineEdit(parent), language_(language), recorder_(std::move(environment)) {
  setReadOnly(true);
  setAlignment(Qt::AlignCenter);
  // No focus on click: a click on the clear button must not start recording; other clicks start it below.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setContextMenuPolicy(Qt::NoContextMenu);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  static const bool installed = [] {
    QAccessible::installFactory(recorderAccessible);
    return true;
  }();
  (void)installed;
  refresh();
}

ShortcutRecorderField::~ShortcutRecorderField() {
  if (filtering_) qApp->removeEventFilter(this);
  // The model's own destructor gives the global shortcuts back when it was recording.
}

QSize ShortcutRecorderField::sizeHint() const { return {130, QLineEdit::sizeHint().height()}; }

void ShortcutRecorderField::setChord(std::optional<ComposingKeyChord> chord) {
  recorder_.setChord(std::move(chord));
  refresh();
}

void ShortcutRecorderField::refresh() {
  const auto none = language_.resolver().text(strings::StringKey::desktopShortcutUnbound);
  setPlaceholderText(recorder_.isRecording() ? QString() : QString::fromUtf8(none.data(), static_cast<qsizetype>(none.size())));
  const std::string shown = recorder_.isRecording() || !recorder_.chord() ? std::string() : recorder_.chord()->display;
  setText(QString::fromStdString(shown));
  setTextMargins(0, 0, recorder_.showsClearButton() ? 18 : 0, 0);
  update();
}

QRect ShortcutRecorderField::clearButtonRect() const {
  if (!recorder_.showsClearButton()) return {};
  return QRect(width() - 20, (height() - 14) / 2, 14, 14);
}

bool ShortcutRecorderField::accessibilityPress() {
  if (!window() || !isVisible()) return false;
  setFocus(Qt::ShortcutFocusReason);
  start();
  return recorder_.isRecording();
}

bool ShortcutRecorderField::accessibilityDelete() {
  const bool cleared = recorder_.clear();
  refresh();
  return cleared;
}

void ShortcutRecorderField::start() {
  if (!recorder_.startRecording(window() != nullptr && isVisible())) return;
  if (!filtering_) {
    qApp->installEventFilter(this);
    filtering_ = true;
  }
  refresh();
}

void ShortcutRecorderField::stop() {
  if (filtering_) {
    qApp->removeEventFilter(this);
    filtering_ = false;
  }
  recorder_.endRecording();
  refresh();
}

void ShortcutRecorderField::afterModel() {
  if (!recorder_.isRecording()) {
    stop();
    if (hasFocus()) clearFocus();
  } else {
    refresh();
  }
}

void ShortcutRecorderField::mousePressEvent(QMouseEvent* event) {
  if (!recorder_.isRecording() && clearButtonRect().contains(event->position().toPoint())) {
    recorder_.clear();  // may rebuild the row later; nothing of this widget is touched after the owner hears
    refresh();
    return;
  }
  setFocus(Qt::MouseFocusReason);
  if (!recorder_.isRecording()) start();
}

void ShortcutRecorderField::mouseReleaseEvent(QMouseEvent*) {}

void ShortcutRecorderField::keyPressEvent(QKeyEvent* event) {
  // Idle: keys move focus as in any field but never type.
  if (!recorder_.isRecording() && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  event->accept();
}

void ShortcutRecorderField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // The window's first focus when it opens or comes back is no reason to record.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::OtherFocusReason) return;
  start();
}

void ShortcutRecorderField::focusOutEvent(QFocusEvent* event) {
  stop();
  QLineEdit::focusOutEvent(event);
}

bool ShortcutRecorderField::eventFilter(QObject* watched, QEvent* event) {
  if (!recorder_.isRecording()) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      // A modifier pressed on its own is no key of a chord: nothing to ask, nothing to refuse.
      if (isModifierKey(static_cast<QKeyEvent*>(event)->key())) return true;
      // Every key press of the application comes here and is swallowed, so none reaches a menu or a control.
      const auto result = recorder_.keyDown(toPlatformKeyEvent(*static_cast<QKeyEvent*>(event)));
      afterModel();
      return result == ShortcutRecorder::Event::swallow;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
      return true;
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton) return false;
      const QPoint local = mapFromGlobal(mouse->globalPosition().toPoint());
      const bool near = rect().adjusted(-3, -3, 3, 3).contains(local);
      const auto result = recorder_.mouseUp(near);
      afterModel();
      return result == ShortcutRecorder::Event::swallow;
    }
    case QEvent::WindowDeactivate:
      // The window gave up the keyboard (or was closed): recording ends, and nothing keeps the focus.
      if (watched == window()) {
        stop();
        clearFocus();
      }
      return false;
    case QEvent::Hide:
      if (watched == this) stop();
      return false;
    default:
      return false;
  }
}

void ShortcutRecorderField::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (recorder_.isRecording()) {
    // The caret in the centre.
    const int h = fontMetrics().ascent() + fontMetrics().descent();
    painter.fillRect(QRectF(width() / 2.0 - 1, (height() - h) / 2.0, 2, h), palette().color(QPalette::Highlight));
  }
  const QRect clear = clearButtonRect();
  if (!clear.isEmpty()) {
    QColor disc = palette().color(QPalette::PlaceholderText);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(clear);
    painter.setPen(QPen(palette().color(QPalette::Base), 1.5));
    const QRectF cross = QRectF(clear).adjusted(4, 4, -4, -4);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
  }
}

void ShortcutRecorderField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) refresh();
  QLineEdit::changeEvent(event);
}

}  // namespace palvo::shell::settings::qt
