// Every shell-protocol exchange: one request member and an optional settings snapshot in, the core's answer out,
// sorted into success or one of two failure kinds. No state of its own (a caller on the key road keeps a
// `ReplyArena` to decode into); diagnostics go to the debug logger only.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <google/protobuf/arena.h>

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

  // Where the answers of one caller are decoded, one at a time: an answer lives until the next one is decoded
  // into the same arena. A key's answer holds a cell and two texts per candidate; here they take no allocation
  // of their own, and dropping the answer frees nothing one by one.
  class ReplyArena {
   public:
    ReplyArena();
    ReplyArena(const ReplyArena&) = delete;
    ReplyArena& operator=(const ReplyArena&) = delete;
    // Drops the previous answer and makes an empty one in the arena.
    desktop_shell::DesktopResponse& fresh();

   private:
    std::unique_ptr<char[]> block_;  // the arena's first block, kept across answers
    google::protobuf::Arena arena_;
  };

  // desktop_request_bytes: copies the answer and hands the core's vector back to it.
  static Bytes send(std::span<const std::uint8_t> request);

  // `request` carries the member only; `settings` becomes the request's snapshot when given. `op` labels the
  // diagnostics and is not sent.
  static std::expected<desktop_shell::DesktopResponse, SeamFailure> response(
      desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
      std::string_view op, const Transport& transport = send);
  // The same, decoded into `into`: the answer, valid until `into` decodes the next one.
  static std::expected<const desktop_shell::DesktopResponse*, SeamFailure> response(
      desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
      std::string_view op, ReplyArena& into, const Transport& transport = send);

  // The answer when its error is OK and it carries the `expected` reply member; nothing otherwise.
  static std::optional<desktop_shell::DesktopResponse> roundtrip(
      desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
      std::string_view op, desktop_shell::DesktopResponse::ReplyCase expected, const Transport& transport = send);

  static desktop_shell::KeyEvent keyEvent(const KeyEventSnapshot& snapshot);
};

}  // namespace palvo::shell
