// A composing key chord: a normalised key and four modifiers, with its stored (raw) and shown (display) forms.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace palvo_desktop_core {

// Why `make` refuses a key; the wire value is the value plus one.
enum class ChordRejection : std::uint8_t { TypesRomanization, ReservedKey, NoKey };

class ComposingKeyChord {
 public:
  using Made = std::expected<ComposingKeyChord, ChordRejection>;

  // Shift-tab's 0x19 becomes tab, the keypad Enter's 0x03 becomes return; everything else is fully lower-cased.
  static std::string normalized(std::string_view key);
  // The only way to create a chord.
  static Made make(std::optional<std::string_view> key, bool shift, bool control, bool option, bool command);
  // Absent when the text is not a chord at all; otherwise what `make` says of the key and flags it names.
  // Reads hexadecimal with or without leading zeros, in either case.
  static std::optional<Made> translate_raw(std::string_view raw);

  // "dcos" letters of the set flags, "|", the key's scalars in upper-case hexadecimal without leading zeros.
  std::string raw_value() const;
  std::string display() const;
  // The display of any key and flags, also of a key `make` would refuse (the shown run of slot keys).
  static std::string display_of(std::string_view key, bool shift, bool control, bool option, bool command);

  const std::string& key() const { return key_; }
  bool shift() const { return shift_; }
  bool control() const { return control_; }
  bool option() const { return option_; }
  bool command() const { return command_; }

  // Key bytes first, then shift, control, option, command.
  auto operator<=>(const ComposingKeyChord&) const = default;
  bool operator==(const ComposingKeyChord&) const = default;

 private:
  ComposingKeyChord(std::string key, bool shift, bool control, bool option, bool command)
      : key_(std::move(key)), shift_(shift), control_(control), option_(option), command_(command) {}

  std::string key_;
  bool shift_;
  bool control_;
  bool option_;
  bool command_;
};

}  // namespace palvo_desktop_core
