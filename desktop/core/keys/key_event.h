// The platform-neutral key event every key decision of the core reads, and the navigation and caret values
// that keys ask for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace palvo_desktop_core {

// The first six values are also the arrow-or-page keys of a KeyEventSnapshot; the wire form is the value plus one.
enum class CandidateNavigation : std::uint8_t { Left, Right, Up, Down, PageUp, PageDown, NextCandidate, PreviousCandidate };

enum class CaretDirection : std::uint8_t { Left, Right, Start, End };

enum class HomeOrEnd : std::uint8_t { Neither, Home, End };

struct KeyEventSnapshot {
  std::optional<std::string> characters;
  std::optional<std::string> characters_ignoring_modifiers;
  // Windows virtual-key numbering; absent for keys recognised by text or by the special-key fields.
  std::optional<std::uint16_t> key_code;
  bool shift = false;
  bool control = false;
  bool option = false;
  bool command = false;
  bool named_special_key = false;
  HomeOrEnd home_or_end = HomeOrEnd::Neither;
  std::optional<CandidateNavigation> arrow_or_page;  // Left..PageDown only

  // The text of the key itself: characters ignoring modifiers when present, else characters.
  const std::optional<std::string>& key_text() const {
    return characters_ignoring_modifiers ? characters_ignoring_modifiers : characters;
  }
  bool no_modifier() const { return !shift && !control && !option && !command; }
  // Control, option and command clear; shift may be held.
  bool no_command_modifier() const { return !control && !option && !command; }
};

}  // namespace palvo_desktop_core
