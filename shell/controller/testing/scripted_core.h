// A stand-in for the desktop core's byte entry that behaves like a small core: one composition for the process,
// owned by the last activated token; letters compose, Space commits the highlighted candidate with an automatic
// space, Return commits without one, Escape cancels; the symbol picker's questions get fixed answers. Tests can
// answer any request themselves instead, or answer with raw bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "desktop_shell.pb.h"
#include "shell/app/desktop_core_bridge.h"

namespace palvo::shell::testing {

class ScriptedCore {
 public:
  using Override = std::function<std::optional<desktop_shell::DesktopResponse>(const desktop_shell::DesktopRequest&)>;

  DesktopCoreBridge::Transport transport();

  // Answers before the built-in behaviour when it gives a response.
  Override override_answer;
  // Answered instead of any response while set (for answers that do not decode).
  std::optional<std::vector<std::uint8_t>> raw_answer;

  // Every request in order, and a short line per request: "activate 1", "key 1 a", "commit_composition 1",
  // "cancel 1 (no settings)", "release 1", "insert_symbol 1 , swap", "key 2 , swap".
  std::vector<desktop_shell::DesktopRequest> requests;
  std::vector<std::string> log;

  std::uint64_t owner = 0;
  std::string composition;
  // The symbols the picker lists after the recent ones.
  std::vector<std::string> symbols = {"，", "。", "「", "」", "𠊎"};

  static desktop_shell::DesktopResponse session(bool handled, bool composing,
                                                std::vector<desktop_shell::Effect> effects = {});
  static desktop_shell::Effect marked(const std::string& text, std::uint32_t caret);
  static desktop_shell::Effect inserted(const std::string& text);
  static desktop_shell::Effect swapped(const std::string& replacement);
  static desktop_shell::Effect armSwap();
  static desktop_shell::Effect clearMarked();
  static desktop_shell::Effect closed();
  static desktop_shell::Effect candidates(const std::vector<std::string>& texts, std::uint32_t anchor,
                                          bool leadsWithLiteralRoman = false);

 private:
  desktop_shell::DesktopResponse answer(const desktop_shell::DesktopRequest& request);
  desktop_shell::DesktopResponse key(const desktop_shell::KeyRequest& request);
  std::vector<std::string> candidateTexts() const;
  desktop_shell::DesktopResponse commit(std::uint64_t token, const desktop_shell::PanelState& panel);
};

}  // namespace palvo::shell::testing
