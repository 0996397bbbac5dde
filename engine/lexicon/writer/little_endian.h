// Little-endian fields of the artefacts the writers lay out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace palvo::lexicon::writer {

// Appends the low `width` bytes of v.
inline void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Overwrites `width` bytes at `at` with the low bytes of v.
inline void set_le(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t v, unsigned width) {
  for (unsigned i = 0; i < width; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace palvo::lexicon::writer
