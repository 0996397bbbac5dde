// The shortcut key recorder field: a small centred field showing a chord or "None", with a clear button beside
// a shown chord. A click (or keyboard focus, or accessibility) starts recording; while it records, every key
// press of the application is offered to the core through the model and swallowed, and the global shortcuts
// are off. The states are ShortcutRecorder's; this widget only forwards events and shows them.
#pragma once

#include <QLineEdit>
#include <memory>

#include "shell/settings/window/shortcut_recorder.h"
#include "shell/strings/display_language_store.h"

namespace palvo::shell::settings::qt {

class ShortcutRecorderField : public QLineEdit {
  Q_OBJECT
 public:
  ShortcutRecorderField(const strings::DisplayLanguageStore& language, ShortcutRecorder::Environment environment,
                        QWidget* parent = nullptr);
  ~ShortcutRecorderField() override;

  ShortcutRecorder& recorder() { return recorder_; }
  // The owning row's update: replaces the chord only when its raw value differs.
  void setChord(std::optional<ComposingKeyChord> chord);
  void refresh();
  // The rectangle of the clear button, in the field's coordinates; empty when none shows.
  QRect clearButtonRect() const;

  QSize sizeHint() const override;

  // The accessibility actions: press starts recording (false without a window), delete clears the chord (false
  // when there was none). Offered as the "Press" and "Delete" actions of the field's accessible button.
  bool accessibilityPress();
  bool accessibilityDelete();
  static QString deleteActionName() { return QStringLiteral("Delete"); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void start();
  void stop();
  void afterModel();

  const strings::DisplayLanguageStore& language_;
  ShortcutRecorder recorder_;
  bool filtering_ = false;
};

}  // namespace palvo::shell::settings::qt
