#pragma once
// Bounded little-endian reads over a mapped artefact. Every offset is 64-bit and checked against the span,
// so a damaged length or offset yields "absent" instead of a read outside the mapping.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace palvo::lexicon::internal {

using Bytes = std::span<const std::uint8_t>;

// True when [offset, offset + length) lies inside bytes, without overflowing.
inline bool in_bounds(Bytes bytes, std::uint64_t offset, std::uint64_t length) {
  const std::uint64_t size = bytes.size();
  return offset <= size && length <= size - offset;
}

// Reads width (0..8) bytes little-endian at offset; the caller has checked the bounds.
inline std::uint64_t load_le(Bytes bytes, std::uint64_t offset, unsigned width) {
  std::uint64_t value = 0;
  for (unsigned i = 0; i < width; ++i) value |= std::uint64_t{bytes[offset + i]} << (8 * i);
  return value;
}

inline std::optional<std::uint64_t> read_le(Bytes bytes, std::uint64_t offset, unsigned width) {
  if (!in_bounds(bytes, offset, width)) return std::nullopt;
  return load_le(bytes, offset, width);
}

inline std::optional<std::uint32_t> read_u32(Bytes bytes, std::uint64_t offset) {
  auto v = read_le(bytes, offset, 4);
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

inline std::string_view as_text(Bytes bytes, std::uint64_t offset, std::uint64_t length) {
  return {reinterpret_cast<const char*>(bytes.data() + offset), static_cast<std::size_t>(length)};
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
inline bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int i = 2; i <= extra; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += extra + 1;
  }
  return true;
}

}  // namespace palvo::lexicon::internal
