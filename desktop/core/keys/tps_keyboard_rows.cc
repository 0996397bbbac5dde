/*
 * Derives the drawn keyboard from the typing layout: each physical key and its shifted character
 * are looked up in tps_layout, so caps and typed symbols agree. The rows are built on first use
 * and then shared by the drawing side and the symbol search.
 */
#include "desktop/core/keys/tps_keyboard_rows.h"

#include "desktop/core/keys/tps_layout.h"

namespace palvo_desktop_core::keys::tps_keyboard_rows {
namespace {

// `keys` and `shifted` are read with the same index, so they must have equal length and order.
struct PhysicalRow {
  std::string_view keys;
  std::string_view shifted;
  float indent;
};

constexpr PhysicalRow kRows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0.0f},
    {"qwertyuiop", "QWERTYUIOP", 0.5f},
    {"asdfghjkl;", "ASDFGHJKL:", 0.75f},
    {"zxcvbnm,./", "ZXCVBNM<>?", 1.25f},
};

std::vector<TpsKeyboardRow> build() {
  std::vector<TpsKeyboardRow> rows;
  for (const PhysicalRow& physical : kRows) {
    TpsKeyboardRow& row = rows.emplace_back(TpsKeyboardRow{physical.indent, {}});
    for (std::size_t i = 0; i < physical.keys.size(); ++i) {
      const char key = physical.keys[i];
      const std::optional<std::string_view> glyph = tps_layout::glyph_for_key(static_cast<unsigned char>(key));
      // A key without a symbol gets no cap, so a cap's index counts the caps before it, not the
      // physical keys.
      if (!glyph) continue;
      const std::optional<std::string_view> shifted =
          tps_layout::glyph_for_key(static_cast<unsigned char>(physical.shifted[i]));
      const char label = (key >= 'a' && key <= 'z') ? static_cast<char>(key - ('a' - 'A')) : key;
      row.caps.push_back(TpsKeyCap{std::string(1, label), std::string(*glyph),
                                   shifted ? std::optional<std::string>(*shifted) : std::nullopt});
    }
  }
  return rows;
}

}  // namespace

const std::vector<TpsKeyboardRow>& tps_keyboard_rows() {
  // Built once, even when threads race for the first call; the returned reference stays valid
  // until the process exits.
  static const std::vector<TpsKeyboardRow> rows = build();
  return rows;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> tps_keyboard_cap_of(std::string_view glyph) {
  const std::vector<TpsKeyboardRow>& rows = tps_keyboard_rows();
  for (std::uint32_t r = 0; r < rows.size(); ++r) {
    for (std::uint32_t c = 0; c < rows[r].caps.size(); ++c) {
      const TpsKeyCap& cap = rows[r].caps[c];
      // An absent shift glyph equals no text, not even an empty one.
      if (cap.glyph == glyph || cap.shift_glyph == glyph) return std::pair{r, c};
    }
  }
  return std::nullopt;
}

}  // namespace palvo_desktop_core::keys::tps_keyboard_rows
