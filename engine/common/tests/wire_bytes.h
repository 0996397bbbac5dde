// Hand-framed protobuf bytes for tests that must send what a stock encoder never writes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace palvo::test_wire {

inline constexpr std::uint32_t kVarint = 0;
inline constexpr std::uint32_t kFixed64 = 1;
inline constexpr std::uint32_t kLen = 2;
inline constexpr std::uint32_t kStartGroup = 3;
inline constexpr std::uint32_t kEndGroup = 4;
inline constexpr std::uint32_t kFixed32 = 5;

// Writes the low seven bits first and sets the high bit on each byte but the last: 300 becomes
// 0xAC 0x02. Zero still gives one byte.
inline std::string varint(std::uint64_t value) {
  std::string out;
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
  return out;
}

// Field 4 with a length gives 4 * 8 + 2 = 0x22. Nothing is range-checked, so tests can also write
// field number 0 or wire type 6.
inline std::string key(std::uint64_t number, std::uint32_t wire_type) { return varint((number << 3) | wire_type); }

inline std::string varint_field(std::uint64_t number, std::uint64_t value) {
  return key(number, kVarint) + varint(value);
}

inline std::string len_field(std::uint64_t number, std::string_view body) {
  return key(number, kLen) + varint(body.size()) + std::string(body);
}

// `depth` groups nested inside each other under field `number`, the innermost holding `innermost`.
inline std::string nested_groups(std::uint64_t number, int depth, std::string_view innermost = {}) {
  std::string out(innermost);
  // Wraps from the inside out, so the start and end keys pair up. A depth of 0 returns `innermost`
  // unchanged.
  for (int i = 0; i < depth; ++i) out = key(number, kStartGroup) + out + key(number, kEndGroup);
  return out;
}

// Takes ints so that values such as 0xFF can be listed without a narrowing error. Zero bytes are
// kept.
inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

}  // namespace palvo::test_wire
