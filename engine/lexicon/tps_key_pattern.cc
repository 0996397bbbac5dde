/*
 * Turns a phonetic key into slots of byte alternatives, then matches other keys against those
 * slots one byte at a time. The constructor does all the character work, so accept() compares
 * plain bytes. Progress lives in the PatternState that callers pass in and get back, not in the
 * pattern, so a tree walk can keep one state per branch and back up without undoing anything. A
 * state makes sense only with the pattern whose start() began it, because its slot number and
 * alive bits index that pattern's slots.
 */
#include "engine/lexicon/tps_key_pattern.h"

#include <algorithm>
#include <limits>

#include "engine/common/unicode.h"

namespace palvo::lexicon::tps_pattern {
namespace {

struct GroupForm {
  char32_t c;
  bool final_form;
};

// Each group lists its initial form first, then its final forms, in the order a slot offers them.
constexpr GroupForm kGroupP[] = {{U'\u3105', false}, {U'\u31B4', true}};
constexpr GroupForm kGroupT[] = {{U'\u3109', false}, {U'\u31B5', true}};
constexpr GroupForm kGroupK[] = {{U'\u310D', false}, {U'\u31BB', true}};
constexpr GroupForm kGroupH[] = {{U'\u310F', false}, {U'\u31B7', true}};
constexpr GroupForm kGroupM[] = {{U'\u3107', false}, {U'\u31AC', true}};
constexpr GroupForm kGroupN[] = {{U'\u310B', false}, {U'\u3123', true}};
constexpr GroupForm kGroupNg[] = {{U'\u312B', false}, {U'\u31AD', true}, {U'\u3125', true}};

constexpr std::span<const GroupForm> kGroups[] = {kGroupP, kGroupT, kGroupK, kGroupH, kGroupM, kGroupN, kGroupNg};

// A character directly followed by one of these is treated as ending its syllable, which narrows
// its slot to final forms.
constexpr char32_t kToneMarks[] = {0x02C6, 0x02C7, 0x02CA, 0x02CB, 0x02D9, 0x02EA, 0x02EB, 0x0307};

// An empty span means "in no group", and callers test for that. The returned span points into the
// static tables above, so it stays valid after the call.
std::span<const GroupForm> group_of(char32_t c) {
  for (const auto group : kGroups) {
    for (const GroupForm& form : group) {
      if (form.c == c) return group;
    }
  }
  return {};
}

bool is_tone_mark(char32_t c) { return std::ranges::find(kToneMarks, c) != std::end(kToneMarks); }

TpsKeyPattern::Alternative alternative_of(std::string_view bytes) {
  TpsKeyPattern::Alternative alt;
  bytes = bytes.substr(0, alt.bytes.size());  // one character never exceeds four bytes
  alt.length = static_cast<std::uint8_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), alt.bytes.begin());
  return alt;
}

// Skips bytes the slot already holds, so the constructor can append the typed form without
// checking whether its group supplied it. Stopping at kMaxAlternatives keeps every alternative
// within the eight bits of PatternState::alive.
void add(TpsKeyPattern::Slot& slot, std::string_view bytes) {
  for (std::uint8_t i = 0; i < slot.count; ++i) {
    const auto& alt = slot.alternatives[i];
    if (std::string_view(reinterpret_cast<const char*>(alt.bytes.data()), alt.length) == bytes) return;
  }
  if (slot.count < TpsKeyPattern::kMaxAlternatives) slot.alternatives[slot.count++] = alternative_of(bytes);
}

}  // namespace

bool has_final_consonant_form(std::string_view key) {
  std::size_t i = 0;
  // next_char moves i forward itself, hence no increment here.
  while (i < key.size()) {
    if (!group_of(unicode::next_char(key, i)).empty()) return true;
  }
  return false;
}

std::vector<char32_t> consonant_group_forms(char32_t c) {
  std::vector<char32_t> forms;
  for (const GroupForm& form : group_of(c)) forms.push_back(form.c);
  return forms;
}

TpsKeyPattern::TpsKeyPattern(std::string_view key, PatternMode mode, std::span<const std::uint32_t> positions)
    : mode_(mode) {
  // An invalid sequence reads as U+FFFD (no group) and so only matches its own bytes.
  const std::vector<unicode::CharSpan> chars = unicode::char_spans(key);
  // Up to 65535 slots, the one-past-the-end number that accept() reaches still fits in 16 bits, so
  // slot + 1 cannot wrap to 0. Returning here leaves slots_ empty, which start() must tell apart
  // from an empty key.
  if (chars.size() > std::numeric_limits<std::uint16_t>::max()) {
    unusable_ = true;
    return;
  }
  slots_.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const unicode::CharSpan& ch = chars[i];
    const std::string_view bytes = key.substr(ch.offset, ch.length);
    Slot slot;
    const auto group = group_of(ch.c);
    if (group.empty()) {
      add(slot, bytes);
    } else {
      // The typed form stays acceptable even where only final forms are wanted: ㄅ before a tone
      // mark gives ㆴ, then ㄅ. Elsewhere the group gives ㄅ, ㆴ and the second ㄅ is dropped as a
      // duplicate.
      const bool ends_syllable = (i + 1 < chars.size() && is_tone_mark(chars[i + 1].c)) ||
                                 std::ranges::find(positions, ch.offset) != positions.end();
      for (const GroupForm& form : group) {
        if (!ends_syllable || form.final_form) add(slot, unicode::encode(form.c));
      }
      add(slot, bytes);  // the typed form always matches itself, last
    }
    slots_.push_back(slot);
  }
}

// Sets one alive bit per alternative: three alternatives give (1 << 3) - 1 = 0b111. The slot
// number may equal slots_.size(); that state has no alive bits and stands for "pattern fully
// read".
PatternState TpsKeyPattern::enter_slot(std::uint16_t slot) const {
  PatternState state;
  state.slot = slot;
  state.position = 0;
  state.alive = slot < slots_.size() ? static_cast<std::uint8_t>((1u << slots_[slot].count) - 1) : 0;
  return state;
}

PatternState TpsKeyPattern::start() const {
  // Must come before the empty-slots case below, or an overlong key would behave like an empty
  // one.
  if (unusable_) return PatternState{PatternState::Phase::Dead, 0, 0, 0};
  PatternState state = enter_slot(0);
  // ReadingWithId stays in InPattern even for an empty key, because accept() still has to see the
  // 0xFF separator from there.
  if (slots_.empty() && mode_ != PatternMode::ReadingWithId) state.phase = PatternState::Phase::AfterPattern;
  return state;
}

// Narrows the alive alternatives with each byte. In a slot holding ㄅ (E3 84 85) and ㆴ (E3 86 B4),
// E3 keeps both, 84 leaves only the first, and 85 completes it and enters the next slot at
// position 0.
PatternState TpsKeyPattern::accept(PatternState state, std::uint8_t byte) const {
  using Phase = PatternState::Phase;
  constexpr PatternState kDead{Phase::Dead, 0, 0, 0};
  switch (state.phase) {
    case Phase::Dead:
      return state;
    case Phase::InId:
      // Id bytes may have any value, 0xFF included, so they are counted rather than compared; a
      // fifth one kills the state.
      if (state.position < 4) {
        ++state.position;
        return state;
      }
      return kDead;
    case Phase::AfterPattern:
      return mode_ == PatternMode::Prefix ? state : kDead;
    case Phase::InPattern:
      break;
  }
  // All slots are matched, so this byte is the first one after the pattern and the mode alone
  // decides its fate.
  if (state.slot >= slots_.size()) {
    switch (mode_) {
      case PatternMode::WholeKey:
        return kDead;
      case PatternMode::ReadingWithId:
        return byte == 0xFF ? PatternState{Phase::InId, 0, 0, state.slot} : kDead;
      case PatternMode::Prefix:
        return PatternState{Phase::AfterPattern, 0, 0, state.slot};
    }
  }
  const Slot& slot = slots_[state.slot];
  std::uint8_t matched = 0;
  bool complete = false;
  for (std::uint8_t i = 0; i < slot.count; ++i) {
    // An alternative that failed on an earlier byte of this slot must not come back on a later
    // one.
    if ((state.alive & (1u << i)) == 0) continue;
    const Alternative& alt = slot.alternatives[i];
    if (state.position < alt.length && alt.bytes[state.position] == byte) {
      matched |= static_cast<std::uint8_t>(1u << i);
      if (state.position + 1 == alt.length) complete = true;
    }
  }
  // A complete alternative wins over others still partly matched.
  if (complete) return enter_slot(static_cast<std::uint16_t>(state.slot + 1));
  if (matched == 0) return kDead;
  state.alive = matched;
  ++state.position;
  return state;
}

bool TpsKeyPattern::matches(PatternState state) const {
  using Phase = PatternState::Phase;
  switch (mode_) {
    case PatternMode::WholeKey:
      // AfterPattern arises in this mode only from start() on an empty key; other keys finish in
      // InPattern, one slot past the last.
      return state.phase == Phase::AfterPattern ||
             (state.phase == Phase::InPattern && state.slot >= slots_.size() && state.position == 0);
    case PatternMode::ReadingWithId:
      return state.phase == Phase::InId && state.position == 4;
    case PatternMode::Prefix:
      return state.phase == Phase::AfterPattern;
  }
  return false;
}

}  // namespace palvo::lexicon::tps_pattern
