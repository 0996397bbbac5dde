// The dictionary sources pane: the twenty-five source switches in their sections (the twelve sub-collections of
// the MOE dictionary set in and greyed out while it is off) and the reset. The dictionary search panel below the
// form belongs to the user-data pages; the pane only makes room for it.
#pragma once

#include <span>

#include "shell/settings/settings_store.h"
#include "shell/settings/window/form.h"

namespace palvo::shell::settings {

class DictionarySourcesPaneModel final : public FormPaneModel {
 public:
  explicit DictionarySourcesPaneModel(SettingsStore store);

  const std::vector<FormSection>& sections() const override { return sections_; }
  int selectedOption(int) const override { return -1; }
  void pickOption(int, int) override {}
  bool isOn(int id) const override;
  void setOn(int id, bool on) override;
  bool isEnabled(int id) const override;
  void resetToDefaults() override;
  std::vector<std::string_view> observedKeys() const override;

  // The key behind a switch id (ids are positions in kDictionarySourceResetKeys).
  static const BoolKey& key(int id);

 private:
  SettingsStore store_;
  std::vector<FormSection> sections_;
};

}  // namespace palvo::shell::settings
