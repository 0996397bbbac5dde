// Helpers of the desktop road's tests: requests as the shell sends them, a recording engine in front of the
// real dispatcher, a small lexicon written at test time, and effects in a form a person reads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/core/engine/bridge.h"
#include "desktop_shell.pb.h"
#include "envelope.pb.h"

namespace palvo_macos_ffi::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Records every engine request; answers with `script` when it gives an answer, else through the dispatcher.
class RecordingEngine final : public palvo_desktop_core::engine::bridge::EngineTransport {
 public:
  std::vector<std::uint8_t> exchange(std::span<const std::uint8_t> bytes) override;

  std::function<std::optional<palvo::engine::Response>(const palvo::engine::Request&)> script;
  std::vector<palvo::engine::Request> requests;
  // The payload members of the recorded requests, by name: "lexicon.install", "user_data.open", "composing.append".
  std::vector<std::string> methods() const;
};

// 臺 tâi, 臺灣 tâi-uân, 人 lâng: the four artefacts in `folder`.
void write_small_lexicon(const std::string& folder);

// Requests.
palvo::desktop_shell::DesktopRequest configure(std::optional<std::string> data, std::optional<std::string> dictionaries);
palvo::desktop_shell::DesktopRequest prepare();
palvo::desktop_shell::DesktopRequest activate(std::uint64_t token);
palvo::desktop_shell::DesktopRequest release(std::uint64_t token);
palvo::desktop_shell::PanelState panel(std::optional<std::uint32_t> selected = std::nullopt, bool on_screen = false,
                                       std::map<std::uint32_t, std::uint32_t> slots = {});
// A typed character: its text as both texts, no key code.
palvo::desktop_shell::KeyEvent typed(std::string text);
// Return, Escape, Backspace with their platform key codes.
palvo::desktop_shell::KeyEvent return_key();
palvo::desktop_shell::KeyEvent escape_key();
palvo::desktop_shell::DesktopRequest key(std::uint64_t token, palvo::desktop_shell::KeyEvent event,
                                         palvo::desktop_shell::PanelState state = panel());
palvo::desktop_shell::DesktopRequest with_settings(palvo::desktop_shell::DesktopRequest request,
                                                   const std::map<std::string, std::string>& texts,
                                                   const std::map<std::string, bool>& switches = {});

// "marked tâi|3", "clear", "insert 臺", "swap , ", "arm", "list 臺灣 臺 anchor=6", "closed", "navigate 7",
// "flash 1/2".
std::vector<std::string> describe(const palvo::desktop_shell::SessionReply& reply);

}  // namespace palvo_macos_ffi::testing
