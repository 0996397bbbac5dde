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

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), checked one byte at a time, so that a
// walk down a path of bytes can stop where the text breaks.
class Utf8Check {
 public:
  // False once the bytes so far can no longer begin well-formed text.
  bool step(std::uint8_t byte) {
    if (need_ == 0) {
      if (byte < 0x80) return true;
      lo_ = 0x80;
      hi_ = 0xBF;
      if (byte >= 0xC2 && byte <= 0xDF) {
        need_ = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        need_ = 2;
        if (byte == 0xE0) lo_ = 0xA0;
        if (byte == 0xED) hi_ = 0x9F;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        need_ = 3;
        if (byte == 0xF0) lo_ = 0x90;
        if (byte == 0xF4) hi_ = 0x8F;
      } else {
        return false;
      }
      return true;
    }
    if (byte < lo_ || byte > hi_) return false;
    --need_;
    lo_ = 0x80;
    hi_ = 0xBF;
    return true;
  }
  bool complete() const { return need_ == 0; }

 private:
  std::uint8_t need_ = 0;
  std::uint8_t lo_ = 0x80;
  std::uint8_t hi_ = 0xBF;
};

inline bool is_valid_utf8(std::string_view text) {
  Utf8Check check;
  for (const char c : text) {
    if (!check.step(static_cast<std::uint8_t>(c))) return false;
  }
  return check.complete();
}

}  // namespace palvo::lexicon::internal
