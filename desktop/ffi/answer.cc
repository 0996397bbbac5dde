#include "desktop/ffi/answer.h"

#include "desktop/ffi/runtime.h"
#include "engine/common/log.h"
#include "engine/common/strict_decode.h"

namespace palvo_macos_ffi {
namespace {

constexpr std::string_view kCategory = "palvo_macos_ffi";

std::vector<std::uint8_t> serve(std::span<const std::uint8_t> bytes, runtime::Shell& shell) {
  if (bytes.size() > kMaxRequestBytes) return encode_error(palvo::engine::FAIL_INVARIANT);

  palvo::desktop_shell::DesktopRequest request;
  if (auto decoded = palvo::common::strict_decode(bytes, request); !decoded) {
    palvo::log::warn(kCategory, "desktop request decode failed: {}", decoded.error().description());
    return encode_error(palvo::engine::FAIL_PARSE);
  }
  if (request.request_case() == palvo::desktop_shell::DesktopRequest::REQUEST_NOT_SET) {
    palvo::log::warn(kCategory, "desktop request has no variant");
    return encode_error(palvo::engine::FAIL_INVARIANT);
  }
  auto served = shell.serve(request, request.has_settings() ? &request.settings() : nullptr);
  if (!served) {
    palvo::log::warn(kCategory, "desktop request refused: {}", served.error().debug_form());
    return encode_error(palvo::engine::FAIL_INVARIANT);
  }
  return encode(*served);
}

}  // namespace

std::vector<std::uint8_t> encode(const palvo::desktop_shell::DesktopResponse& response) {
  std::vector<std::uint8_t> bytes(response.ByteSizeLong());
  response.SerializeWithCachedSizesToArray(bytes.data());
  return bytes;
}

std::vector<std::uint8_t> encode_error(palvo::engine::ErrorCode code) {
  palvo::desktop_shell::DesktopResponse response;
  response.set_error(code);
  return encode(response);
}

std::vector<std::uint8_t> answer(std::span<const std::uint8_t> bytes) {
  try {
    return answer(bytes, runtime::Shell::instance());  // the server exists before anything is refused
  } catch (...) {
    palvo::log::error(kCategory, "desktop request panicked");
    return encode_error(palvo::engine::FAIL_INTERNAL);
  }
}

std::vector<std::uint8_t> answer(std::span<const std::uint8_t> bytes, runtime::Shell& shell) {
  try {
    return serve(bytes, shell);
  } catch (...) {
    palvo::log::error(kCategory, "desktop request panicked");
    return encode_error(palvo::engine::FAIL_INTERNAL);
  }
}

}  // namespace palvo_macos_ffi
