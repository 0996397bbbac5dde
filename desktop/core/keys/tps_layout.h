// The phonetic-symbol keyboard layout: which symbol a typed character gives.
#pragma once

#include <optional>
#include <string_view>

#include "desktop/core/keys/key_event.h"

namespace palvo_desktop_core::keys::tps_layout {

// Letters are case-sensitive: the upper-case row is the shifted key.
std::optional<std::string_view> glyph_for_key(char32_t key);

// Case follows the shift key rather than caps lock; keypad keys and command chords type no symbol.
std::optional<std::string_view> tps_glyph_for_event(const KeyEventSnapshot& event);

}  // namespace palvo_desktop_core::keys::tps_layout
