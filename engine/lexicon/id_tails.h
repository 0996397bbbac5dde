#pragma once
// The record ids below a reading's separator node in the prefix index, for the level-by-level look-ups.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/lexicon/transducer.h"

namespace palvo::lexicon::prefix_index {

// What lies below a node depends only on the node, and the nodes under the high id bytes are shared by
// thousands of readings: so the ids each node completes (its id bytes on every path that ends at a final node
// with the fourth byte, in key order) are worked out once per look-up and kept in a small direct-mapped table
// keyed by address and depth. One object serves one look-up.
class IdTails {
 public:
  // A look-up never takes more than this many ids from one node: a node's list keeps only its first `cap`
  // ids, since a damaged file's tails could otherwise name millions.
  IdTails(const transducer::Transducer& index, std::size_t cap) : index_(&index), cap_(cap), slots_(kSlots) {}

  // Hands the ids below the separator node to `emit` in key order while it returns true. False when the
  // nodes show damage.
  template <class Emit>
  bool each_id(const transducer::Node& separator, Emit&& emit) {
    int last_input = -1;
    for (std::uint32_t i = 0; i < separator.count; ++i) {
      const transducer::Transition arc = index_->transition(separator, i);
      if (arc.input <= last_input) return false;
      last_input = arc.input;
      Range below;
      if (!completions(arc.target, 1, below)) return false;
      for (std::uint32_t k = 0; k < below.count; ++k) {
        if (!emit(arc.input | pool_[below.begin + k])) return true;
      }
    }
    return true;
  }

 private:
  static constexpr std::size_t kSlotBits = 9;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  static constexpr unsigned kIdBytes = 4;
  struct Range {
    std::uint32_t begin = 0;
    std::uint32_t count = 0;
  };
  struct Slot {
    // address << 2 | depth (addresses lie inside the file, far below 2^62); depth is never 0, so 0 is free.
    std::uint64_t tag = 0;
    Range range;
  };

  // The high id bytes (in place) completed below the node at `depth` (1 to 3) bytes under the separator.
  bool completions(std::uint64_t address, unsigned depth, Range& out);

  const transducer::Transducer* index_;
  std::size_t cap_;
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> pool_;  // the lists the slots point into
  std::array<std::vector<std::uint32_t>, kIdBytes> scratch_;
};

}  // namespace palvo::lexicon::prefix_index
