// WideActionRow: the one-line command of a form section of its own ("Reset to Defaults", the user-data pages'
// whole-store commands): the title centred across the full row in the accent colour, or in red for a
// destructive command, with the whole row clickable. Shared by the settings panes and the user-data pages.
//
// The title is read from the DisplayLanguageStore again on QEvent::LanguageChange.
#pragma once

#include <QAbstractButton>
#include <functional>

#include "shell/strings/display_language_store.h"

namespace palvo::shell::settings::qt {

class WideActionRow : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Role { none, destructive, cancel };

  WideActionRow(const strings::DisplayLanguageStore& language, strings::StringKey title_key,
                std::function<void()> action, Role role = Role::none, QWidget* parent = nullptr);

  Role role() const { return role_; }
  // The colour the title is drawn in: the palette's red for a destructive row, the accent colour otherwise.
  QColor titleColour() const;
  void retranslate();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  const strings::DisplayLanguageStore& language_;
  strings::StringKey title_key_;
  Role role_;
};

}  // namespace palvo::shell::settings::qt
