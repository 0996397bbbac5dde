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

namespace {

// 64 KiB hold the answer of a key with a few hundred candidates; a larger one adds blocks for its own life.
constexpr std::size_t kReplyBlockBytes = 64 * 1024;

google::protobuf::ArenaOptions arena_options(char* block) {
  google::protobuf::ArenaOptions options;
  options.initial_block = block;
  options.initial_block_size = kReplyBlockBytes;
  return options;
}

// Encodes `request` with `settings` as its snapshot, hands it to the core and decodes the answer into `into`.
std::optional<DesktopCoreBridge::SeamFailure> exchange(desktop_shell::DesktopRequest& request,
                                                       const std::optional<desktop_shell::SettingsSnapshot>& settings,
                                                       std::string_view op,
                                                       const DesktopCoreBridge::Transport& transport,
                                                       desktop_shell::DesktopResponse& into) {
  if (settings) {
    *request.mutable_settings() = *settings;
  } else {
    request.clear_settings();
  }
  auto bytes = codec::encode(request);
  if (!bytes) {
    DebugLogger().log(std::string(op) + ": encode failed: " + bytes.error());
    return DesktopCoreBridge::SeamFailure::notSent;
  }
  const DesktopCoreBridge::Bytes answer = transport(*bytes);
  if (!codec::decode(answer, into)) return DesktopCoreBridge::SeamFailure::undecodable;
  return std::nullopt;
}

}  // namespace

DesktopCoreBridge::ReplyArena::ReplyArena()
    : block_(std::make_unique<char[]>(kReplyBlockBytes)), arena_(arena_options(block_.get())) {}

desktop_shell::DesktopResponse& DesktopCoreBridge::ReplyArena::fresh() {
  arena_.Reset();
  return *google::protobuf::Arena::CreateMessage<desktop_shell::DesktopResponse>(&arena_);
}

std::expected<desktop_shell::DesktopResponse, DesktopCoreBridge::SeamFailure> DesktopCoreBridge::response(
    desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
    std::string_view op, const Transport& transport) {
  desktop_shell::DesktopResponse decoded;
  if (auto failed = exchange(request, settings, op, transport, decoded)) return std::unexpected(*failed);
  return decoded;
}

std::expected<const desktop_shell::DesktopResponse*, DesktopCoreBridge::SeamFailure> DesktopCoreBridge::response(
    desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
    std::string_view op, ReplyArena& into, const Transport& transport) {
  desktop_shell::DesktopResponse& decoded = into.fresh();
  if (auto failed = exchange(request, settings, op, transport, decoded)) return std::unexpected(*failed);
  return &decoded;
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
