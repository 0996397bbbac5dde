/*
 * Turns raw input bytes into keys in one pass, and maps typed characters to phonetic glyphs and
 * candidate slots. decode_keys looks at the first byte of what is left and tries escape sequences,
 * control bytes, the space and UTF-8 text, in that order. Each branch moves on by at least one
 * byte, so the loop ends on any input. Nothing is kept between calls, so an escape sequence or a
 * multi-byte character is recognised only when all its bytes arrive in one call. The glyph and
 * slot lookups are pure functions over constant tables.
 */
#include "tools/palvo-type/keys.h"

#include <array>
#include <cstdint>
#include <utility>

namespace palvo::type {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the UTF-8 sequence at `bytes`, or 0 when it is not well formed.
std::size_t utf8_length(std::string_view bytes) {
  // `bytes` must hold at least one byte; decode_keys calls this only with input left.
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  std::size_t length = 0;
  std::uint32_t min = 0;
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) { length = 2; min = 0x80; }
  else if ((lead & 0xF0) == 0xE0) { length = 3; min = 0x800; }
  else if ((lead & 0xF8) == 0xF0) { length = 4; min = 0x10000; }
  else return 0;
  // Has to precede the loop, which would otherwise read past the end of a cut-off sequence.
  if (bytes.size() < length) return 0;
  // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. For
  // E3 84 89 the value goes 0x3, 0xC4, 0x3109, which is ㄉ.
  std::uint32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if ((b & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past Unicode's end: C0 80 gives 0, below the
  // minimum 0x80, and ED A0 80 gives 0xD800.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}

// Recognises ESC [ X, ESC O X and ESC [ n ~; returns the key and the bytes used, or none.
std::optional<std::pair<KeyKind, std::size_t>> escape_sequence(std::string_view bytes) {
  if (bytes.size() < 3 || (bytes[1] != '[' && bytes[1] != 'O')) return std::nullopt;
  switch (bytes[2]) {
    case 'A': return std::pair{KeyKind::Up, 3};
    case 'B': return std::pair{KeyKind::Down, 3};
    case 'C': return std::pair{KeyKind::Right, 3};
    case 'D': return std::pair{KeyKind::Left, 3};
    case 'H': return std::pair{KeyKind::Home, 3};
    case 'F': return std::pair{KeyKind::End, 3};
    default: break;
  }
  // The numbered forms exist only after ESC [, and the size test keeps bytes[3] in range.
  if (bytes[1] == '[' && bytes.size() >= 4 && bytes[3] == '~') {
    switch (bytes[2]) {
      case '1': case '7': return std::pair{KeyKind::Home, 4};
      case '4': case '8': return std::pair{KeyKind::End, 4};
      case '3': return std::pair{KeyKind::Backspace, 4};  // Delete: treated as Backspace, the engine has no forward delete
      default: break;
    }
  }
  return std::nullopt;
}

// The table's declared size must match its rows: a missing row would be filled with key 0 and an
// empty glyph.
struct GlyphRow {
  char key;
  std::string_view glyph;
};

// The standard phonetic-symbol layout (upper case is the shifted key).
constexpr std::array<GlyphRow, 60> kTpsLayout{{
    {'1', "ㄅ"}, {'!', "ㆠ"}, {'q', "ㄆ"}, {'a', "ㄇ"}, {'2', "ㄉ"}, {'w', "ㄊ"}, {'s', "ㄋ"}, {'x', "ㄌ"},
    {'e', "ㄍ"}, {'E', "ㆣ"}, {'d', "ㄎ"}, {'D', "ㄫ"}, {'c', "ㄏ"}, {'r', "ㄐ"}, {'R', "ㆢ"}, {'f', "ㄑ"},
    {'v', "ㄒ"}, {'y', "ㄗ"}, {'Y', "ㆡ"}, {'h', "ㄘ"}, {'n', "ㄙ"}, {'8', "ㄚ"}, {'*', "ㆩ"}, {'i', "ㄛ"},
    {'k', "ㄜ"}, {'o', "ㆤ"}, {'O', "ㆥ"}, {'m', "ㆨ"}, {'.', "ㆦ"}, {'>', "ㆧ"}, {',', "ㄝ"}, {'u', "ㄧ"},
    {'U', "ㆪ"}, {'j', "ㄨ"}, {'J', "ㆫ"}, {'9', "ㄞ"}, {'(', "ㆮ"}, {'l', "ㄠ"}, {'L', "ㆯ"}, {'0', "ㄢ"},
    {')', "ㆰ"}, {';', "ㄤ"}, {'-', "ㆲ"}, {'_', "ㆱ"}, {'p', "ㄣ"}, {'P', "ㆬ"}, {'/', "ㄥ"}, {'?', "ㆭ"},
    {'t', "ㆴ"}, {'g', "ㆵ"}, {'b', "ㆻ"}, {'z', "ㆷ"}, {'4', "ˋ"}, {'3', "˪"}, {'6', "ˊ"}, {'#', "ˇ"},
    {'5', "˫"}, {'7', "˙"}, {'^', "ˆ"}, {'=', "-"},
}};

// A label's position is its slot number, so 'q' is 0 and ';' is 8; reordering the string changes
// what each key picks.
constexpr std::string_view kBareSlotKeys = "qwdfzxvy;";
// These digits are also typing keys in kTpsLayout ('1' is ㄅ), so the caller has to decide whether
// a list is open before asking for a slot.
constexpr std::string_view kDigitSlotKeys = "123456789";

}  // namespace

std::vector<Key> decode_keys(std::string_view bytes) {
  std::vector<Key> keys;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::string_view rest = bytes.substr(i);
    const auto byte = static_cast<std::uint8_t>(rest[0]);
    if (byte == 0x1B) {
      if (const auto seq = escape_sequence(rest)) {
        keys.push_back({seq->first, {}});
        i += seq->second;
      } else {
        keys.push_back({KeyKind::Escape, {}});
        // Only the ESC byte is used up; whatever follows is decoded afresh on the next turns.
        ++i;
      }
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      switch (byte) {
        case '\r': case '\n': keys.push_back({KeyKind::Return, {}}); break;
        case '\t': keys.push_back({KeyKind::Tab, {}}); break;
        case 0x08: case 0x7F: keys.push_back({KeyKind::Backspace, {}}); break;
        case 0x14: keys.push_back({KeyKind::CommitLiteral, {}}); break;
        case 0x03: case 0x04: keys.push_back({KeyKind::Quit, {}}); break;
        default: break;  // other control characters type nothing
      }
      ++i;
      continue;
    }
    if (byte == ' ') {
      keys.push_back({KeyKind::Space, {}});
      ++i;
      continue;
    }
    const std::size_t length = utf8_length(rest);
    if (length == 0) {
      keys.push_back({KeyKind::Text, std::string(kReplacement)});
      // Skips a single byte, so decoding picks up again at the next valid character, and a
      // truncated E3 84 gives two replacement keys.
      ++i;
      continue;
    }
    keys.push_back({KeyKind::Text, std::string(rest.substr(0, length))});
    i += length;
  }
  return keys;
}

std::optional<std::string_view> tps_glyph_for_key(char key) {
  for (const auto& row : kTpsLayout) {
    if (row.key == key) return row.glyph;
  }
  return std::nullopt;
}

std::optional<unsigned> slot_for_key(std::string_view text, bool tps_mode) {
  // Keeps empty text away from text[0] and stops a multi-byte glyph from being matched by its
  // first byte.
  if (text.size() != 1) return std::nullopt;
  const std::string_view labels = slot_labels(tps_mode);
  const std::size_t at = labels.find(text[0]);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<unsigned>(at);
}

std::string_view slot_labels(bool tps_mode) { return tps_mode ? kDigitSlotKeys : kBareSlotKeys; }

}  // namespace palvo::type
