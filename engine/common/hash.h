#pragma once
// Hashes of keys made of several parts, and of text searched without a copy.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace palvo::common {

// Hash that lets string-keyed maps be searched with a string_view without copying.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// A map keyed by text that a string_view finds.
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

// The hash of a key with one more part: `seed` is the hash so far, `value` the part's own hash.
constexpr std::size_t hash_combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace palvo::common
