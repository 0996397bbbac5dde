// A pane drawn from a FormPaneModel: its sections of pickers and switches, then the "Reset to Defaults" row.
// Every change goes to the model, which writes the preference store; the pane redraws its values whenever one
// of the model's keys changes, whoever wrote it.
#pragma once

#include <QComboBox>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "shell/platform/handle.h"
#include "shell/settings/qt/form_widgets.h"
#include "shell/settings/qt/wide_action_row.h"
#include "shell/settings/settings_store.h"
#include "shell/settings/window/form.h"
#include "shell/strings/display_language_store.h"

namespace palvo::shell::settings::qt {

class FormPane : public QWidget {
  Q_OBJECT
 public:
  // `extra` adds sections between the model's sections and the reset row (the general pane's update rows);
  // `inset` is placed below the scrolling form (the dictionary search panel).
  FormPane(std::unique_ptr<FormPaneModel> model, SettingsStore store, const strings::DisplayLanguageStore& language,
           const std::function<void(GroupedForm&)>& extra = {}, QWidget* inset = nullptr, QWidget* parent = nullptr);

  FormPaneModel& model() { return *model_; }
  // The value and enabled state of every control, read again from the model.
  void refresh();
  QComboBox* picker(int id) const;
  SwitchControl* switchControl(int id) const;
  WideActionRow* resetRow() const { return reset_; }
  GroupedForm* form() const { return form_; }

 private:
  std::unique_ptr<FormPaneModel> model_;
  const strings::DisplayLanguageStore& language_;
  GroupedForm* form_ = nullptr;
  WideActionRow* reset_ = nullptr;
  std::map<int, QComboBox*> pickers_;
  std::map<int, SwitchControl*> switches_;
  std::map<int, QLabel*> labels_;
  std::vector<platform::Observation> observations_;
};

}  // namespace palvo::shell::settings::qt
