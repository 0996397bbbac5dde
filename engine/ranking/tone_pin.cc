/*
 * Decides whether a reading agrees with the tones and syllable breaks that were typed, so that
 * candidates which contradict them can be dropped. TonePin::admits picks the check by the form the
 * pin holds: roman text is walked along the reading, while symbol text is compared close by close.
 * A pin with neither form admits everything. Custom entries are first converted to a numeric
 * reading and then take the same path. Two factory functions build a pin straight from a key that
 * carries a single tone at its end.
 */
#include "engine/ranking/tone_pin.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/common/unicode.h"
#include "engine/ranking/reading_forms.h"

namespace palvo::lexicon::continuous::tone_pin {
namespace {

// No tone is compared in this function: a wrong digit is refused by the walk, which must also use
// up the typed text. What remains here is to hold the syllable ends, as byte offsets into the
// typed text, against the hyphens and unbroken ranges.
bool admits_roman(const TonePin::Roman& pin, std::string_view reading) {
  const auto walk = forms::typed_syllable_walk(pin.mode, pin.typed, reading);
  if (!walk || !walk->complete) return false;
  const std::vector<std::uint32_t>& o = walk->offsets;

  // Every typed hyphen falls on a syllable boundary of the reading. A typed "--" marks a neutral tone, but the
  // dictionaries mark it unevenly (tsia̍h-khí-lâi has no mark where TL writes tsia̍h--khí-lâi), so it refuses no
  // reading for that; a single hyphen admits a neutral tone as well (tsiah8-pa2-bue7 for tsia̍h-pá--buē).
  for (const auto& mark : pin.neutral_marks) {
    const std::uint32_t offset = mark.first;
    // With no syllable ends, a mark can only stand at the very start.
    if (o.empty()) {
      if (offset != 0) return false;
      continue;
    }
    // The offsets are syllable ends, so the start of the text is not among them and has to be let
    // through here.
    if (offset == 0) continue;
    if (std::find(o.begin(), o.end(), offset) == o.end()) return false;
  }
  for (const std::uint32_t offset : o) {
    for (const auto& [a, b] : pin.unbroken) {
      // Both comparisons are strict, so a syllable may end on either edge of the range: end 3
      // fails 1 to 4 but passes 3 to 5.
      if (a < offset && offset < b) return false;
    }
  }
  return true;
}

// Reads syllables from the reading, adds up their toneless symbols and compares the sum with the
// typed body at each close. Syllables after the last close are not looked at, so a reading may be
// longer than what was typed.
bool admits_tps(const TonePin::Tps& pin, std::optional<std::string_view> key, std::string_view reading,
                forms::SyllableForms& syllable_forms) {
  if (pin.closes.empty()) return true;  // nothing below can refuse
  const std::string_view k = key.value_or(pin.key);
  const bool has_colon = k.find(':') != std::string_view::npos;
  std::string_view body = k;
  if (k.size() < 4 && has_colon) return true;
  if (k.starts_with("tps:")) {
    body = k.substr(4);
  } else if (has_colon) {
    return true;  // another namespace is not this pin's business
  }
  // Declared outside the block because body becomes a view into it and is used until the end.
  // Closes count bytes without tone marks, so ㄗㄚˋ has to shrink from 8 bytes to 6 before they are
  // applied.
  std::string toneless;
  if (forms::has_tps_tone_mark(body)) {
    toneless = forms::strip_tps_tone_marks(body);
    body = toneless;
  }

  // Every close must hold, so the first one that fails, on text or on tone, decides.
  std::size_t pos = 0;
  std::string accumulated;
  for (const TpsClose& close : pin.closes) {
    if (close.end == 0) return false;
    char tone = 0;
    // Runs at least once, so a close takes in one syllable or more, and tone is left holding that
    // of the last one read.
    do {
      const std::string_view syllable = forms::next_syllable(reading, pos);
      if (syllable.empty()) return false;
      const forms::SyllableForms::Token& token = syllable_forms.token(syllable);
      // Without a final digit the tone is unknown, and the reading is refused even if the close
      // would accept any tone.
      if (token.numeric.empty() || token.numeric.back() < '0' || token.numeric.back() > '9') return false;
      tone = token.numeric.back();
      accumulated += token.tps_notone;
    } while (accumulated.size() < close.end);
    // An end that falls inside a syllable is overshot by the sum: for an end of 3, ㄗㄚ brings it to
    // 6 and the reading is refused.
    if (close.end > body.size() || !forms::is_char_boundary(body, close.end) || accumulated.size() != close.end) {
      return false;
    }
    const std::string_view typed = body.substr(0, close.end);
    if (accumulated != typed) {
      // The alternative spelling is made from the whole accumulated text, not from the last
      // syllable alone.
      const auto variant = forms::tps_notone_or_variant(accumulated);
      if (!variant || *variant != typed) return false;
    }
    switch (close.tone) {
      case TpsClose::Tone::Digit:
        if (tone != close.digit) return false;
        break;
      case TpsClose::Tone::Unmarked:
        // Tones 1 and 4 are the ones written without a mark, so leaving the mark out still rules
        // out the others.
        if (tone != '1' && tone != '4') return false;
        break;
      case TpsClose::Tone::Any:
        break;
    }
  }
  return true;
}

}  // namespace

bool TonePin::admits(std::optional<std::string_view> key, std::string_view reading) const {
  if (const auto* roman = std::get_if<Roman>(&form)) return admits_roman(*roman, reading);
  if (const auto* tps = std::get_if<Tps>(&form)) {
    forms::SyllableForms syllable_forms;
    return admits_tps(*tps, key, reading, syllable_forms);
  }
  return true;
}

// For checking many readings in a row: the caller owns the store and syllables converted once can
// be reused. A roman pin does not touch it.
bool TonePin::admits(std::optional<std::string_view> key, std::string_view reading,
                     forms::SyllableForms& syllable_forms) const {
  if (const auto* roman = std::get_if<Roman>(&form)) return admits_roman(*roman, reading);
  if (const auto* tps = std::get_if<Tps>(&form)) return admits_tps(*tps, key, reading, syllable_forms);
  return true;
}

std::string TonePin::custom_reading(std::string_view roman, std::uint8_t input_mode) {
  if (input_mode == 2) {
    return forms::is_zhuyin(roman) ? forms::from_zhuyin(roman) : forms::rewrite_display(roman, false, false, false);
  }
  return forms::canonical_tl_form(roman, input_mode);
}

// Turns "tps:ㄗㄚˋ" into the key ㄗㄚ with one close at byte 6 and tone 2. The stored key drops the
// prefix, which admits_tps accepts because text without a colon is taken as the body itself.
// Returns nullopt for a key of another shape, leaving the caller without a pin.
std::optional<TonePin> TonePin::of_one_mark_tps_key(std::string_view key) {
  constexpr std::string_view kSpace = "tps:";
  if (!key.starts_with(kSpace)) return std::nullopt;
  const std::string_view body = key.substr(kSpace.size());
  if (!unicode::is_valid_utf8(body)) return std::nullopt;
  const std::vector<char32_t> chars = unicode::decode(body);
  if (chars.size() < 2) return std::nullopt;
  // The marks a key may end with (a dot above written U+02D9 is keyed as U+0307), and their tones; each is two
  // bytes long.
  constexpr std::pair<char32_t, char> kMarks[] = {{U'\u02CB', '2'}, {U'\u02EA', '3'}, {U'\u02CA', '5'},
                                                  {U'\u02C7', '6'}, {U'\u02EB', '7'}, {U'\u0307', '8'},
                                                  {U'\u02C6', '9'}};
  const auto mark = std::ranges::find(kMarks, chars.back(), &std::pair<char32_t, char>::first);
  if (mark == std::ranges::end(kMarks)) return std::nullopt;
  const auto is_symbol = [](char32_t c) { return (c >= 0x3105 && c <= 0x312F) || (c >= 0x31A0 && c <= 0x31BF); };
  // The marks lie outside both symbol ranges, so a second mark earlier in the key is refused here,
  // as are letters and digits.
  if (!std::all_of(chars.begin(), chars.end() - 1, is_symbol)) return std::nullopt;
  const char digit = mark->second;
  const std::string_view symbols = body.substr(0, body.size() - 2);
  Tps tps;
  tps.key = std::string(symbols);
  tps.closes.push_back(TpsClose::marked(static_cast<std::uint32_t>(symbols.size()), digit));
  TonePin pin;
  pin.form = std::move(tps);
  return pin;
}

// Accepts lowercase letters followed by one digit, after "tl:" (mode 0) or "poj:" (mode 1).
// "tl:tsa2" gives typed text "tsa2"; "tl:tsa2bo5" is refused because of the inner digit. The digit
// stays in the typed text, since the walk is what compares it.
std::optional<TonePin> TonePin::of_one_digit_roman_key(std::string_view key) {
  std::uint8_t mode = 0;
  std::string_view body;
  if (key.starts_with("tl:")) {
    body = key.substr(3);
  } else if (key.starts_with("poj:")) {
    body = key.substr(4);
    mode = 1;
  } else {
    return std::nullopt;
  }
  if (body.size() < 2 || body.back() < '0' || body.back() > '9') return std::nullopt;
  if (!std::all_of(body.begin(), body.end() - 1, [](char c) { return c >= 'a' && c <= 'z'; })) return std::nullopt;
  Roman roman;
  roman.typed = std::string(body);
  roman.mode = mode;
  TonePin pin;
  pin.form = std::move(roman);
  return pin;
}

bool TonePin::admits_custom(std::string_view roman, std::uint8_t input_mode) const {
  // Tested first so that no conversion is done when its result could not matter.
  if (is_off()) return true;
  return admits(std::nullopt, custom_reading(roman, input_mode));
}

bool TonePin::admits_custom(std::string_view roman, std::uint8_t input_mode, forms::SyllableForms& forms) const {
  if (is_off()) return true;
  // No key is passed, so a symbol pin falls back on its own. The converted string is a temporary
  // that lives until admits returns, which is long enough for the view.
  return admits(std::nullopt, custom_reading(roman, input_mode), forms);
}

}  // namespace palvo::lexicon::continuous::tone_pin
