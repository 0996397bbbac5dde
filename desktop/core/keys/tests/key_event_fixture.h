// Builds the key events the key-model tests feed in.
#pragma once

#include <string>

#include "desktop/core/keys/key_event.h"

namespace palvo_desktop_core::test_keys {

inline constexpr std::uint16_t kSemicolonKey = 0xBA;

struct Event {
  KeyEventSnapshot e;
  Event& shift() { e.shift = true; return *this; }
  Event& control() { e.control = true; return *this; }
  Event& option() { e.option = true; return *this; }
  Event& command() { e.command = true; return *this; }
  Event& code(std::uint16_t c) { e.key_code = c; return *this; }
  Event& ignoring(std::string text) { e.characters_ignoring_modifiers = std::move(text); return *this; }
  operator const KeyEventSnapshot&() const { return e; }
};

// A key typing `text`, the same text ignoring modifiers.
inline Event key(std::string text) {
  Event ev;
  ev.e.characters = text;
  ev.e.characters_ignoring_modifiers = text;
  return ev;
}

// A named special key: the platform's function-key character, with its navigation or home/end meaning.
inline Event special(char32_t function_key) {
  std::string text;
  if (function_key < 0x10000) {  // the private-use function keys are all three UTF-8 bytes
    text += static_cast<char>(0xE0 | (function_key >> 12));
    text += static_cast<char>(0x80 | ((function_key >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (function_key & 0x3F));
  }
  Event ev = key(text);
  ev.e.named_special_key = true;
  switch (function_key) {
    case 0xF702: ev.e.arrow_or_page = CandidateNavigation::Left; break;
    case 0xF703: ev.e.arrow_or_page = CandidateNavigation::Right; break;
    case 0xF700: ev.e.arrow_or_page = CandidateNavigation::Up; break;
    case 0xF701: ev.e.arrow_or_page = CandidateNavigation::Down; break;
    case 0xF72C: ev.e.arrow_or_page = CandidateNavigation::PageUp; break;
    case 0xF72D: ev.e.arrow_or_page = CandidateNavigation::PageDown; break;
    case 0xF729: ev.e.home_or_end = HomeOrEnd::Home; break;
    case 0xF72B: ev.e.home_or_end = HomeOrEnd::End; break;
    default: break;
  }
  return ev;
}

inline Event main_digit(char digit) { return key(std::string(1, digit)).code(static_cast<std::uint16_t>(digit)); }
inline Event keypad_digit(char digit, std::string text) {
  return key(std::move(text)).code(static_cast<std::uint16_t>(0x60 + (digit - '0')));
}

}  // namespace palvo_desktop_core::test_keys
