// Desktop services and the screen list over Qt Widgets. Needs the application object (a QApplication).
#pragma once

#include "shell/platform/desktop_services.h"
#include "shell/platform/screens.h"

namespace palvo::shell::platform::qt {

class QtDesktopServices final : public DesktopServices {
 public:
  void beep() override;
  bool openUrl(const std::string& url) override;
  std::optional<std::filesystem::path> chooseFileToOpen(const FileChoice& choice) override;
  std::optional<std::filesystem::path> chooseFileToSave(const FileChoice& choice) override;
  int alert(const Alert& alert) override;
  std::vector<std::string> preferredLanguages() const override;

  // Whether openUrl would hand `url` to the desktop: an absolute http or https address with a host.
  static bool isOpenableUrl(const std::string& url);
};

}  // namespace palvo::shell::platform::qt
