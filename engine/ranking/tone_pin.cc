#include "engine/ranking/tone_pin.h"

#include <algorithm>

#include "engine/ranking/reading_forms.h"

namespace palvo::lexicon::continuous::tone_pin {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }
bool is_separator(char c) { return is_space(c) || c == '-'; }

// Per syllable: whether two or more "-" stand directly before it.
std::vector<bool> neutral_flags(std::string_view reading) {
  std::vector<bool> flags;
  int hyphens = 0;
  std::size_t i = 0;
  while (i < reading.size()) {
    const char c = reading[i];
    if (is_space(c)) {
      hyphens = 0;
      ++i;
    } else if (c == '-') {
      ++hyphens;
      ++i;
    } else {
      flags.push_back(hyphens > 1);
      hyphens = 0;
      while (i < reading.size() && !is_separator(reading[i])) ++i;
    }
  }
  return flags;
}

bool admits_roman(const TonePin::Roman& pin, std::string_view reading) {
  const auto walk = forms::typed_syllable_walk(pin.mode, pin.typed, reading);
  if (!walk || !walk->complete) return false;
  const std::vector<std::uint32_t>& o = walk->offsets;

  // A typed "--" asks for a neutral tone after it. A single hyphen only separates syllables: people type one
  // where the written form has two (tsiah8-pa2-bue7 for tsia̍h-pá--buē), so it admits a neutral tone as well.
  if (!pin.neutral_marks.empty()) {
    const std::vector<bool> flags = neutral_flags(reading);
    for (const auto& [offset, neutral] : pin.neutral_marks) {
      if (o.empty()) {
        if (offset != 0) return false;
        continue;
      }
      if (offset == 0) continue;
      bool found = false;
      for (std::size_t j = 1; j <= o.size() && !found; ++j) {
        found = o[j - 1] == offset && (j >= flags.size() || !neutral || flags[j]);
      }
      if (!found) return false;
    }
  }
  for (const std::uint32_t offset : o) {
    for (const auto& [a, b] : pin.unbroken) {
      if (a < offset && offset < b) return false;
    }
  }
  return true;
}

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
    do {
      const std::string_view syllable = forms::next_syllable(reading, pos);
      if (syllable.empty()) return false;
      const forms::SyllableForms::Token& token = syllable_forms.token(syllable);
      if (token.numeric.empty() || token.numeric.back() < '0' || token.numeric.back() > '9') return false;
      tone = token.numeric.back();
      accumulated += token.tps_notone;
    } while (accumulated.size() < close.end);
    if (close.end > body.size() || !forms::is_char_boundary(body, close.end) || accumulated.size() != close.end) {
      return false;
    }
    const std::string_view typed = body.substr(0, close.end);
    if (accumulated != typed) {
      const auto variant = forms::tps_notone_or_variant(accumulated);
      if (!variant || *variant != typed) return false;
    }
    switch (close.tone) {
      case TpsClose::Tone::Digit:
        if (tone != close.digit) return false;
        break;
      case TpsClose::Tone::Unmarked:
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

bool TonePin::admits(std::optional<std::string_view> key, std::string_view reading,
                     forms::SyllableForms& syllable_forms) const {
  if (const auto* roman = std::get_if<Roman>(&form)) return admits_roman(*roman, reading);
  if (const auto* tps = std::get_if<Tps>(&form)) return admits_tps(*tps, key, reading, syllable_forms);
  return true;
}

bool TonePin::admits_custom(std::string_view roman, std::uint8_t input_mode) const {
  if (is_off()) return true;
  std::string reading;
  if (input_mode == 2) {
    reading = forms::is_zhuyin(roman) ? forms::from_zhuyin(roman) : forms::rewrite_display(roman, false, false, false);
  } else {
    reading = forms::canonical_tl_form(roman, input_mode);
  }
  return admits(std::nullopt, reading);
}

}  // namespace palvo::lexicon::continuous::tone_pin
