// The shortcuts pane: the core's composing rows (one recorder per field), the read-only caret row, the three
// groups of global shortcuts, and the reset. Recordings go to ShortcutPaneModel; the pane then shows the new
// table in place (a change in the table's shape is rebuilt on the next turn of the loop, never under the field
// that is reporting).
#pragma once

#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "shell/settings/qt/form_widgets.h"
#include "shell/settings/qt/shortcut_recorder_field.h"
#include "shell/settings/qt/wide_action_row.h"
#include "shell/settings/window/shortcut_pane.h"

namespace palvo::shell::settings::qt {

class ShortcutPane : public QWidget {
  Q_OBJECT
 public:
  ShortcutPane(std::unique_ptr<ShortcutPaneModel> model, const strings::DisplayLanguageStore& language,
               ShortcutRecorder::Environment recorders, QWidget* parent = nullptr);

  ShortcutPaneModel& model() { return *model_; }
  ShortcutRecorderField* composingField(const std::string& settings_key) const;
  ShortcutRecorderField* globalField(ShortcutAction action) const;
  WideActionRow* resetRow() const { return reset_; }
  // The shown chords, read again from the model and the registry.
  void refresh();

 private:
  void build();
  std::vector<std::string> shape() const;

  std::unique_ptr<ShortcutPaneModel> model_;
  const strings::DisplayLanguageStore& language_;
  ShortcutRecorder::Environment environment_;
  GroupedForm* form_ = nullptr;
  WideActionRow* reset_ = nullptr;
  QLabel* caret_chords_ = nullptr;
  std::map<std::string, ShortcutRecorderField*> composing_;
  std::map<ShortcutAction, ShortcutRecorderField*> global_;
  std::vector<std::string> built_shape_;
  bool rebuild_pending_ = false;
};

}  // namespace palvo::shell::settings::qt
