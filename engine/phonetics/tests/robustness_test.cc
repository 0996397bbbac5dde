// Damaged and unusual input: every operation answers valid UTF-8 for valid input and never reads out of bounds
// (the sanitizers watch the second half).
#include <gtest/gtest.h>

#include <random>

#include "engine/common/unicode.h"
#include "engine/phonetics/custom_search.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/external_lookup.h"
#include "engine/phonetics/keys.h"
#include "engine/phonetics/khinsiann.h"
#include "engine/phonetics/letter_case.h"
#include "engine/phonetics/normalize.h"
#include "engine/phonetics/numeric_face.h"
#include "engine/phonetics/permissive_tone.h"
#include "engine/phonetics/syllable.h"
#include "engine/phonetics/tone_marks.h"
#include "engine/phonetics/tps.h"

namespace palvo::phonetics {
namespace {

// Runs one text through the operations under test and gathers every string they return. Nothing is
// judged here: each test decides what to ask of the list. Where an operation takes two texts, the
// same input fills both places, so odd bytes reach each of them.
std::vector<std::string> outputs_of(const std::string& in) {
  std::vector<std::string> out;
  // The same text can take another path in each mode: "tsa5" gains a mark in TL but keeps its
  // digit in TPS and English.
  for (InputModeCode mode : {kModeTl, kModePoj, kModeTps, kModeEnglish}) {
    out.push_back(tone_render::to_tone_marks(in, mode));
    out.push_back(tone_render::preprocess_for_normalize_tone(in, mode, true, true));
    out.push_back(case_transform::uppercase_internal(in, mode, true));
    out.push_back(case_transform::uppercase_internal(in, mode, false));
    out.push_back(case_transform::lowercase_tone_char(in, mode));
    out.push_back(case_transform::to_lowercase_per_char(in, mode));
    out.push_back(case_transform::match_case(in, in, mode));
    out.push_back(case_transform::raise_case(in, 1, mode));
    out.push_back(display_rewrite::canonical_tl_form(in, mode));
    (void)syllable::typed_syllable_walk(mode, in, in);
  }
  out.push_back(tone_render::to_tone_number(in));
  out.push_back(case_transform::apply_nasal_marker_case(in, false));
  out.push_back(syllable::normalize_to_tl(in));
  out.push_back(syllable::strip_tone_mark(in).base);
  out.push_back(tps::to_zhuyin(in, true));
  out.push_back(tps::from_zhuyin(in));
  out.push_back(tps::tps_num_collecting(in));
  out.push_back(tps::tps_notone_collecting(in));
  out.push_back(api::tl_numeric_to_tps(in, false));
  out.push_back(normalization::normalize_input(in));
  out.push_back(display_rewrite::rewrite_display(in, true, false, false));
  out.push_back(separators::syllable_joiner_display(in, " "));
  out.push_back(key_family::KeyFamily(key_family::KeyFamily::kPoj).toneless_face(in));
  out.push_back(derivation::derive_notone(in));
  out.push_back(derivation::derive_abbrev(in));
  out.push_back(syllable::num_face(in, true).face);
  out.push_back(permissive_tone::apply(in, true));
  out.push_back(permissive_tone::apply(in, false));
  out.push_back(tone_render::tone_digits_to_marks(in));
  out.push_back(external_lookup::external_lookup_digit_form(in));
  out.push_back(khinsiann::learning_hanji_key(in).to_string());
  out.push_back(khinsiann::render_hanji_khinsiann(in, in, true).to_string());
  // These two derivations may give no key at all, so the length of the list depends on the input
  // and callers must not count on it.
  for (const auto& k : custom_search::derive_custom_search_keys(in)) out.push_back(k.key);
  if (auto k = custom_search::derive_custom_query_key(in, "poj")) out.push_back(k->key);
  return out;
}

TEST(Robustness, RandomTextsFromThePiecesTheRomanisationsUse) {
  // Each piece is complete UTF-8, so any joined text is valid and an invalid output can only come
  // from an operation. Combining marks are pieces of their own, so they can land at the start,
  // after a space or on top of another mark.
  const std::vector<std::string> pieces = {
      "a", "o", "u", "i", "e", "n", "g", "m", "h", "k", "ts", "ch", "T", "N", "O", "-", "--", " ", "\t", "1", "5", "8",
      "0", "\u0301", "\u030D", "\u030B", "\u0358", "\u207F", "\u1D3A", "\u00E2", "\u3109", "\u311E", "\u31B7",
      "\u0307", "\u02D9", "\u02CA", "\u31B3", "\u4E2D", "\u3042", "\"", ".", "\u00B7", "\u3000", "\u00DF"};
  // The fixed seed makes a failing round come back on the next run with the same standard library.
  std::mt19937 rng(20261216);
  // Both bounds are inclusive, hence size() - 1.
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  // A length of 0 gives the empty text, which has to pass as well.
  std::uniform_int_distribution<int> length(0, 12);
  for (int round = 0; round < 1500; ++round) {
    std::string in;
    for (int n = length(rng); n > 0; --n) in += pieces[pick(rng)];
    for (const std::string& out : outputs_of(in)) ASSERT_TRUE(unicode::is_valid_utf8(out)) << in;
  }
}

// Passed through or replaced, damaged bytes must never be read past their end (ASan fails this test if they are).
TEST(Robustness, InvalidUtf8IsReadWithoutOverrun) {
  // Sequences cut short after one or two bytes, bytes that UTF-8 never uses, and an encoded
  // surrogate. The literal "a\xC3" "5" is split because a hex escape would otherwise swallow the 5
  // as a further digit.
  const std::string damaged[] = {"\xC3", "ts\xE2\x82", "\xFF\xFE", "a\xC3" "5", "\xE3\x84", "--\xF0\x9F", "\xED\xA0\x80"};
  for (const std::string& in : damaged) {
    const std::vector<std::string> out = outputs_of(in);
    // Most entries are added unconditionally, so this holds once outputs_of returns; what matters
    // is that the calls got through the damaged bytes.
    EXPECT_FALSE(out.empty());
  }
}

}  // namespace
}  // namespace palvo::phonetics
