// The appearance pane: the candidate window's appearance, layout, size and display mode, and the reset.
#pragma once

#include "shell/settings/settings_store.h"
#include "shell/settings/window/form.h"

namespace palvo::shell::settings {

enum class AppearanceControl { appearance, layout, size, displayMode };

class AppearancePaneModel final : public FormPaneModel {
 public:
  explicit AppearancePaneModel(SettingsStore store);

  const std::vector<FormSection>& sections() const override { return sections_; }
  int selectedOption(int id) const override;
  void pickOption(int id, int index) override;
  bool isOn(int) const override { return false; }
  void setOn(int, bool) override {}
  bool isEnabled(int) const override { return true; }
  void resetToDefaults() override;
  std::vector<std::string_view> observedKeys() const override;

 private:
  SettingsStore store_;
  std::vector<FormSection> sections_;
};

}  // namespace palvo::shell::settings
