// SearchField: the search text field of the settings and user-data pages (the filter fields and the dictionary
// search), with a placeholder from the string table and a two-way binding to a text. Every edit is handed to
// the binding at once (no settle delay: a caller that wants one waits itself); a text set from outside is
// written into the field only when it differs, so the insertion point is not disturbed while the user types.
// Shared by the settings panes and the user-data pages.
#pragma once

#include <QLineEdit>
#include <functional>
#include <string>

#include "shell/strings/display_language_store.h"

namespace palvo::shell::settings::qt {

enum class ControlSize { mini, small, regular, large, extraLarge };

class SearchField : public QLineEdit {
  Q_OBJECT
 public:
  using Binding = std::function<void(const std::string& text)>;

  SearchField(const strings::DisplayLanguageStore& language, strings::StringKey placeholder_key, Binding on_edit,
              QWidget* parent = nullptr);

  // The bound text changed elsewhere (a page clearing its filter): written into the field only when it differs.
  void setBoundText(const std::string& text);
  std::string boundText() const { return text().toStdString(); }
  void setPlaceholderKey(strings::StringKey key);

  // Extra large has no control of its own and takes the large size; the font follows the size.
  void setControlSize(ControlSize size);
  ControlSize controlSize() const { return size_; }
  static ControlSize effectiveSize(ControlSize requested);
  static double fontPointSize(ControlSize size);

  void retranslate();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  const strings::DisplayLanguageStore& language_;
  strings::StringKey placeholder_key_;
  Binding on_edit_;
  ControlSize size_ = ControlSize::regular;
};

}  // namespace palvo::shell::settings::qt
