#pragma once
// What the user typed for a span (tones, syllable barriers, neutral-tone marks) and the test that a stored
// reading agrees with it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace palvo::lexicon::continuous::forms {
class SyllableForms;
}

namespace palvo::lexicon::continuous::tone_pin {

// One syllable the user closed while typing phonetic symbols. The span keys of the composing engine call the
// tone of a close at an inner barrier without a mark "Unmarked" and that of the span's end "UnmarkedEnd";
// here they are Tone::Any and Tone::Unmarked respectively.
struct TpsClose {
  enum class Tone : std::uint8_t {
    Digit,     // `digit` holds the tone of the typed mark
    Unmarked,  // closed without a mark: the reading's tone must be 1 or 4
    Any,       // the close sets no tone
  };
  std::uint32_t end = 0;  // byte offset in the typed symbols with tone marks removed
  Tone tone = Tone::Any;
  char digit = 0;

  static TpsClose marked(std::uint32_t end, char digit) { return {end, Tone::Digit, digit}; }
  static TpsClose unmarked(std::uint32_t end) { return {end, Tone::Unmarked, 0}; }
  static TpsClose any(std::uint32_t end) { return {end, Tone::Any, 0}; }
  friend bool operator==(const TpsClose&, const TpsClose&) = default;
};

struct TonePin {
  // Nothing pinned: every reading agrees.
  struct Off {
    friend bool operator==(const Off&, const Off&) = default;
  };
  // Romanised input. Offsets are byte offsets into `typed`.
  struct Roman {
    std::string typed;
    std::vector<std::pair<std::uint32_t, bool>> neutral_marks;  // typed barrier, flagged when neutral tone follows
    std::vector<std::pair<std::uint32_t, std::uint32_t>> unbroken;  // ranges that must stay inside one syllable
    std::uint8_t mode = 0;
    friend bool operator==(const Roman&, const Roman&) = default;
  };
  // Phonetic-symbol input.
  struct Tps {
    std::string key;  // used when the test is given no key
    std::vector<TpsClose> closes;
    friend bool operator==(const Tps&, const Tps&) = default;
  };

  std::variant<Off, Roman, Tps> form;

  bool is_off() const { return std::holds_alternative<Off>(form); }

  // `key` matters only to the Tps form.
  bool admits(std::optional<std::string_view> key, std::string_view reading) const;
  // The same answer, with the syllable conversions kept in `forms` for the readings that follow.
  bool admits(std::optional<std::string_view> key, std::string_view reading, forms::SyllableForms& forms) const;
  // For a custom entry's romanisation as the user stored it.
  bool admits_custom(std::string_view roman, std::uint8_t input_mode) const;
  bool admits_custom(std::string_view roman, std::uint8_t input_mode, forms::SyllableForms& forms) const;
  // The reading admits_custom tests a stored romanisation by: admits_custom(roman, mode) is
  // is_off() || admits(std::nullopt, custom_reading(roman, mode)), for callers that keep the readings.
  static std::string custom_reading(std::string_view roman, std::uint8_t input_mode);

  // The pin the whole buffer of phonetic symbols closed by one tone mark gives, from its key ("tps:", the
  // symbols, the mark as the key writes it): one marked close after the last symbol. Nothing for any other key.
  static std::optional<TonePin> of_one_mark_tps_key(std::string_view key);
  // The pin the whole buffer of one romanised syllable closed by its tone digit gives, from its key ("tl:" or
  // "poj:", the letters, the digit): the typed text alone, no marks. Nothing for any other key.
  static std::optional<TonePin> of_one_digit_roman_key(std::string_view key);

  friend bool operator==(const TonePin&, const TonePin&) = default;
};

}  // namespace palvo::lexicon::continuous::tone_pin

namespace palvo::lexicon::continuous {
using tone_pin::TonePin;
using tone_pin::TpsClose;
}  // namespace palvo::lexicon::continuous
