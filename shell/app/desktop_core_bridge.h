// Every shell-protocol exchange: one request member and an optional settings snapshot in, the core's answer out,
// sorted into success or one of two failure kinds. No state; diagnostics go to the debug logger only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "desktop_shell.pb.h"
#include "shell/app/key_event_snapshot.h"

namespace palvo::shell {

class DesktopCoreBridge {
 public:
  enum class SeamFailure {
    notSent,      // the request could not be encoded; the core was not called
    undecodable,  // the core was called, but its answer is not a DesktopResponse
  };

  using Bytes = std::vector<std::uint8_t>;
  using Transport = std::function<Bytes(std::span<const std::uint8_t>)>;

  // desktop_request_bytes: copies the answer and hands the core's vector back to it.
  static Bytes send(std::span<const std::uint8_t> request);

  // `request` carries the member only; `settings` becomes the request's snapshot when given. `op` labels the
  // diagnostics and is not sent.
  static std::expected<desktop_shell::DesktopResponse, SeamFailure> response(
      desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
      std::string_view op, const Transport& transport = send);

  // The answer when its error is OK and it carries the `expected` reply member; nothing otherwise.
  static std::optional<desktop_shell::DesktopResponse> roundtrip(
      desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
      std::string_view op, desktop_shell::DesktopResponse::ReplyCase expected, const Transport& transport = send);

  static desktop_shell::KeyEvent keyEvent(const KeyEventSnapshot& snapshot);
};

}  // namespace palvo::shell
