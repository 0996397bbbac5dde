#pragma once
// How a typed key body lines up with a reading: how far it reaches in syllable ends, and whether a reading
// fits a key typed without tones.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace palvo::lexicon::continuous::forms {
class SyllableForms;
struct Face;
}

namespace palvo::lexicon::continuous::reach {

// The reading's syllable ends (byte offsets into the face the body was compared with), answered only when
// that face begins with the body.
struct SyllableReach {
  std::vector<std::uint32_t> ends;

  // Namespace "tl:", "poj:" or "tps:"; any other namespace answers nothing.
  static std::optional<SyllableReach> syllable_ends(std::string_view name_space, std::string_view body,
                                                    std::string_view reading);
  // The same answer, with the syllable conversions kept in `forms`.
  static std::optional<SyllableReach> syllable_ends(std::string_view name_space, std::string_view body,
                                                    std::string_view reading, forms::SyllableForms& forms);
  // Whether syllable_ends answers two ends or more with the one before last at or past `typed`: the first
  // `typed` bytes of the body stop before the reading's last syllable. `scratch` is reused from reading to
  // reading, so that the common case (a plain TL reading under a toneless body) allocates nothing.
  static bool stops_before_last_syllable(std::string_view name_space, std::string_view body, std::string_view reading,
                                         std::size_t typed, forms::SyllableForms& forms, forms::Face& scratch);
  // A toneless body is compared with the face with its tone digits dropped, and the ends are re-cut to it.
  static std::optional<SyllableReach> covering(std::string_view body, std::string_view face,
                                               std::span<const std::uint32_t> face_ends, bool toneless);

  friend bool operator==(const SyllableReach&, const SyllableReach&) = default;
};

}  // namespace palvo::lexicon::continuous::reach

namespace palvo::lexicon::continuous::toneless_match {

// Whether a reading fits a key exactly, ignoring tones when the key has none (a toned key is left to the pin).
bool matches_continuous_toneless_key(std::string_view key, std::string_view reading);
// The same answer, with the syllable conversions kept in `forms`.
bool matches_continuous_toneless_key(std::string_view key, std::string_view reading, forms::SyllableForms& forms);

// Whether a face begins with a typed prefix, also when the prefix spells a nasal "onn" as "oonn".
bool starts_with_face_or_nasal_oo_alias(std::string_view face, std::string_view prefix);

}  // namespace palvo::lexicon::continuous::toneless_match
