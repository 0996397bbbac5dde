/*
 * Works out, one id byte per call level, the high id bytes that the paths below a node complete,
 * and files each finished list in the shared pool, where another reading that reaches the node at
 * the same depth can find it through the slot table.
 */
#include "engine/lexicon/id_tails.h"

#include <algorithm>
#include <optional>

namespace palvo::lexicon::prefix_index {

bool IdTails::completions(std::uint64_t address, unsigned depth, Range& out) {
  // Depth fits in the two low bits: address 5 at depth 2 gives tag 22.
  const std::uint64_t tag = address << 2 | depth;
  Slot& slot = slots_[(tag * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits)];
  if (slot.tag == tag) {
    out = slot.range;
    return true;
  }
  const std::optional<transducer::Node> node = index_->node(address);
  if (!node) return false;
  // One buffer per depth, since the recursion fills the deeper ones while this list is still
  // growing.
  std::vector<std::uint32_t>& own = scratch_[depth];
  own.clear();
  int last_input = -1;
  for (std::uint32_t i = 0; i < node->count && own.size() < cap_; ++i) {
    const transducer::Transition arc = index_->transition(*node, i);
    // Transitions of a sound file ascend strictly; the streams rely on it.
    if (arc.input <= last_input) return false;
    last_input = arc.input;
    const std::uint32_t byte = std::uint32_t{arc.input} << (8 * depth);
    if (depth + 1 == kIdBytes) {
      const std::optional<transducer::Node> last = index_->node(arc.target);
      if (!last) return false;
      if (last->final) own.push_back(byte);
      continue;
    }
    Range below;
    if (!completions(arc.target, depth + 1, below)) return false;
    const std::uint32_t take = static_cast<std::uint32_t>(std::min<std::size_t>(below.count, cap_ - own.size()));
    for (std::uint32_t k = 0; k < take; ++k) own.push_back(byte | pool_[below.begin + k]);
  }
  out = Range{static_cast<std::uint32_t>(pool_.size()), static_cast<std::uint32_t>(own.size())};
  // Ranges hold indexes, so they survive a reallocation here.
  pool_.insert(pool_.end(), own.begin(), own.end());
  slot = Slot{tag, out};
  return true;
}

}  // namespace palvo::lexicon::prefix_index
