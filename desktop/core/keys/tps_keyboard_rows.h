// The rows of the on-screen phonetic-symbol keyboard the shell draws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace palvo_desktop_core::keys::tps_keyboard_rows {

struct TpsKeyCap {
  std::string label;  // the key, a letter upper-cased
  std::string glyph;
  std::optional<std::string> shift_glyph;
  bool operator==(const TpsKeyCap&) const = default;
};

struct TpsKeyboardRow {
  float indent;  // in key pitches
  std::vector<TpsKeyCap> caps;
};

const std::vector<TpsKeyboardRow>& tps_keyboard_rows();

// The (row, cap) whose glyph or shift glyph is `glyph`, first in row and cap order.
std::optional<std::pair<std::uint32_t, std::uint32_t>> tps_keyboard_cap_of(std::string_view glyph);

}  // namespace palvo_desktop_core::keys::tps_keyboard_rows
