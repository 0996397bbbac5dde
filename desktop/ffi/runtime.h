// The shell-protocol server: answers one decoded DesktopRequest member, or says why it will not.
// Until the desktop core joins the build it serves `version` only; members that need a configured core are
// refused NotConfigured (no configure can succeed yet) and the others are refused as not served.
#pragma once

#include <expected>
#include <mutex>
#include <string>

#include "desktop_shell.pb.h"

namespace palvo_macos_ffi::runtime {

inline constexpr std::string_view kCoreVersion = "3.9.0";

struct Refusal {
  enum class Kind { AlreadyConfigured, NotConfigured, Missing, NoSymbolTable, Settings, Unserved };
  Kind kind;
  std::string detail;  // the field path of Missing, the settings refusal of Settings, the member of Unserved

  // The warning's form: `NotConfigured`, `Missing("key.panel")`, `Unserved("configure")`.
  std::string debug_form() const;
};

class Shell {
 public:
  // The process-wide server state, created on first use.
  static Shell& instance();

  // `snapshot` is null when the request carried none; a present snapshot may be empty.
  std::expected<palvo::desktop_shell::DesktopResponse, Refusal> serve(
      const palvo::desktop_shell::DesktopRequest& request, const palvo::desktop_shell::SettingsSnapshot* snapshot);

 private:
  Shell() = default;
  std::mutex lock_;  // serialises version, configure, prepare and the session requests
};

}  // namespace palvo_macos_ffi::runtime
