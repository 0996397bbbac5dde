// A key event as the input-method front end delivers it, already in the core's key codes and modifier bits
// (the front end translates the framework's key symbols once, in one place).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace palvo::shell::platform {

// The modifier bits of the wire protocol.
namespace modifier {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
inline constexpr std::uint64_t function = 0x800000;
// The four that make a chord.
inline constexpr std::uint64_t chordMask = shift | control | option | command;
}  // namespace modifier

struct KeyEvent {
  enum class Type { keyDown, keyUp, flagsChanged };
  Type type = Type::keyDown;
  std::optional<std::uint16_t> keyCode;  // only key-down and key-up events carry one
  std::optional<std::string> characters;
  std::optional<std::string> charactersIgnoringModifiers;
  std::uint64_t modifiers = 0;
  std::optional<std::uint32_t> specialKey;  // the private-use code of an arrow, page or function key
  bool isRepeat = false;

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

}  // namespace palvo::shell::platform
