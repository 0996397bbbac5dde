/*
 * Writes a minimal automaton from the leaves up, so a node's targets already have addresses when
 * it is written. The builder keeps the path of the last key open on a stack; each insert freezes
 * the part the new key leaves behind, then appends the new tail. Freezing goes through a registry
 * that returns the address of an equal node or writes a new one. Finishing freezes the rest, root
 * last, then fills in the version and appends the key count, the root address and, in version 3, a
 * checksum.
 */
#include "engine/lexicon/writer/transducer_writer.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/lexicon/writer/little_endian.h"

namespace palvo::lexicon::writer {
namespace {

// A byte is coded as its position here plus one: 't' is 1 and 'G' is 63, the largest code the six
// low bits of a state byte can hold. Reordering the string would change the meaning of every code;
// 0 is kept for a byte stored on its own.
constexpr std::string_view kCommonInputs = "te/oasripcnw.hlm-du012g=:bf3y5&_4v9678k%?xCDASFIBEjPTzRNM+LOqHG";
// Nodes start after these bytes, which leaves address 0 free to stand for the final node without
// arcs or output.
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kIndexThreshold = 32;

// Bytes needed for a value: 0 takes none, 255 takes one, 256 takes two. The zero width is what
// lets nodes without outputs omit them.
unsigned width_of(std::uint64_t v) {
  unsigned w = 0;
  while (v != 0) {
    ++w;
    v >>= 8;
  }
  return w;
}

std::uint8_t common_index(std::uint8_t input, bool enabled) {
  if (!enabled) return 0;
  const auto at = kCommonInputs.find(static_cast<char>(input));
  return at == std::string_view::npos ? 0 : static_cast<std::uint8_t>(at + 1);
}

// CRC-32C of the file, stored after the footer of version 3 files; readers do not verify it.
std::uint32_t crc32c(const std::vector<std::uint8_t>& data) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0x82F63B78u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace

struct TransducerBuilder::Impl {
  // A target of 0 means either that the child is still open or that it is the shared empty final
  // node; freezing sets the real address before the parent is compiled.
  struct Arc {
    std::uint8_t input;
    std::uint64_t output;
    std::uint64_t target;  // address once the target is written
  };

  // A node still open for new keys; frozen (written) once no later key can pass through it.
  struct Pending {
    // The final output is added to the arc outputs on the path when a key ends at this node.
    bool final = false;
    std::uint64_t final_output = 0;
    std::vector<Arc> arcs;
  };

  TransducerOptions options;
  // Holds the header from the start, so an offset in this buffer is also the address in the file.
  std::vector<std::uint8_t> out;
  std::unordered_map<std::string, std::uint64_t> registry;  // node description -> address
  std::vector<Pending> stack{1};                            // stack[d]: node after d bytes of the last key
  // Serves both the order check and the search for the prefix shared with the next key.
  std::string previous;
  std::uint64_t key_count = 0;
  std::uint64_t last_written = 0;
  bool spent = false;

  std::uint64_t compile(const Pending& node, bool is_root);
  void write(const Pending& node);
  // Freezes the deepest node first, because a parent can be compared or written only once its
  // child has an address. Keys ascend, so the open child always hangs from the parent's last arc.
  // After "abc", inserting "abd" gives depth 2: only the node behind 'c' is compiled, and the node
  // for "ab" stays open.
  void freeze_down_to(std::size_t depth) {
    while (stack.size() > depth + 1) {
      const std::uint64_t address = compile(stack.back(), false);
      stack.pop_back();
      stack.back().arcs.back().target = address;
    }
  }
};

std::uint64_t TransducerBuilder::Impl::compile(const Pending& node, bool is_root) {
  // A plain end of key takes no bytes and gets address 0. The root is exempt, so a set holding
  // just the empty key still gets a real node instead of root 0.
  if (!is_root && node.final && node.arcs.empty() && node.final_output == 0) return 0;
  std::string description;
  description.reserve(9 + node.arcs.size() * 17);
  // Fixed-width fields, 9 bytes plus 17 per arc, keep different nodes from sharing a description.
  // Comparing targets by address is enough because equal children were already merged.
  description.push_back(node.final ? 1 : 0);
  description.append(reinterpret_cast<const char*>(&node.final_output), 8);
  for (const Arc& arc : node.arcs) {
    description.push_back(static_cast<char>(arc.input));
    description.append(reinterpret_cast<const char*>(&arc.output), 8);
    description.append(reinterpret_cast<const char*>(&arc.target), 8);
  }
  if (auto it = registry.find(description); it != registry.end()) return it->second;
  write(node);
  // A node's address is that of its last byte, the state byte.
  last_written = out.size() - 1;
  registry.emplace(std::move(description), last_written);
  return last_written;
}

// Lays a node out backwards: the state byte comes last and the fields precede it in the reverse of
// reading order. The top two bits of the state byte give the form: 0xC0 for a single arc to the
// node just before, 0x80 for another single arc, 0x40 for a final node and 0 for a non-final one.
void TransducerBuilder::Impl::write(const Pending& node) {
  const std::uint64_t start = out.size();
  const unsigned min_delta = std::clamp<unsigned>(options.min_delta_width, 1, 8);
  const unsigned min_output = std::min<unsigned>(options.min_output_width, 8);
  // Deltas count back from the node's first byte. Real targets end before it, so their delta is at
  // least 1 and 0 can stand for the empty final node.
  auto delta_of = [&](const Arc& arc) -> std::uint64_t { return arc.target == 0 ? 0 : start - arc.target; };

  if (node.arcs.size() == 1 && !node.final && options.single_transition_form) {
    const Arc& arc = node.arcs[0];
    const std::uint8_t c = common_index(arc.input, options.common_inputs);
    // With no output and the target ending right before this node, neither a delta nor a width
    // byte is needed.
    if (options.single_below_form && arc.output == 0 && arc.target != 0 && arc.target + 1 == start) {
      if (c == 0) out.push_back(arc.input);
      out.push_back(static_cast<std::uint8_t>(0xC0 | c));
      return;
    }
    const std::uint64_t delta = delta_of(arc);
    const unsigned t = std::max(min_delta, width_of(delta));
    const unsigned o = std::max(min_output, width_of(arc.output));
    put_le(out, arc.output, o);
    put_le(out, delta, t);
    // High half is the delta width, low half the output width: a delta of 300 with no output gives
    // 0x21 less one, that is 0x20, at default options.
    out.push_back(static_cast<std::uint8_t>(t << 4 | o));
    if (c == 0) out.push_back(arc.input);
    out.push_back(static_cast<std::uint8_t>(0x80 | c));
    return;
  }

  const std::size_t count = node.arcs.size();
  // All arcs of a node share one width per field, so the widest value decides and an arc's fields
  // can be found by position.
  unsigned t = min_delta;
  unsigned o = min_output;
  for (const Arc& arc : node.arcs) {
    t = std::max(t, width_of(delta_of(arc)));
    o = std::max(o, width_of(arc.output));
  }
  if (node.final) o = std::max(o, width_of(node.final_output));
  // A stored count of 1 means 256, so a single transition always goes in the state byte.
  const bool count_in_state = count >= 1 && count <= 63 && (options.counts_in_state || count == 1);
  const bool has_index = options.version >= 2 && count > kIndexThreshold;

  if (node.final && o > 0) put_le(out, node.final_output, o);
  if (o > 0) {
    // Written last to first, so arc 0 ends up nearest the state byte.
    for (std::size_t i = count; i-- > 0;) put_le(out, node.arcs[i].output, o);
  }
  for (std::size_t i = count; i-- > 0;) put_le(out, delta_of(node.arcs[i]), t);
  for (std::size_t i = count; i-- > 0;) out.push_back(node.arcs[i].input);
  if (has_index) {
    std::array<std::uint8_t, 256> index;
    // 0xFF marks a byte without an arc. With at most 255 arcs it is no valid position; with 256
    // arcs no byte is absent.
    index.fill(0xFF);
    for (std::size_t i = 0; i < count; ++i) index[node.arcs[i].input] = static_cast<std::uint8_t>(i);
    out.insert(out.end(), index.begin(), index.end());
  }
  out.push_back(static_cast<std::uint8_t>(t << 4 | o));
  if (!count_in_state) out.push_back(static_cast<std::uint8_t>(count == 256 ? 1 : count));
  out.push_back(static_cast<std::uint8_t>((node.final ? 0x40 : 0) | (count_in_state ? count : 0)));
}

TransducerBuilder::TransducerBuilder(TransducerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  impl_->out.resize(kHeaderSize);
}
TransducerBuilder::TransducerBuilder(TransducerBuilder&&) noexcept = default;
TransducerBuilder& TransducerBuilder::operator=(TransducerBuilder&&) noexcept = default;
TransducerBuilder::~TransducerBuilder() = default;

std::expected<void, WriterError> TransducerBuilder::insert(std::string_view key, std::uint64_t value) {
  Impl& s = *impl_;
  if (s.spent) return std::unexpected(WriterError{"transducer builder already finished"});
  // Compares as unsigned bytes and runs before any change, so a refused key leaves the state
  // intact.
  if (s.key_count > 0 && !(std::string_view(s.previous) < key)) {
    return std::unexpected(WriterError{fmt::format("transducer keys out of order at key {}", s.key_count + 1)});
  }
  std::size_t prefix = 0;
  if (s.key_count > 0) {
    const std::size_t limit = std::min(s.previous.size(), key.size());
    while (prefix < limit && s.previous[prefix] == key[prefix]) ++prefix;
  }
  s.freeze_down_to(prefix);

  // Keep outputs as close to the root as possible: each shared arc keeps what both keys agree on.
  for (std::size_t i = 0; i < prefix; ++i) {
    // Outputs add up along a path. After "ab" with 5, inserting "ac" with 3 lowers the 'a' arc to
    // 3, pushes the remaining 2 onto the 'b' arc and leaves 0 for 'c', so the sums are still 5 and
    // 3.
    Impl::Arc& arc = s.stack[i].arcs.back();
    const std::uint64_t common = std::min(arc.output, value);
    if (arc.output > common) {
      const std::uint64_t rest = arc.output - common;
      arc.output = common;
      Impl::Pending& next = s.stack[i + 1];
      for (Impl::Arc& a : next.arcs) a.output += rest;
      // A key ending at this node passes no further arc, so it must take the remainder here to
      // keep its total.
      if (next.final) next.final_output += rest;
    }
    value -= common;
  }
  for (std::size_t j = prefix; j < key.size(); ++j) {
    // What is left of the value goes on the first new arc, the earliest one this key does not
    // share.
    s.stack[j].arcs.push_back(Impl::Arc{static_cast<std::uint8_t>(key[j]), j == prefix ? value : 0, 0});
    s.stack.emplace_back();
  }
  s.stack[key.size()].final = true;
  if (key.size() == prefix) s.stack[key.size()].final_output = value;  // only the empty first key
  s.previous.assign(key);
  ++s.key_count;
  return {};
}

std::expected<std::vector<std::uint8_t>, WriterError> TransducerBuilder::finish() {
  Impl& s = *impl_;
  if (s.spent) return std::unexpected(WriterError{"transducer builder already finished"});
  if (s.options.version < 1 || s.options.version > 3) {
    return std::unexpected(WriterError{fmt::format("unsupported transducer version {}", s.options.version)});
  }
  s.spent = true;
  s.freeze_down_to(0);
  std::uint64_t root = 0;
  // Only a version 3 file can say "empty set" with root 0; older versions get an explicit empty node.
  if (s.key_count > 0 || s.options.version < 3) root = s.compile(s.stack[0], true);

  std::vector<std::uint8_t> out = std::move(s.out);
  // Readers refuse files under 36 bytes; a tiny version 1 or 2 set is padded between its nodes and the footer.
  const std::size_t tail = s.options.version == 3 ? 20 : 16;
  // A version 1 or 2 file without nodes would be 16 + 16 = 32 bytes, so the body grows to 20.
  // Version 3 already reaches 36.
  if (out.size() + tail < 36) out.resize(36 - tail, 0);
  for (unsigned i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(s.options.version >> (8 * i));
  put_le(out, s.key_count, 8);
  put_le(out, root, 8);
  // Computed before its own four bytes are appended, so it covers the header, nodes, key count and
  // root.
  if (s.options.version == 3) put_le(out, crc32c(out), 4);
  return out;
}

std::expected<std::vector<std::uint8_t>, WriterError> build_transducer_set(std::span<const std::string> keys,
                                                                           TransducerOptions options) {
  TransducerBuilder builder(options);
  for (const std::string& key : keys) {
    // The first refused key ends the build, and no partial file is returned.
    if (auto inserted = builder.insert(key); !inserted) return std::unexpected(inserted.error());
  }
  return builder.finish();
}

}  // namespace palvo::lexicon::writer
