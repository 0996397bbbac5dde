#pragma once
// Keys that shape the buffer before it is stored: the Telex-style tone key, the phonetic-symbol key, and the
// affricate and hyphen letters of an append.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "envelope.pb.h"

namespace palvo::composing::transition {

struct Edited {
  std::string buffer;
  std::size_t caret = 0;
  friend bool operator==(const Edited&, const Edited&) = default;
};

// The digit a tone key writes; none for a key that is not one of the seven tone letters.
std::optional<char> telex_tone_digit(char32_t key, bool after_stop_final);

// None when the key does nothing here (not a tone key, caret at 0, after "-", the same tone again).
std::optional<Edited> telex_tone_key(std::string_view buffer, std::size_t caret, std::string_view key);

// None when the key cannot be typed here (an empty key, a space where none may stand).
std::optional<Edited> tps_key_before_caret(std::string_view buffer, std::size_t caret, std::string_view key);

// "c" as the affricate and "f" as a hyphen, when the settings ask for it.
std::string map_append_text(std::string_view text, const engine::AppConfig& config);

// Byte-level helpers shared with the transitions.
Edited insert_at_caret(std::string_view buffer, std::size_t caret, std::string_view text);
std::optional<Edited> delete_before_caret(std::string_view buffer, std::size_t caret);

}  // namespace palvo::composing::transition
