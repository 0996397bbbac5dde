// IBus key events in the wire form the shell and the core speak: the key codes of the keyboard's physical keys
// in the core's numbering, the characters the key types with and without its modifiers, the modifier bits, and
// the private-use code of arrows, Home/End, Page keys, forward delete and function keys. The one place where
// IBus key symbols are read.
#pragma once

#include <cstdint>

#include "shell/platform/key_event.h"

namespace palvo::shell::platform::ibus {

// `keyval` is the key symbol, `keycode` the hardware (evdev) code IBus passes with it (0 when unknown, as from a
// synthetic event), `state` the IBus modifier mask, release bit included.
KeyEvent translateKey(std::uint32_t keyval, std::uint32_t keycode, std::uint32_t state);

}  // namespace palvo::shell::platform::ibus
