#include "shell/app/desktop_core_bridge.h"

#include "engine/ffi/palvo_core.h"
#include "shell/app/codec.h"
#include "shell/app/debug_logger.h"

namespace palvo::shell {

DesktopCoreBridge::Bytes DesktopCoreBridge::send(std::span<const std::uint8_t> request) {
  PalvoByteVector answer = desktop_request_bytes(request.data(), request.size());
  Bytes copy;
  if (answer.len != 0 && answer.ptr != nullptr) copy.assign(answer.ptr, answer.ptr + answer.len);
  palvo_byte_vector_free(answer);
  return copy;
}

std::expected<desktop_shell::DesktopResponse, DesktopCoreBridge::SeamFailure> DesktopCoreBridge::response(
    desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
    std::string_view op, const Transport& transport) {
  if (settings) {
    *request.mutable_settings() = *settings;
  } else {
    request.clear_settings();
  }
  auto bytes = codec::encode(request);
  if (!bytes) {
    DebugLogger().log(std::string(op) + ": encode failed: " + bytes.error());
    return std::unexpected(SeamFailure::notSent);
  }
  const Bytes answer = transport(*bytes);
  desktop_shell::DesktopResponse decoded;
  if (!codec::decode(answer, decoded)) return std::unexpected(SeamFailure::undecodable);
  return decoded;
}

std::optional<desktop_shell::DesktopResponse> DesktopCoreBridge::roundtrip(
    desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
    std::string_view op, desktop_shell::DesktopResponse::ReplyCase expected, const Transport& transport) {
  auto answer = response(std::move(request), settings, op, transport);
  if (!answer) return std::nullopt;
  if (answer->error() != engine::OK) {
    DebugLogger().log(std::string(op) + ": core returned " + codec::error_code_name(answer->error()));
    return std::nullopt;
  }
  if (answer->reply_case() != expected) {
    DebugLogger().log(std::string(op) + ": expected reply missing, got " + codec::oneof_case_name(*answer, "reply"));
    return std::nullopt;
  }
  return std::move(*answer);
}

desktop_shell::KeyEvent DesktopCoreBridge::keyEvent(const KeyEventSnapshot& snapshot) {
  desktop_shell::KeyEvent event;
  if (snapshot.keyCode) event.set_key_code(*snapshot.keyCode);
  if (snapshot.characters) event.set_characters(*snapshot.characters);
  if (snapshot.charactersIgnoringModifiers) event.set_characters_ignoring_modifiers(*snapshot.charactersIgnoringModifiers);
  event.set_modifier_flags(snapshot.modifiers);
  if (snapshot.specialKeyRawValue) event.set_special_key(*snapshot.specialKeyRawValue);
  return event;
}

}  // namespace palvo::shell
