#pragma once
// Reader of the transducer artefact ("dictionary.fst", "syllables.fst"): an ordered set of byte-string keys
// (with optional u64 values) stored as a minimal acyclic finite-state transducer, read in place from the
// mapping. Opening checks only the header and footer; every node read afterwards is bounded by the mapping,
// and a malformed node ends the look-up that met it.
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/lexicon/byte_reader.h"

namespace palvo::lexicon::transducer {

enum class TransducerErrorKind { Format, Version };

struct TransducerError {
  TransducerErrorKind kind;
  std::uint64_t found_version = 0;  // Version only; the expected version is always 3
  // The reader's one-line text that the lexicon puts into "fst load `{}`: {}".
  std::string_view text() const { return "FST error"; }
};

// One decoded node. Address 0 is the empty final node: final, no transitions, no output.
struct Node {
  // Wide fields first: the walks make a Node per node visited, and a padded one is slower to clear.
  std::uint64_t address = 0;
  std::uint64_t start = 0;  // lowest byte of the node
  std::uint64_t final_output = 0;
  // Layout, filled by the reader.
  std::uint64_t inputs_top = 0;  // multi: address of transition 0's input
  std::uint64_t index_low = 0;   // multi with index: address of entry 0
  std::uint64_t single_target = 0;
  std::uint64_t single_output = 0;
  std::uint32_t count = 0;
  bool final = true;
  enum class Form : std::uint8_t { Empty, SingleBelow, Single, Multi } form = Form::Empty;
  std::uint8_t delta_width = 0;
  std::uint8_t output_width = 0;
  bool has_index = false;
  std::uint8_t single_input = 0;
};

struct Transition {
  std::uint8_t input;
  std::uint64_t output;
  std::uint64_t target;
};

// The automaton interface of automaton-driven streams. State is a small value copied per transition.
template <class A>
using AutomatonState = std::remove_cvref_t<decltype(std::declval<const A&>().start())>;

template <class A>
concept Automaton = requires(const A& a, const AutomatonState<A>& s, std::uint8_t byte) {
  { a.accept(s, byte) } -> std::convertible_to<AutomatonState<A>>;
  { a.matches(s) } -> std::convertible_to<bool>;
  { a.can_continue(s) } -> std::convertible_to<bool>;
};

// Accepts every key; plain range streams use it.
struct MatchAll {
  struct State {};
  State start() const { return {}; }
  State accept(State, std::uint8_t) const { return {}; }
  bool matches(State) const { return true; }
  bool can_continue(State) const { return true; }
};

// One key of a stream; key stays valid until the next call to next().
struct StreamItem {
  std::string_view key;
  std::uint64_t value;
};

template <Automaton A>
class Stream;

class Transducer {
 public:
  static std::expected<Transducer, TransducerError> open(std::span<const std::uint8_t> bytes);

  std::uint64_t version() const { return version_; }
  std::uint64_t root_address() const { return root_; }
  std::uint64_t key_count() const { return key_count_; }

  bool contains(std::string_view key) const { return get(key).has_value(); }
  // Which keys begin `text` after `prefix`, in one walk: bit n - 1 is set when prefix + the first n bytes of
  // `text` is a key (n up to 64; later bytes are not read).
  std::uint64_t prefix_keys_mask(std::string_view prefix, std::string_view text) const;
  // The key's value (sum of outputs on its path plus the final output), or nothing when absent.
  std::optional<std::uint64_t> get(std::string_view key) const;

  // Keys with lower <= key < upper (no upper end when upper is absent), ascending.
  Stream<MatchAll> range(std::string_view lower, std::optional<std::string_view> upper = std::nullopt) const;
  // Keys inside the range that the automaton accepts, ascending.
  template <Automaton A>
  Stream<A> search(A automaton, std::string_view lower = {},
                   std::optional<std::string_view> upper = std::nullopt) const;

  // Node access for streams and tools. node() answers nothing for a malformed node.
  std::optional<Node> root() const;
  std::optional<Node> node(std::uint64_t address) const;
  // i < node.count; bounds were checked when the node was decoded.
  Transition transition(const Node& node, std::uint32_t i) const;
  // Number of the transition with this input, if any.
  std::optional<std::uint32_t> find(const Node& node, std::uint8_t input) const;
  // Number of the first transition whose input is not below the byte (count when none).
  std::uint32_t lower_bound(const Node& node, std::uint8_t input) const;
  // Whether the node's inputs strictly ascend, as a sound file's do (a search by input relies on it).
  bool inputs_ascend(const Node& node) const;

 private:
  Transducer(std::span<const std::uint8_t> bytes, std::uint64_t version, std::uint64_t root, std::uint64_t key_count,
             std::uint64_t nodes_end, bool empty)
      : bytes_(bytes), version_(version), root_(root), key_count_(key_count), nodes_end_(nodes_end), empty_(empty) {}

  std::uint8_t input_at(const Node& node, std::uint32_t i) const;
  // A little-endian field of 0 to 8 bytes inside a decoded node, read with one load where the file holds
  // eight bytes from its start (always, below the footer).
  std::uint64_t field(std::uint64_t offset, unsigned width) const;
  // Fills a default Node; false for a malformed node.
  bool decode(std::uint64_t address, Node& node) const;

  std::span<const std::uint8_t> bytes_;
  std::uint64_t version_ = 0;
  std::uint64_t root_ = 0;
  std::uint64_t key_count_ = 0;
  std::uint64_t nodes_end_ = 0;  // nodes lie in [16, nodes_end_)
  bool empty_ = false;

  template <Automaton A>
  friend class Stream;
};

// Inline: the walks call these once per node or transition.
inline std::optional<Node> Transducer::node(std::uint64_t address) const {
  // Filled in place: a Node built aside and copied in cost the walks more than the decode itself.
  std::optional<Node> node(std::in_place);
  if (!decode(address, *node)) node.reset();
  return node;
}

inline std::uint64_t Transducer::field(std::uint64_t offset, unsigned width) const {
  if constexpr (std::endian::native == std::endian::little) {
    if (bytes_.size() >= 8 && offset <= bytes_.size() - 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes_.data() + offset, sizeof word);
      return width >= 8 ? word : word & ((std::uint64_t{1} << (8 * width)) - 1);
    }
  }
  return internal::load_le(bytes_, offset, width);
}

inline std::uint8_t Transducer::input_at(const Node& node, std::uint32_t i) const {
  return node.form == Node::Form::Multi ? bytes_[node.inputs_top - i] : node.single_input;
}

inline bool Transducer::inputs_ascend(const Node& node) const {
  if (node.form != Node::Form::Multi) return true;
  for (std::uint32_t i = 1; i < node.count; ++i) {
    if (bytes_[node.inputs_top - i + 1] >= bytes_[node.inputs_top - i]) return false;
  }
  return true;
}

inline Transition Transducer::transition(const Node& node, std::uint32_t i) const {
  if (node.form != Node::Form::Multi) {
    const std::uint64_t output = node.form == Node::Form::Single ? node.single_output : 0;
    return {node.single_input, output, node.single_target};
  }
  const std::uint64_t inputs_low = node.inputs_top + 1 - node.count;
  const std::uint64_t delta_at = inputs_low - std::uint64_t{i + 1} * node.delta_width;
  const std::uint64_t deltas_low = inputs_low - std::uint64_t{node.count} * node.delta_width;
  const std::uint64_t delta = field(delta_at, node.delta_width);
  const std::uint64_t output =
      node.output_width ? field(deltas_low - std::uint64_t{i + 1} * node.output_width, node.output_width) : 0;
  // A delta reaching below the file start cannot name a node: send it to an address node() refuses.
  const std::uint64_t target = delta == 0 ? 0 : (delta > node.start ? nodes_end_ : node.start - delta);
  return {bytes_[node.inputs_top - i], output, target};
}

// Paths longer than this are taken for damage: no artefact key comes near it, and it bounds the walk's memory.
inline constexpr std::size_t kMaxKeyLength = 1 << 16;

// A depth-first walk in ascending byte order. It ends at the end of the range, at a malformed node or an
// overlong path (malformed() then says so), or when the visit limit is spent.
template <Automaton A>
class Stream {
 public:
  std::optional<StreamItem> next();
  bool malformed() const { return malformed_; }
  // Caps the number of nodes visited; 0 means no cap. Lets callers bound work on untrusted files.
  void set_visit_limit(std::uint64_t limit) { visit_limit_ = limit; }
  std::uint64_t nodes_visited() const { return visited_; }

 private:
  using State = AutomatonState<A>;
  struct Frame {
    Node node;
    std::uint32_t next;
    State state;
    std::size_t depth;
    std::uint64_t output;
    bool tight_lower;  // key so far equals the lower bound's first depth bytes
    bool tight_upper;  // key so far equals the upper bound's first depth bytes
  };

  Stream(const Transducer& fst, A automaton, std::string_view lower, std::optional<std::string_view> upper);
  void finish() {
    stack_.clear();
    done_ = true;
  }

  const Transducer* fst_;
  A automaton_;
  std::string lower_;
  std::string upper_;
  bool has_upper_;
  std::vector<Frame> stack_;
  std::string key_;
  bool done_ = false;
  bool malformed_ = false;
  bool root_pending_ = false;
  std::uint64_t root_value_ = 0;
  std::uint64_t visit_limit_ = 0;
  std::uint64_t visited_ = 0;

  friend class Transducer;
};

template <Automaton A>
Stream<A> Transducer::search(A automaton, std::string_view lower, std::optional<std::string_view> upper) const {
  return Stream<A>(*this, std::move(automaton), lower, upper);
}

template <Automaton A>
Stream<A>::Stream(const Transducer& fst, A automaton, std::string_view lower, std::optional<std::string_view> upper)
    : fst_(&fst), automaton_(std::move(automaton)), lower_(lower), upper_(upper.value_or("")),
      has_upper_(upper.has_value()) {
  if (fst.empty_ || (has_upper_ && (upper_.empty() || upper_ <= lower_))) {
    done_ = true;
    return;
  }
  auto root = fst.root();
  if (!root) {
    malformed_ = true;
    done_ = true;
    return;
  }
  State state = automaton_.start();
  if (!automaton_.can_continue(state)) {
    done_ = true;
    return;
  }
  visited_ = 1;
  const bool tight_lower = !lower_.empty();
  const std::uint32_t first = tight_lower ? fst.lower_bound(*root, static_cast<std::uint8_t>(lower_[0])) : 0;
  root_pending_ = root->final && !tight_lower && automaton_.matches(state);
  root_value_ = root->final_output;
  stack_.push_back(Frame{*root, first, state, 0, 0, tight_lower, has_upper_});
}

template <Automaton A>
std::optional<StreamItem> Stream<A>::next() {
  if (root_pending_) {
    root_pending_ = false;
    key_.clear();
    return StreamItem{key_, root_value_};
  }
  while (!done_ && !stack_.empty()) {
    Frame& frame = stack_.back();
    if (frame.next >= frame.node.count) {
      stack_.pop_back();
      continue;
    }
    const std::uint32_t i = frame.next++;
    const Transition arc = fst_->transition(frame.node, i);
    const std::size_t depth = frame.depth;
    bool child_lower = false;
    bool child_upper = false;
    if (frame.tight_lower) {
      const auto bound = static_cast<std::uint8_t>(lower_[depth]);
      if (arc.input < bound) continue;
      child_lower = arc.input == bound;
    }
    if (frame.tight_upper) {
      const auto bound = static_cast<std::uint8_t>(upper_[depth]);
      // Transitions ascend, so everything from here on lies at or past the upper end.
      if (arc.input > bound) {
        finish();
        break;
      }
      child_upper = arc.input == bound;
      if (child_upper && depth + 1 == upper_.size()) {
        finish();
        break;
      }
    }
    State state = automaton_.accept(frame.state, arc.input);
    if (!automaton_.can_continue(state)) continue;
    if (visit_limit_ != 0 && visited_ >= visit_limit_) {
      finish();
      break;
    }
    ++visited_;
    auto child = fst_->node(arc.target);
    if (!child || depth + 1 > kMaxKeyLength) {
      malformed_ = true;
      finish();
      break;
    }
    const std::uint64_t output = frame.output + arc.output;
    key_.resize(depth);
    key_.push_back(static_cast<char>(arc.input));
    if (child_lower && depth + 1 == lower_.size()) child_lower = false;  // key equals lower: in range from here
    const std::uint32_t first =
        child_lower ? fst_->lower_bound(*child, static_cast<std::uint8_t>(lower_[depth + 1])) : 0;
    const bool emit = child->final && !child_lower && automaton_.matches(state);
    const std::uint64_t value = output + child->final_output;
    // frame is not used past this point: push_back may move the stack.
    stack_.push_back(Frame{*child, first, std::move(state), depth + 1, output, child_lower, child_upper});
    if (emit) return StreamItem{key_, value};
  }
  return std::nullopt;
}

}  // namespace palvo::lexicon::transducer
