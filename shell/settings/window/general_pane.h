// The general pane: the fourteen typing and output controls with their enabling rules, the version and update
// rows, and the reset. The input mode goes through the core's switch and the display language through its store;
// everything else is written straight into the preference store.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/settings/settings_store.h"
#include "shell/settings/window/form.h"
#include "shell/strings/display_language_store.h"
#include "shell/updates/update_installation.h"
#include "shell/updates/update_manifest.h"

namespace palvo::shell::settings {

enum class GeneralControl {
  inputScript, keyboardLayout, toneKeys, cAffricate, fHyphen, candidateWindow, literalRomanCandidate,
  outputScript, outputBothScripts, khinsiannInHanji, syllableSeparator, nasalMarker, autoSpace, displayLanguage
};

class GeneralPaneModel final : public FormPaneModel {
 public:
  GeneralPaneModel(SettingsStore store, strings::DisplayLanguageStore& language, InputModeSwitcher switcher);

  const std::vector<FormSection>& sections() const override { return sections_; }
  int selectedOption(int id) const override;
  void pickOption(int id, int index) override;
  bool isOn(int id) const override;
  void setOn(int id, bool on) override;
  bool isEnabled(int id) const override;
  void resetToDefaults() override;
  std::vector<std::string_view> observedKeys() const override;

 private:
  SettingsStore store_;
  strings::DisplayLanguageStore& language_;
  InputModeSwitcher switcher_;
  std::vector<FormSection> sections_;
};

// The update row of the general pane: the installed version with a manual check, or the waiting version with
// the control its installation offer calls for, and the note while the system blocks notices.
struct UpdateRow {
  enum class Control { checkNow, downloadLink, downloadAndInstall, progress, retry, install };
  std::string label;                   // "Current version 1.2" or "Version 1.3 is available"
  bool installFailedNote = false;      // "Install failed" under the pending version
  Control control = Control::checkNow;
  std::optional<std::string> downloadPageURL;  // downloadLink

  static UpdateRow choose(const std::optional<updates::UpdateManifest>& pending,
                          const std::function<updates::Offer(const updates::UpdateManifest&)>& offerFor,
                          const std::string& installedVersion, const strings::StringResolver& resolver);
  friend bool operator==(const UpdateRow&, const UpdateRow&) = default;
};

}  // namespace palvo::shell::settings
