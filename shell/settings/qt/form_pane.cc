/*
 * Turns the model's description of sections and controls into widgets and connects both
 * directions. The constructor creates a picker or a switch for each control and files it under the
 * control's id, which is the only link between widget and model afterwards. User changes go to the
 * model by id, and refresh() then reads all values back; store notifications for the observed keys
 * take the same path.
 */
#include "shell/settings/qt/form_pane.h"

#include <QSignalBlocker>

#include "shell/platform/qt/qt_text.h"

namespace palvo::shell::settings::qt {

namespace {

using palvo::shell::platform::qt::qtext;

}  // namespace

FormPane::FormPane(std::unique_ptr<FormPaneModel> model, SettingsStore store,
                   const strings::DisplayLanguageStore& language, const std::function<void(GroupedForm&)>& extra,
                   QWidget* inset, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), language_(language) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  form_ = new GroupedForm(this);
  layout->addWidget(form_, 1);
  const auto& resolver = language_.resolver();
  for (const auto& section : model_->sections()) {
    FormSection* frame = form_->addSection(section.header ? formLabel(qtext(resolver.text(*section.header)), true) : nullptr);
    for (const auto& control : section.controls) {
      // Copied so that the handlers hold the id itself and not a reference to the loop's control.
      const int id = control.id;
      auto* label = formLabel(qtext(resolver.text(control.label)));
      labels_[id] = label;
      if (control.kind == FormControl::Kind::picker) {
        auto* picker = new QComboBox;
        // Items keep the order of the options, because the item index is what pickOption()
        // receives and selectedOption() returns.
        for (const auto& option : control.options) picker->addItem(qtext(option.resolve(resolver)));
        picker->setAccessibleName(label->text());
        picker->setMinimumWidth(170);
        connect(picker, &QComboBox::activated, this, [this, id](int index) {
          model_->pickOption(id, index);
          // The store may refuse (the input mode without the core's answer): show what is stored.
          refresh();
        });
        pickers_[id] = picker;
        frame->addRow(label, picker, control.indented ? 16 : 0);
      } else {
        auto* toggle = new SwitchControl;
        toggle->setAccessibleName(label->text());
        // Unlike activated, toggled also fires when code changes the state; refresh() blocks it,
        // or each redraw would write to the model again.
        connect(toggle, &QAbstractButton::toggled, this, [this, id](bool on) {
          model_->setOn(id, on);
          refresh();
        });
        switches_[id] = toggle;
        frame->addRow(label, toggle, control.indented ? 16 : 0);
      }
    }
  }
  if (extra) extra(*form_);
  FormSection* reset_section = form_->addSection();
  reset_ = new WideActionRow(language_, strings::StringKey::themeEditorResetAll, [this] {
    model_->resetToDefaults();
    refresh();
  });
  reset_section->addWide(reset_);
  // Adds the closing stretch, so it has to follow the last section, including those from `extra`.
  form_->finish();
  if (inset) layout->addWidget(inset, 0);

  for (const auto name : model_->observedKeys()) {
    observations_.push_back(store.observeChanges(name, [this] { refresh(); }));
  }
  refresh();
}

// Enabled state is read along with the value, since changing one control can enable or disable
// another. The label is dimmed together with its control.
void FormPane::refresh() {
  for (const auto& [id, picker] : pickers_) {
    const QSignalBlocker quiet(picker);
    picker->setCurrentIndex(model_->selectedOption(id));
    picker->setEnabled(model_->isEnabled(id));
    labels_[id]->setEnabled(model_->isEnabled(id));
  }
  for (const auto& [id, toggle] : switches_) {
    const QSignalBlocker quiet(toggle);
    toggle->setChecked(model_->isOn(id));
    toggle->setEnabled(model_->isEnabled(id));
    labels_[id]->setEnabled(model_->isEnabled(id));
    toggle->update();
  }
}

// Null for an unknown id and also for the id of a switch, as the two kinds are kept in separate
// maps.
QComboBox* FormPane::picker(int id) const {
  const auto it = pickers_.find(id);
  return it == pickers_.end() ? nullptr : it->second;
}

SwitchControl* FormPane::switchControl(int id) const {
  const auto it = switches_.find(id);
  return it == switches_.end() ? nullptr : it->second;
}

}  // namespace palvo::shell::settings::qt
