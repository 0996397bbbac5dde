// The small desktop services the shell calls: the alert sound, opening a web page, the file choosers, a modal
// alert, and the user's preferred languages.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace palvo::shell::platform {

struct FileChoice {
  std::string title;
  std::vector<std::string> extensions;  // without the dot; empty allows every file
  std::optional<std::string> suggestedName;  // for saving
};

struct Alert {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // the first is the default
};

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  virtual void beep() = 0;
  // Only https and http addresses are opened; false for any other and when nothing could open it.
  virtual bool openUrl(const std::string& url) = 0;
  virtual std::optional<std::filesystem::path> chooseFileToOpen(const FileChoice& choice) = 0;
  virtual std::optional<std::filesystem::path> chooseFileToSave(const FileChoice& choice) = 0;
  // The index of the button pressed.
  virtual int alert(const Alert& alert) = 0;
  // Language tags, most preferred first; empty when the desktop names none.
  virtual std::vector<std::string> preferredLanguages() const = 0;
};

}  // namespace palvo::shell::platform
