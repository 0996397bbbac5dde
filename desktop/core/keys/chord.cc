/*
 * Validates, parses and prints key chords. Text from the settings goes through `translate_raw`,
 * which decodes flags and scalars and hands them to `make`; `make` normalises the key first and
 * then applies the refusal rules to the normalised form. Since `make` is the sole way in, two
 * chords for the same key and flags compare equal however they were written. `raw_value` writes
 * one canonical form that `translate_raw` reads back.
 */
#include "desktop/core/keys/chord.h"

#include <fmt/format.h>

#include <vector>

#include "engine/common/unicode.h"

namespace palvo_desktop_core {
namespace {

namespace unicode = palvo::unicode;

// Expects a normalised key. Backspace, Escape and Delete are refused with or without modifiers,
// which leaves them free for the deleting and cancelling rules. A key of several characters is not
// reserved.
bool is_reserved(std::string_view key, bool any_modifier) {
  if (key == "\x08" || key == "\x1B" || key == "\x7F") return true;
  const std::vector<char32_t> chars = unicode::decode(key);
  if (chars.size() != 1) return false;
  switch (chars[0]) {
    case 0xF700:  // arrows
    case 0xF701:
    case 0xF702:
    case 0xF703:
    case 0xF72C:  // page up, page down
    case 0xF72D: return true;
    case 0xF729:  // home, end: bindable with a modifier
    case 0xF72B: return !any_modifier;
    default: return false;
  }
}

// The first character alone decides: such a key types romanization while composing.
bool types_romanization(std::string_view key) {
  // The key must not be empty; `make` has already turned that case away.
  const char first = key.front();
  return unicode::is_ascii_letter(static_cast<unsigned char>(first)) ||
         unicode::is_ascii_digit(static_cast<unsigned char>(first)) || first == '-' || first == ';';
}

// One hexadecimal piece of a raw value: optional "+", at least one hex digit, a value within 32 bits.
std::optional<char32_t> parse_scalar(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : piece) {
    std::uint64_t digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + digit;
    // Checked after each digit, so the 64-bit value cannot overflow however long the piece is.
    // Leading zeros are harmless for the same reason.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  // Surrogates and values beyond Unicode's last code point have no valid UTF-8 form.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace

std::string ComposingKeyChord::normalized(std::string_view key) {
  if (key == "\x19") return "\t";
  if (key == "\x03") return "\r";
  return unicode::to_lower(key);
}

ComposingKeyChord::Made ComposingKeyChord::make(std::optional<std::string_view> key, bool shift, bool control,
                                                bool option, bool command) {
  if (!key || key->empty()) return std::unexpected(ChordRejection::NoKey);
  std::string normal = normalized(*key);
  if (is_reserved(normal, shift || control || option || command)) return std::unexpected(ChordRejection::ReservedKey);
  // Shift does not lift this rule, since a shifted letter is still typed text: Shift-A is refused
  // while Control-A is accepted.
  if (!control && !option && !command && types_romanization(normal)) {
    return std::unexpected(ChordRejection::TypesRomanization);
  }
  return ComposingKeyChord(std::move(normal), shift, control, option, command);
}

std::optional<ComposingKeyChord::Made> ComposingKeyChord::translate_raw(std::string_view raw) {
  const std::size_t bar = raw.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  bool shift = false, control = false, option = false, command = false;
  // Flags may come in any order and may repeat; an unknown letter makes the whole text invalid.
  for (const char c : raw.substr(0, bar)) {
    switch (c) {
      case 'c': control = true; break;
      case 'o': option = true; break;
      case 's': shift = true; break;
      case 'd': command = true; break;
      default: return std::nullopt;
    }
  }
  std::string key;
  std::string_view rest = raw.substr(bar + 1);
  while (true) {
    const std::size_t comma = rest.find(',');
    // An empty piece fails, so "c|" and "c|6B," are both rejected. "c|4B" names "K", which `make`
    // lowers to "k", and `raw_value` then writes it as "c|6B".
    const std::optional<char32_t> scalar = parse_scalar(rest.substr(0, comma));
    if (!scalar) return std::nullopt;
    unicode::append_utf8(key, *scalar);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return make(key, shift, control, option, command);
}

std::string ComposingKeyChord::raw_value() const {
  std::string raw;
  // The fixed letter order gives equal chords the same text.
  if (command_) raw += 'd';
  if (control_) raw += 'c';
  if (option_) raw += 'o';
  if (shift_) raw += 's';
  raw += '|';
  bool first = true;
  for (const char32_t c : unicode::decode(key_)) {
    if (!first) raw += ',';
    first = false;
    raw += fmt::format("{:X}", static_cast<std::uint32_t>(c));
  }
  return raw;
}

std::string ComposingKeyChord::display() const { return display_of(key_, shift_, control_, option_, command_); }

std::string ComposingKeyChord::display_of(std::string_view key, bool shift, bool control, bool option,
                                          bool command) {
  std::string shown;
  if (control) shown += "⌃";
  if (option) shown += "⌥";
  if (shift) shown += "⇧";
  if (command) shown += "⌘";
  // Upper-casing applies to modified keys only: Control with "k" shows as "⌃K", while a bare "]"
  // is shown unchanged.
  if (key == "\t") shown += "⇥";
  else if (key == "\r") shown += "↩";
  else if (key == " ") shown += "Space";
  else if (shift || control || option || command) shown += unicode::to_upper(key);
  else shown += key;
  return shown;
}

}  // namespace palvo_desktop_core
