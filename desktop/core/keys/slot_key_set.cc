/*
 * Maps a key press to a zero-based candidate slot, and a slot back to its label. slot_for_event is
 * the entry for whole events: it hands the key text to slot_for_key, except for tpsDigits, where
 * it decides by key code. The two key arrays serve both directions, which keeps labels and lookups
 * in step.
 */
#include "desktop/core/keys/slot_key_set.h"

#include <array>

#include "engine/common/unicode.h"

namespace palvo_desktop_core::keys::slot_key_set {
namespace {

// The index is the slot. Entries must be lower case because the looked-up text is lower-cased
// first.
constexpr std::array<std::string_view, 9> kBareKeys = {"q", "w", "d", "f", "z", "x", "v", "y", ";"};
// Without "f" the later keys move down one: "z" is slot 3 here but slot 4 above.
constexpr std::array<std::string_view, 8> kBareKeysWithoutF = {"q", "w", "d", "z", "x", "v", "y", ";"};

template <std::size_t N>
std::optional<std::uint8_t> position_of(const std::array<std::string_view, N>& keys, const std::string& text) {
  // Whole texts are compared, so an empty or longer text finds nothing.
  for (std::size_t i = 0; i < N; ++i) {
    if (keys[i] == text) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

bool is_digit_1_to_9(char c) { return c >= '1' && c <= '9'; }

}  // namespace

std::optional<std::uint8_t> slot_for_key(CandidateSlotKeySet set, std::optional<std::string_view> text, bool shift,
                                         bool control, bool option, bool command) {
  if (shift || control || option || command || !text) return std::nullopt;
  switch (set) {
    case CandidateSlotKeySet::bareKeys: return position_of(kBareKeys, palvo::unicode::ascii_lower(*text));
    case CandidateSlotKeySet::bareKeysWithoutF:
      return position_of(kBareKeysWithoutF, palvo::unicode::ascii_lower(*text));
    case CandidateSlotKeySet::digits:
      // The empty check must come before front(). Only the first character counts: "3" gives slot
      // 2.
      if (text->empty() || !is_digit_1_to_9(text->front())) return std::nullopt;
      return static_cast<std::uint8_t>(text->front() - '1');
    case CandidateSlotKeySet::tpsDigits: return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> slot_for_event(CandidateSlotKeySet set, const KeyEventSnapshot& event) {
  const std::optional<std::string>& text = event.key_text();
  if (set != CandidateSlotKeySet::tpsDigits) {
    return slot_for_key(set, text ? std::optional<std::string_view>(*text) : std::nullopt, event.shift,
                        event.control, event.option, event.command);
  }
  if (!event.no_modifier() || !event.key_code) return std::nullopt;
  const std::uint16_t code = *event.key_code;
  // The digit row goes by key code whatever the text is: 0x33 gives slot 2.
  if (code >= 0x31 && code <= 0x39) return static_cast<std::uint8_t>(code - 0x31);
  if (code >= 0x61 && code <= 0x69) {
    // The keypad digits pick only while they type digits (not with num lock off).
    const char digit = static_cast<char>('1' + (code - 0x61));
    // Code 0x63 with text "3" gives slot 2; with other text or none it picks nothing.
    if (text && !text->empty() && text->front() == digit) return static_cast<std::uint8_t>(code - 0x61);
  }
  return std::nullopt;
}

std::string label_for_slot(CandidateSlotKeySet set, std::uint8_t slot) {
  switch (set) {
    case CandidateSlotKeySet::digits:
    // The digit sets do no range check, so the slot must be 0 to 8.
    case CandidateSlotKeySet::tpsDigits: return std::string(1, static_cast<char>('1' + slot));
    case CandidateSlotKeySet::bareKeysWithoutF:
      return slot < kBareKeysWithoutF.size() ? std::string(kBareKeysWithoutF[slot]) : std::string();
    case CandidateSlotKeySet::bareKeys: return slot < kBareKeys.size() ? std::string(kBareKeys[slot]) : std::string();
  }
  return {};
}

}  // namespace palvo_desktop_core::keys::slot_key_set
