// The input-mode switch: the shell keeps the mode and the romanisation last used before the phonetic symbols;
// the core decides what a pick or a toggle makes of them.
#include "desktop/core/engine_settings.h"
#include "desktop/core/settings_document.h"
#include "desktop/ffi/routes.h"

namespace palvo_macos_ffi::runtime {
namespace {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::SwitchInputModeRequest;
using palvo_desktop_core::InputMode;
using palvo_desktop_core::input_mode_code;
using palvo_desktop_core::SettingsDocument;
namespace names = palvo_desktop_core::setting_names;

}  // namespace

Served serve_switch_input_mode(const DesktopRequest& request, const RequestContext&) {
  const SwitchInputModeRequest& ask = request.switch_input_mode();
  std::optional<InputMode> picked;
  switch (ask.request_case()) {
    case SwitchInputModeRequest::REQUEST_NOT_SET: return std::unexpected(Refusal::missing("switch_input_mode.request"));
    case SwitchInputModeRequest::kPick:
      if (ask.pick() == "tl") picked = InputMode::Tl;
      if (ask.pick() == "poj") picked = InputMode::Poj;
      if (ask.pick() == "tps") picked = InputMode::Tps;
      if (!picked) return std::unexpected(Refusal::missing("switch_input_mode.pick"));
      break;
    case SwitchInputModeRequest::kToggleRomanization:
    case SwitchInputModeRequest::kToggleTps: break;
  }

  // A private document, read the way every other reader of the mode reads it; never installed.
  SettingsDocument document;
  document.set_raw(names::kInputMode, ask.input_mode());
  document.set_raw(names::kLastRomanizationMode, ask.last_romanization_mode());
  const InputMode current = document.choice<InputMode>();
  const InputMode remembered =
      document.text(names::kLastRomanizationMode) == "poj" ? InputMode::Poj : InputMode::Tl;

  InputMode next = current;
  std::string_view last = ask.last_romanization_mode();
  const auto into_tps = [&] {
    if (current != InputMode::Tps) last = input_mode_code(current);  // remember the romanisation being left
    next = InputMode::Tps;
  };
  switch (ask.request_case()) {
    case SwitchInputModeRequest::kPick:
      if (*picked == InputMode::Tps) {
        into_tps();
      } else {
        next = *picked;
      }
      break;
    case SwitchInputModeRequest::kToggleRomanization:
      if (current == InputMode::Tps) {
        next = remembered == InputMode::Tl ? InputMode::Poj : InputMode::Tl;
      } else {
        next = current == InputMode::Tl ? InputMode::Poj : InputMode::Tl;
      }
      break;
    case SwitchInputModeRequest::kToggleTps:
      if (current == InputMode::Tps) {
        next = remembered;
      } else {
        into_tps();
      }
      break;
    case SwitchInputModeRequest::REQUEST_NOT_SET: break;
  }

  palvo::desktop_shell::DesktopResponse answer;
  auto* reply = answer.mutable_switch_input_mode();
  reply->set_input_mode(std::string(input_mode_code(next)));
  // Present only when it changed, so the shell leaves an unset preference unset.
  if (last != ask.last_romanization_mode()) reply->set_last_romanization_mode(std::string(last));
  return answer;
}

}  // namespace palvo_macos_ffi::runtime
