#pragma once
// Beginnings of phonetic-symbol keys that no dictionary reading begins with, as the index reported them, kept for
// a while. A closing key looks up the edges that end at its syllable, one from every start before it, and most of
// them begin the way an edge looked up on an earlier key began when it matched nothing: those need no look-up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace palvo::composing::continuous {

class UnmatchedPrefixes {
 public:
  static constexpr std::size_t kKept = 64;

  // Whether a kept beginning rules the key out: the key begins with its bytes and has the same syllable ends
  // (`ends`, byte offsets in the key) among them.
  bool rules_out(std::string_view key, std::span<const std::uint32_t> ends);
  // Keeps the key's first `length` bytes with its ends among them, in place of the one used least lately;
  // nothing for 0 or a length past the key.
  void note(std::string_view key, std::span<const std::uint32_t> ends, std::size_t length);

 private:
  struct Beginning {
    std::string bytes;
    std::vector<std::uint32_t> ends;
    std::uint64_t used = 0;  // 0: empty
  };
  static bool same_ends(std::span<const std::uint32_t> ends, const Beginning& kept);

  std::array<Beginning, kKept> kept_;
  std::uint64_t clock_ = 0;
};

}  // namespace palvo::composing::continuous
