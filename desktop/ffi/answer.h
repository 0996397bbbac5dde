// Answer framing of the shell protocol: decode a DesktopRequest strictly, hand it to the server, encode the
// DesktopResponse. Every outcome is an encoded answer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "desktop_shell.pb.h"
#include "engine/ffi/byte_vector.h"

namespace palvo_macos_ffi {

// 64 MiB, the same cap as the engine entry; exactly this much is accepted.
inline constexpr std::size_t kMaxRequestBytes = palvo::ffi::kMaxRequestBytes;

namespace runtime {
class Shell;
struct Answer;
}

// The whole entry: size cap, decode, serve, encode, and the catch-all ("desktop request panicked"), served by
// the process-wide server.
std::vector<std::uint8_t> answer(std::span<const std::uint8_t> bytes);
// The same against a server of the caller's (tests).
std::vector<std::uint8_t> answer(std::span<const std::uint8_t> bytes, runtime::Shell& shell);

// A DesktopResponse carrying `code` alone.
std::vector<std::uint8_t> encode_error(palvo::engine::ErrorCode code);

std::vector<std::uint8_t> encode(const palvo::desktop_shell::DesktopResponse& response);
// The bytes protobuf would give for `answer.response` with the candidate cells of `answer.cell_lists` in place.
std::vector<std::uint8_t> encode(const runtime::Answer& answer);

}  // namespace palvo_macos_ffi
