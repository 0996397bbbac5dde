#pragma once
// A phonetic-symbol key that tolerates the two written forms of a final consonant (ㄅ/ㆴ, ㄥ/ㆭ, ...), as an
// automaton over the bytes of prefix-index keys. Each character of the key becomes a slot of acceptable
// characters; a character that ends its syllable accepts only the final forms of its group.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace palvo::lexicon::tps_pattern {

enum class PatternMode : std::uint8_t {
  WholeKey = 0,       // the key must be exactly the pattern
  ReadingWithId = 1,  // the pattern, 0xFF, then four id bytes
  Prefix = 2,         // the pattern followed by at least one more byte
};

struct PatternState {
  enum class Phase : std::uint8_t { InPattern, InId, AfterPattern, Dead };
  Phase phase = Phase::InPattern;
  std::uint8_t position = 0;  // bytes matched within the slot, or id bytes read
  std::uint8_t alive = 0;     // one bit per alternative of the current slot
  std::uint16_t slot = 0;
};

// True when the text holds one of the fifteen characters of the final-consonant groups.
bool has_final_consonant_form(std::string_view key);

// Every written form of the final-consonant group `c` belongs to (`c` among them); empty when it is in none.
std::vector<char32_t> consonant_group_forms(char32_t c);

class TpsKeyPattern {
 public:
  static constexpr std::size_t kMaxAlternatives = 8;

  struct Alternative {
    std::array<std::uint8_t, 4> bytes{};
    std::uint8_t length = 0;
  };
  struct Slot {
    std::array<Alternative, kMaxAlternatives> alternatives{};
    std::uint8_t count = 0;
  };

  // `positions`: byte offsets in the key of characters that end a syllable (besides those before a tone mark).
  TpsKeyPattern(std::string_view key, PatternMode mode, std::span<const std::uint32_t> positions = {});

  PatternState start() const;
  PatternState accept(PatternState state, std::uint8_t byte) const;
  bool matches(PatternState state) const;
  bool can_continue(PatternState state) const { return state.phase != PatternState::Phase::Dead; }

  const std::vector<Slot>& slots() const { return slots_; }

 private:
  PatternState enter_slot(std::uint16_t slot) const;

  std::vector<Slot> slots_;
  PatternMode mode_;
  bool unusable_ = false;  // a key too long for 16-bit slot numbers matches nothing
};

}  // namespace palvo::lexicon::tps_pattern
