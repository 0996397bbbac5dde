// Feeds arbitrary bytes to the transducer reader as a whole artefact: open, membership, range and
// automaton streams, and the prefix index's look-ups over it, must stay inside the input and end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/lexicon/candidate_fetch.h"
#include "engine/lexicon/tps_key_pattern.h"
#include "engine/lexicon/transducer.h"

namespace {

using palvo::lexicon::transducer::Transducer;

// Keys whose bytes stay below a ceiling; prunes on the first byte above it.
struct CeilingAutomaton {
  std::uint8_t ceiling;
  struct State {
    bool dead = false;
    std::uint8_t length = 0;
  };
  State start() const { return {}; }
  State accept(State s, std::uint8_t b) const {
    if (s.dead || b > ceiling) return {true, 0};
    return {false, static_cast<std::uint8_t>(s.length + 1)};
  }
  bool matches(State s) const { return !s.dead && s.length % 2 == 0; }
  bool can_continue(State s) const { return !s.dead; }
};

constexpr std::uint64_t kVisitLimit = 1 << 15;
constexpr int kKeyLimit = 2000;

template <class S>
void drain(S stream) {
  stream.set_visit_limit(kVisitLimit);
  for (int n = 0; n < kKeyLimit && stream.next(); ++n) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  auto fst = Transducer::open(bytes);
  if (!fst) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view probe = text.substr(0, 12);
  for (std::string_view key : {std::string_view(""), std::string_view("t"), std::string_view("tl:a"), probe}) {
    (void)fst->get(key);
  }
  drain(fst->range(""));
  drain(fst->range(probe.substr(0, 3), probe.substr(3, 3)));
  drain(fst->range("tl:", "tl;"));
  drain(fst->search(CeilingAutomaton{size > 16 ? data[16] : std::uint8_t{0x7F}}));
  for (std::string_view key : {std::string_view("tl:t"), std::string_view("t"), probe}) {
    (void)fst->prefix_keys_mask(key.substr(0, 1), key.substr(1));
    (void)palvo::lexicon::prefix_index::lookup_exact(*fst, key);
    (void)palvo::lexicon::prefix_index::lookup_prefix_shortest_first(*fst, key);
  }
  for (std::string_view key : {std::string_view("tps:\xE3\x84\x85"), std::string_view("tps:"), probe}) {
    using palvo::lexicon::tps_pattern::PatternMode;
    using palvo::lexicon::tps_pattern::TpsKeyPattern;
    (void)palvo::lexicon::prefix_index::lookup_prefix_shortest_first_tps_readings(
        *fst, key, TpsKeyPattern(key, PatternMode::Prefix));
  }
  return 0;
}
