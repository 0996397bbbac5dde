/*
 * Turns a key event into a phonetic symbol: the event is filtered, its single character is brought
 * to the case that shift calls for, and the result is looked up in one table. The returned views
 * point at string literals, so they never expire.
 */
#include "desktop/core/keys/tps_layout.h"

#include <vector>

#include "engine/common/unicode.h"

namespace palvo_desktop_core::keys::tps_layout {
namespace {

struct Row {
  char32_t key;
  std::string_view glyph;
};

constexpr Row kLayout[] = {
    {'1', "ㄅ"}, {'!', "ㆠ"}, {'q', "ㄆ"}, {'a', "ㄇ"}, {'2', "ㄉ"}, {'w', "ㄊ"}, {'s', "ㄋ"}, {'x', "ㄌ"},
    {'e', "ㄍ"}, {'E', "ㆣ"}, {'d', "ㄎ"}, {'D', "ㄫ"}, {'c', "ㄏ"}, {'r', "ㄐ"}, {'R', "ㆢ"}, {'f', "ㄑ"},
    {'v', "ㄒ"}, {'y', "ㄗ"}, {'Y', "ㆡ"}, {'h', "ㄘ"}, {'n', "ㄙ"}, {'8', "ㄚ"}, {'*', "ㆩ"}, {'i', "ㄛ"},
    {'k', "ㄜ"}, {'o', "ㆤ"}, {'O', "ㆥ"}, {'m', "ㆨ"}, {'.', "ㆦ"}, {'>', "ㆧ"}, {',', "ㄝ"}, {'u', "ㄧ"},
    {'U', "ㆪ"}, {'j', "ㄨ"}, {'J', "ㆫ"}, {'9', "ㄞ"}, {'(', "ㆮ"}, {'l', "ㄠ"}, {'L', "ㆯ"}, {'0', "ㄢ"},
    {')', "ㆰ"}, {';', "ㄤ"}, {'-', "ㆲ"}, {'_', "ㆱ"}, {'p', "ㄣ"}, {'P', "ㆬ"}, {'/', "ㄥ"}, {'?', "ㆭ"},
    {'t', "ㆴ"}, {'g', "ㆵ"}, {'b', "ㆻ"}, {'z', "ㆷ"}, {'4', "ˋ"}, {'3', "˪"}, {'6', "ˊ"}, {'#', "ˇ"},
    {'5', "˫"}, {'7', "˙"}, {'^', "ˆ"}, {'=', "-"},
};
static_assert(std::size(kLayout) == 60);

bool is_keypad(std::uint16_t code) { return (code >= 0x60 && code <= 0x6F) || code == 0x92; }

}  // namespace

std::optional<std::string_view> glyph_for_key(char32_t key) {
  for (const Row& row : kLayout) {
    if (row.key == key) return row.glyph;
  }
  return std::nullopt;
}

std::optional<std::string_view> tps_glyph_for_event(const KeyEventSnapshot& event) {
  // Keypad keys type the same characters as the main row, so only the code tells them apart; an
  // event without a code goes on by its text.
  if (event.key_code && is_keypad(*event.key_code)) return std::nullopt;
  if (!event.no_command_modifier() || !event.characters) return std::nullopt;
  const std::vector<char32_t> chars = palvo::unicode::decode(*event.characters);
  // Counts code points, not bytes; an empty text also ends here.
  if (chars.size() != 1) return std::nullopt;
  char32_t c = chars[0];
  // Undoes caps lock: "E" (69) without shift becomes e (101) and gives ㄍ, while "e" with shift
  // becomes E and gives ㆣ.
  if (c >= 'A' && c <= 'Z' && !event.shift) c += 'a' - 'A';
  else if (c >= 'a' && c <= 'z' && event.shift) c -= 'a' - 'A';
  return glyph_for_key(c);
}

}  // namespace palvo_desktop_core::keys::tps_layout
