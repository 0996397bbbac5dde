/*
 * Translates the chosen layout to an XKB name and hands it to the client, with one remembered
 * value to suppress repeats.
 */
#include "shell/settings/keyboard_override.h"

namespace palvo::shell::settings {

std::string_view system_keyboard_layout(KeyboardLayout layout) {
  switch (layout) {
    case KeyboardLayout::qwerty: return "us";
    case KeyboardLayout::dvorak: return "us(dvorak)";
    case KeyboardLayout::colemak: return "us(colemak)";
  }
  return "us";
}

bool KeyboardOverride::apply(KeyboardLayout layout, const Client& client) {
  if (!client || applied_ == layout) return false;
  client(system_keyboard_layout(layout));
  // Set only after the client call returns, so a call that throws is tried again.
  applied_ = layout;
  return true;
}

}  // namespace palvo::shell::settings
