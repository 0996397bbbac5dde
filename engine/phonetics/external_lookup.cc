/*
 * Lower-cases a reading and rewrites its hyphen-separated pieces so that the tone follows the
 * letters as a digit.
 */
#include "engine/phonetics/external_lookup.h"

#include "engine/common/unicode.h"
#include "engine/phonetics/normalize.h"
#include "engine/phonetics/syllable.h"

namespace palvo::phonetics::external_lookup {

std::string syllable_in_digit_tone(std::string_view syllable) {
  const std::string base = normalization::palvo_unicode_base_form(syllable);
  syllable::BaseTone split;
  // A final digit is taken as the tone as it stands; only without one is a tone mark looked for.
  if (!base.empty() && base.back() >= '0' && base.back() <= '9') {
    split = {unicode::nfc(std::string_view(base).substr(0, base.size() - 1)), std::string(1, base.back())};
  } else {
    split = syllable::strip_tone_mark(base);
  }
  if (split.tone.empty() || split.tone == "1" || split.tone == "4") return split.base;
  return split.base + split.tone;
}

std::string external_lookup_digit_form(std::string_view reading) {
  const std::string lowered = unicode::to_lower(reading);
  std::string out;
  out.reserve(lowered.size() + 4);
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = lowered.find('-', start);
    // For the last piece dash is npos, and substr cuts the oversized length to what is left.
    out += syllable_in_digit_tone(std::string_view(lowered).substr(start, dash - start));
    // Tested after the piece is written, so a reading without hyphens is converted too.
    if (dash == std::string::npos) break;
    out += '-';
    start = dash + 1;
  }
  return out;
}

}  // namespace palvo::phonetics::external_lookup
