#pragma once
// Hashes of keys made of several parts.
#include <cstddef>

namespace palvo::common {

// The hash of a key with one more part: `seed` is the hash so far, `value` the part's own hash.
constexpr std::size_t hash_combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace palvo::common
