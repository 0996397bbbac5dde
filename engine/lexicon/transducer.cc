/*
 * Opens a byte image of a transducer, decodes its nodes on demand and answers look-ups by walking
 * from the root. A node is addressed by its highest byte, the state byte, and its fields are laid
 * out downwards from there. decode() proves that all of them lie inside the node area, and find(),
 * lower_bound() and transition() then index the bytes without checking again, so they must be
 * given nodes that decoded successfully. Bytes are viewed, not copied, so the memory must outlive
 * the Transducer.
 */
#include "engine/lexicon/transducer.h"

#include <algorithm>

#include "engine/lexicon/byte_reader.h"

namespace palvo::lexicon::transducer {
namespace {

using internal::load_le;

constexpr std::uint64_t kHeaderSize = 16;
constexpr std::uint64_t kFooterSize = 16;
constexpr std::uint64_t kChecksumSize = 4;
// Header, footer and checksum with no node bytes between them: 16 + 16 + 4.
constexpr std::uint64_t kMinFileSize = 36;
constexpr std::uint64_t kIndexSize = 256;
constexpr std::uint32_t kIndexThreshold = 32;

// Input bytes of the common-input indices 1..63.
constexpr std::string_view kCommonInputs = "te/oasripcnw.hlm-du012g=:bf3y5&_4v9678k%?xCDASFIBEjPTzRNM+LOqHG";

}  // namespace

std::expected<Transducer, TransducerError> Transducer::open(std::span<const std::uint8_t> bytes) {
  const std::uint64_t size = bytes.size();
  if (size < kMinFileSize) return std::unexpected(TransducerError{TransducerErrorKind::Format});
  const std::uint64_t version = load_le(bytes, 0, 8);
  if (version == 0 || version > 3) return std::unexpected(TransducerError{TransducerErrorKind::Version, version});
  // Version 3 has four checksum bytes after the footer, so the footer is located from the end
  // without them. In a 36-byte file end is 32, the key count sits at 16 and the root address at
  // 24.
  const std::uint64_t end = version == 3 ? size - kChecksumSize : size;
  const std::uint64_t key_count = load_le(bytes, end - 16, 8);
  const std::uint64_t root = load_le(bytes, end - 8, 8);
  // Root 0 would otherwise name the empty final node and make the empty string a key. It is
  // accepted only for a file with no room for nodes, and empty_ then makes root() answer nothing.
  const bool empty = root == 0 && version == 3 && size == kMinFileSize;
  if (root == 0 && !empty) return std::unexpected(TransducerError{TransducerErrorKind::Format});
  return Transducer(bytes, version, root, empty ? 0 : key_count, end - kFooterSize, empty);
}

std::optional<Node> Transducer::root() const {
  if (empty_) return std::nullopt;
  return node(root_);
}

// Expects a default Node, since fields a form does not use are left untouched; address 0 relies on
// this, as the defaults already describe the empty final node. Each read is preceded by a
// comparison with room, which also keeps the unsigned subtractions from address from wrapping.
bool Transducer::decode(std::uint64_t address, Node& node) const {
  node.address = address;
  if (address == 0) return true;
  // Every byte of a node lies in [kHeaderSize, nodes_end_); `below` counts the bytes under the state byte.
  if (address < kHeaderSize || address >= nodes_end_) return false;
  const std::uint64_t room = address - kHeaderSize;  // bytes available below the state byte
  const std::uint8_t state = bytes_[address];
  const unsigned kind = state >> 6;
  const unsigned low = state & 0x3F;
  std::uint64_t below = 0;

  // A nonzero low part is a 1-based index into kCommonInputs, so 1 means 't'. Zero means the input
  // has its own byte under the state byte, and below grows to cover it.
  auto common_input = [&](std::uint8_t& input) -> bool {
    if (low != 0) {
      input = static_cast<std::uint8_t>(kCommonInputs[low - 1]);
      return true;
    }
    if (room < 1) return false;
    input = bytes_[address - 1];
    below = 1;
    return true;
  };

  if (kind == 3) {
    node.form = Node::Form::SingleBelow;
    node.final = false;
    node.count = 1;
    if (!common_input(node.single_input)) return false;
    node.start = address - below;
    // The target is the node ending just below this one; address 0 would mean start was 1, which is excluded.
    node.single_target = node.start - 1;
    return true;
  }
  if (kind == 2) {
    node.form = Node::Form::Single;
    node.final = false;
    node.count = 1;
    if (!common_input(node.single_input)) return false;
    if (room < below + 1) return false;
    const std::uint8_t pack = bytes_[address - below - 1];
    below += 1;
    // The high half of the pack byte is the delta width, the low half the output width. With
    // address 100, a common input and pack 0x21, the pack is at 99, the delta at 97-98, the output
    // at 96, and start is 96.
    node.delta_width = pack >> 4;
    node.output_width = pack & 0x0F;
    if (node.delta_width == 0 || node.delta_width > 8 || node.output_width > 8) return false;
    const std::uint64_t fields = std::uint64_t{node.delta_width} + node.output_width;
    if (room < below + fields) return false;
    const std::uint64_t delta_low = address - below - node.delta_width;
    const std::uint64_t delta = load_le(bytes_, delta_low, node.delta_width);
    node.single_output = node.output_width ? load_le(bytes_, delta_low - node.output_width, node.output_width) : 0;
    node.start = address - below - fields;
    // Delta 0 leaves single_target at 0, the empty final node. Otherwise the target is counted
    // back from start: start 96 and delta 10 give 86.
    if (delta != 0) {
      if (delta > node.start) return false;
      node.single_target = node.start - delta;
    }
    return true;
  }

  node.form = Node::Form::Multi;
  node.final = (state & 0x40) != 0;
  std::uint64_t count = low;
  if (count == 0) {
    if (room < 1) return false;
    count = bytes_[address - 1];
    // A count of 1 fits in the state byte, so an explicit 1 is free to stand for 256, which a byte
    // cannot hold.
    if (count == 1) count = 256;
    below = 1;
  }
  if (room < below + 1) return false;
  const std::uint8_t pack = bytes_[address - below - 1];
  below += 1;
  node.delta_width = pack >> 4;
  node.output_width = pack & 0x0F;
  if (node.delta_width > 8 || node.output_width > 8) return false;
  // Width 0 is allowed only without transitions, as in a final node that carries just an output.
  if (count > 0 && node.delta_width == 0) return false;
  node.count = static_cast<std::uint32_t>(count);
  node.has_index = version_ >= 2 && count > kIndexThreshold;
  if (node.has_index) {
    if (room < below + kIndexSize) return false;
    node.index_low = address - below - kIndexSize;
    below += kIndexSize;
  }
  const std::uint64_t per_transition = 1 + std::uint64_t{node.delta_width} + node.output_width;
  // The final output shares the transitions' output width and takes the lowest bytes of the node.
  const std::uint64_t final_width = node.final ? node.output_width : 0;
  if (room < below + count * per_transition + final_width) return false;
  // Inputs, deltas and outputs follow as three blocks, each with transition 0 at the top. For a
  // final node at 100 with two transitions and pack 0x11, the inputs are at 98 and 97, deltas at
  // 96 and 95, outputs at 94 and 93, and the final output at 92, which is start.
  node.inputs_top = address - below - 1;
  node.start = address - below - count * per_transition - final_width;
  if (final_width != 0) node.final_output = load_le(bytes_, node.start, node.output_width);
  return true;
}

std::optional<std::uint32_t> Transducer::find(const Node& node, std::uint8_t input) const {
  if (node.count == 0) return std::nullopt;
  if (node.form != Node::Form::Multi) {
    if (node.single_input == input) return 0u;
    return std::nullopt;
  }
  if (node.has_index) {
    const std::uint32_t i = bytes_[node.index_low + input];
    // An index entry is only a hint: it may be out of range or lead to another input, so both are
    // checked before it is believed.
    if (i < node.count && input_at(node, i) == input) return i;
    return std::nullopt;
  }
  for (std::uint32_t i = 0; i < node.count; ++i) {
    const std::uint8_t b = input_at(node, i);
    if (b == input) return i;
    // Inputs ascend, so a larger one proves the byte is absent.
    if (b > input) break;
  }
  return std::nullopt;
}

// Binary search that relies on ascending inputs. For inputs a, c, f and the byte d, it tests c,
// then f, and returns 2.
std::uint32_t Transducer::lower_bound(const Node& node, std::uint8_t input) const {
  std::uint32_t lo = 0;
  std::uint32_t hi = node.count;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (input_at(node, mid) < input) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Adds outputs along the path, so the value is complete only once the final node's output is
// added. An absent key and a malformed node on the path both give nothing.
std::optional<std::uint64_t> Transducer::get(std::string_view key) const {
  auto current = root();
  if (!current) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : key) {
    const auto i = find(*current, static_cast<std::uint8_t>(c));
    if (!i) return std::nullopt;
    const Transition arc = transition(*current, *i);
    value += arc.output;
    current = node(arc.target);
    if (!current) return std::nullopt;
  }
  if (!current->final) return std::nullopt;
  return value + current->final_output;
}

std::uint64_t Transducer::prefix_keys_mask(std::string_view prefix, std::string_view text) const {
  auto current = root();
  // Dereferences current, so it must not be called again after returning false, which leaves
  // current empty.
  const auto step = [&](char c) {
    const auto i = find(*current, static_cast<std::uint8_t>(c));
    current = i ? node(transition(*current, *i).target) : std::nullopt;
    return current.has_value();
  };
  if (!current) return 0;
  for (const char c : prefix) {
    if (!step(c)) return 0;
  }
  std::uint64_t mask = 0;
  // Capping at 64 keeps the shift below within the width of the mask.
  const std::size_t n = std::min<std::size_t>(text.size(), 64);
  for (std::size_t i = 0; i < n; ++i) {
    // With no node for this prefix no longer one can be a key, so the bits gathered so far are
    // final. With prefix "a", text "bcd" and keys "ab" and "abcd", bits 0 and 2 are set, giving 5.
    if (!step(text[i])) break;
    if (current->final) mask |= std::uint64_t{1} << i;
  }
  return mask;
}

// The stream copies both bounds but keeps a pointer to this Transducer, which must therefore
// outlive it and stay in place.
Stream<MatchAll> Transducer::range(std::string_view lower, std::optional<std::string_view> upper) const {
  return Stream<MatchAll>(*this, MatchAll{}, lower, upper);
}

}  // namespace palvo::lexicon::transducer
