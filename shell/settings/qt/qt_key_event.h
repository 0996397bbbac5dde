// A Qt key event in the wire form the core reads (key codes of the physical keys, modifier bits, characters):
// through the same translation as the IBus front end, from the X key symbol, hardware code and state Qt carries
// on X11; where Qt has none (Wayland, the offscreen platform) the symbol and state are made from Qt's key and
// modifiers.
#pragma once

#include <QKeyEvent>

#include "shell/platform/key_event.h"

namespace palvo::shell::settings::qt {

platform::KeyEvent toPlatformKeyEvent(const QKeyEvent& event);

}  // namespace palvo::shell::settings::qt
