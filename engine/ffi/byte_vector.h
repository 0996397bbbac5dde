// Answer buffers handed across the C boundary: allocated with malloc at exactly the answer's size and released
// by palvo_byte_vector_free.
#pragma once

#include <cstdlib>
#include <cstring>
#include <span>

#include "engine/ffi/palvo_core.h"

namespace palvo::ffi {

// Copies `bytes` into a buffer the caller owns. An allocation failure yields an empty vector, which every
// caller already treats as an undecodable answer.
inline PalvoByteVector to_byte_vector(std::span<const std::uint8_t> bytes) noexcept {
  if (bytes.empty()) return PalvoByteVector{0, nullptr, 0};
  auto* data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (data == nullptr) return PalvoByteVector{0, nullptr, 0};
  std::memcpy(data, bytes.data(), bytes.size());
  return PalvoByteVector{bytes.size(), data, bytes.size()};
}

// The cap on a request at both protocol entries: 64 MiB is accepted, one byte more is refused.
inline constexpr std::size_t kMaxRequestBytes = 67'108'864;

}  // namespace palvo::ffi
