// The shell-protocol C entry point. Nothing thrown inside may cross it.
#include "desktop/ffi/answer.h"
#include "engine/common/log.h"
#include "engine/ffi/byte_vector.h"
#include "engine/ffi/palvo_core.h"

extern "C" PALVO_EXPORT PalvoByteVector desktop_request_bytes(const uint8_t* ptr, size_t len) {
  try {
    if (ptr == nullptr && len != 0) {
      if (len > palvo_macos_ffi::kMaxRequestBytes) {
        return palvo::ffi::to_byte_vector(palvo_macos_ffi::encode_error(palvo::engine::FAIL_INVARIANT));
      }
      // No bytes to read: treated like bytes that do not decode.
      palvo::log::warn("palvo_macos_ffi", "desktop request decode failed: null buffer of {} bytes", len);
      return palvo::ffi::to_byte_vector(palvo_macos_ffi::encode_error(palvo::engine::FAIL_PARSE));
    }
    return palvo::ffi::to_byte_vector(palvo_macos_ffi::answer(std::span<const std::uint8_t>(ptr, len)));
  } catch (...) {
    // Only memory exhaustion reaches here; the empty answer reads as undecodable.
    return PalvoByteVector{0, nullptr, 0};
  }
}
