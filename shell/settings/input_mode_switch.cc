/*
 * Puts one mode change to the core as a single request and accepts the reply only as a whole. The
 * switcher handed to the settings store closes over a transport and forwards each call to the
 * function that builds the request and checks the reply. Neither keeps any state of its own, so
 * the stored texts come in with every call.
 */
#include "shell/settings/input_mode_switch.h"

namespace palvo::shell::settings {

std::optional<InputModeSwitchAnswer> switchInputModeInCore(InputModeSwitch change,
                                                               const std::optional<std::string>& input_mode,
                                                               const std::optional<std::string>& last_romanization_mode,
                                                               const DesktopCoreBridge::Transport& transport) {
  desktop_shell::DesktopRequest request;
  auto& body = *request.mutable_switch_input_mode();
  body.set_input_mode(input_mode.value_or(""));
  body.set_last_romanization_mode(last_romanization_mode.value_or(""));
  // Each kind fills one field of the request; a pick names its mode, while the toggles leave the
  // new mode to the core.
  switch (change.kind) {
    case InputModeSwitch::Kind::pick: body.set_pick(std::string(kInputModes.rawValue(change.mode))); break;
    case InputModeSwitch::Kind::toggleRomanization: body.set_toggle_romanization(true); break;
    case InputModeSwitch::Kind::toggleTps: body.set_toggle_tps(true); break;
  }
  const auto response = DesktopCoreBridge::roundtrip(std::move(request), std::nullopt, "switchInputMode",
                                                     desktop_shell::DesktopResponse::kSwitchInputMode, transport);
  if (!response) return std::nullopt;
  const auto& reply = response->switch_input_mode();
  const auto mode = kInputModes.fromRawValue(reply.input_mode());
  if (!mode) return std::nullopt;
  InputModeSwitchAnswer answer{*mode, std::nullopt};
  if (reply.has_last_romanization_mode()) {
    const auto last = kInputModes.fromRawValue(reply.last_romanization_mode());
    // TPS is a mode but no romanisation, so a reply of "tl" with a last mode of "tps" is dropped
    // whole rather than answered as "tl" alone.
    if (!last || *last == InputMode::tps) return std::nullopt;
    answer.last_romanization_mode = *last;
  }
  return answer;
}

InputModeSwitcher coreInputModeSwitcher(DesktopCoreBridge::Transport transport) {
  return [transport = std::move(transport)](InputModeSwitch change, std::optional<std::string> input_mode,
                                            std::optional<std::string> last_romanization_mode) {
    return switchInputModeInCore(change, input_mode, last_romanization_mode, transport);
  };
}

}  // namespace palvo::shell::settings
