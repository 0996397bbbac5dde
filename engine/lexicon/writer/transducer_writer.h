#pragma once
// Builds a transducer artefact (the layout the transducer reader reads) from keys given in strictly ascending
// byte order. Equal suffixes are shared, so the result is the minimal automaton; output is deterministic.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexicon/writer/writer_error.h"

namespace palvo::lexicon::writer {

// Switches that choose among equivalent node encodings; the defaults give the smallest file. Tests turn them
// off to reach every node form the reader must accept.
struct TransducerOptions {
  std::uint64_t version = 3;           // 1, 2 or 3; version 1 never writes a transition index
  bool common_inputs = true;           // code frequent input bytes in the state byte
  bool single_transition_form = true;  // one-transition nodes as single-transition nodes
  bool single_below_form = true;       // ... pointing at the node written just before, without a delta
  bool counts_in_state = true;         // transition counts below 64 in the state byte instead of a count byte
  std::uint8_t min_delta_width = 1;    // 1..8: widen target deltas to at least this many bytes
  std::uint8_t min_output_width = 0;   // 0..8: widen outputs to at least this many bytes
};

class TransducerBuilder {
 public:
  explicit TransducerBuilder(TransducerOptions options = {});
  TransducerBuilder(TransducerBuilder&&) noexcept;
  TransducerBuilder& operator=(TransducerBuilder&&) noexcept;
  ~TransducerBuilder();

  // Keys must come in strictly ascending byte order; the value is the key's output (0 for a set).
  std::expected<void, WriterError> insert(std::string_view key, std::uint64_t value = 0);
  // The whole file. The builder is spent afterwards.
  std::expected<std::vector<std::uint8_t>, WriterError> finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Convenience: a set from keys in strictly ascending order.
std::expected<std::vector<std::uint8_t>, WriterError> build_transducer_set(std::span<const std::string> keys,
                                                                           TransducerOptions options = {});

}  // namespace palvo::lexicon::writer
