// A key event as the shell keeps it once the input-method front end has translated it into the core's key codes
// and modifier bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace palvo::shell {

struct KeyEventSnapshot {
  std::optional<std::string> characters;
  std::optional<std::string> charactersIgnoringModifiers;
  std::optional<std::uint16_t> keyCode;  // hardware key code; none when the event had none
  std::uint64_t modifiers = 0;           // every bit as the event had it
  bool isNamedSpecialKey = false;
  bool isRepeat = false;
  std::optional<std::uint32_t> specialKeyRawValue;

  friend bool operator==(const KeyEventSnapshot&, const KeyEventSnapshot&) = default;
};

}  // namespace palvo::shell
