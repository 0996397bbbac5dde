/*
 * Supplies the syllables the property tests loop over, as the cross product of TL initials and
 * finals with the tones that fit, and spells them in POJ.
 */
#include "engine/phonetics/tests/model_fixture.h"

#include "engine/common/unicode.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tables.h"

namespace palvo::phonetics::testing {

std::vector<ModelSyllable> all_model_syllables() {
  std::vector<ModelSyllable> out;
  for (std::string_view initial : tables::tl_initials()) {
    for (std::string_view final : tables::tl_finals()) {
      ModelSyllable s{std::string(initial), std::string(final), {}};
      // The final alone decides the tones, so a syllable never gets a tone from the other group.
      if (syllable::is_stop_tone(final)) {
        s.tones = {"4", "8"};
      } else {
        s.tones = {"1", "2", "3", "5", "6", "7", "9"};
      }
      out.push_back(std::move(s));
    }
  }
  return out;
}

std::string poj_spelling(const std::string& initial, const std::string& final) {
  std::string f = final;
  // Finals are rewritten step by step: "uann" becomes "uaⁿ", then "oaⁿ". "ing" is matched as a
  // prefix and keeps what follows it, while "ik" must be the whole final.
  f = unicode::replace_all(f, "oo", "o\u0358");
  f = unicode::replace_all(f, "nn", "\u207F");
  f = unicode::replace_all(f, "ua", "oa");
  f = unicode::replace_all(f, "ue", "oe");
  if (f.starts_with("ing")) f = "eng" + f.substr(3);
  if (f == "ik") f = "ek";
  return std::string(tables::poj_initial_from_tl(initial)) + f;
}

}  // namespace palvo::phonetics::testing
