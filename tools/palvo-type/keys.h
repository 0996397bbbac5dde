// The keys palvo-type understands, how bytes from a terminal or a pipe become keys, and the phonetic-symbol
// keyboard layout that stands in for the desktop core's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palvo::type {

enum class KeyKind {
  Text,           // one printable character (UTF-8), `text` holds it
  Space,
  Return,
  Backspace,
  Escape,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  Tab,
  CommitLiteral,  // Ctrl-T: commit the input as typed, unconverted
  Quit,           // Ctrl-C, Ctrl-D
};

struct Key {
  KeyKind kind = KeyKind::Text;
  std::string text;
  friend bool operator==(const Key&, const Key&) = default;
};

// Splits bytes into keys: UTF-8 characters, control keys and the usual VT100/xterm escape sequences for arrows,
// Home and End. A lone ESC (or one followed by a sequence we do not know) is Escape. Bytes that are not UTF-8
// become U+FFFD keys rather than being dropped silently.
std::vector<Key> decode_keys(std::string_view bytes);

// The glyph the phonetic-symbol keyboard gives a typed ASCII character, or none.
std::optional<std::string_view> tps_glyph_for_key(char key);

// The candidate slot picked by `text` while the candidate list is open: "q w d f z x v y ;" in TL and POJ, the
// digits 1 to 9 in the phonetic-symbol mode.
std::optional<unsigned> slot_for_key(std::string_view text, bool tps_mode);

// "qwdfzxvy;" or "123456789", one label per slot.
std::string_view slot_labels(bool tps_mode);

}  // namespace palvo::type
