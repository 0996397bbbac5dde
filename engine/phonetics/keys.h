// Reading-key namespaces of the prefix index and the keys derived from a reading: toneless faces,
// abbreviation keys, the toneless form and the syllable-initials abbreviation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace palvo::phonetics::key_family {

class KeyFamily {
 public:
  enum Value : std::uint8_t { kTl = 0, kPoj = 1, kTps = 2 };

  constexpr KeyFamily(Value value) : value_(value) {}  // implicit: a family is its value

  // Exactly "tl:", "poj:" or "tps:"; anything else is no family.
  static std::optional<KeyFamily> from_prefix(std::string_view prefix);

  constexpr Value value() const { return value_; }
  std::string_view prefix() const;  // "tl:", "poj:", "tps:"
  std::string abbrev_prefix() const;  // "tl-abbrev:", ...

  // The reading in this family without separators and tone digits (or symbol tone marks).
  std::string toneless_face(std::string_view text) const;

  friend constexpr bool operator==(KeyFamily a, KeyFamily b) { return a.value_ == b.value_; }

 private:
  Value value_;
};

// The TL toneless face of text that is ASCII but for tone marks, bare or inside the letters
// syllable::marked_ascii_letter lists; nothing for any other text. Equals KeyFamily(kTl).toneless_face.
std::optional<std::string> plain_tl_toneless_face(std::string_view text);

// The abbreviation namespace of a namespaced key ("tl:tsbt" -> "tl-abbrev:tsbt"); nothing for a key without
// colon or one that already is an abbreviation key.
std::optional<std::string> abbrev_family_key(std::string_view key);

}  // namespace palvo::phonetics::key_family

namespace palvo::phonetics::derivation {

// Lower-case base form without marks, digits, spaces or hyphens ("Tâi-uân" -> "taiuan").
std::string derive_notone(std::string_view reading);

// The initials of the syllables ("tshut-khì" -> "tshkh"); "" for a reading of fewer than two syllables.
std::string derive_abbrev(std::string_view reading);

}  // namespace palvo::phonetics::derivation
