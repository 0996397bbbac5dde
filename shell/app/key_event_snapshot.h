// A key event as the shell keeps it once the input-method front end has translated it into the core's key codes
// and modifier bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace palvo::shell {

struct KeyEventSnapshot {
  std::optional<std::uint16_t> keyCode;  // hardware key code; none when the event had none
  std::optional<std::string> characters;
  std::optional<std::string> charactersIgnoringModifiers;
  std::uint64_t modifierFlags = 0;
  std::optional<std::uint32_t> specialKey;
  bool isNamedSpecialKey = false;
  bool isRepeat = false;

  friend bool operator==(const KeyEventSnapshot&, const KeyEventSnapshot&) = default;
};

}  // namespace palvo::shell
