/*
 * Checks the UTF-8, normalisation, case, character property and text helpers on fixed examples,
 * chiefly the letters and marks of romanised Taiwanese. NFC is also compared with ICU's own
 * normaliser on random text, because `nfc` has a shortcut that has to agree with it.
 */
#include "engine/common/unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace palvo::unicode {
namespace {

TEST(Utf8, DecodeEncodeRoundTripWithOffsets) {
  // The characters take 1, 2, 3 and 4 bytes, so their offsets are 0, 1, 3 and 6.
  const std::string text = "a\u00E2\u4E2D\U00020000";
  const std::vector<CharSpan> spans = char_spans(text);
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[1].c, U'\u00E2');
  EXPECT_EQ(spans[2].offset, 3u);
  EXPECT_EQ(spans[3].length, 4u);
  EXPECT_EQ(encode(decode(text)), text);
  EXPECT_EQ(char_count(text), 4u);
}

TEST(Utf8, InvalidBytesReadAsReplacementAndNeverOverrun) {
  // In order: a two-byte and a three-byte sequence cut short, a stray byte, an encoded surrogate
  // and a value above U+10FFFF. The third literal is split because "b" would otherwise be read as
  // part of the hex escape.
  const std::string bad[] = {"\xC3", "\xE4\xB8", "a\xFF" "b", "\xED\xA0\x80", "\xF4\x90\x80\x80"};
  for (const std::string& text : bad) {
    EXPECT_FALSE(is_valid_utf8(text)) << ::testing::PrintToString(text);
    const std::vector<char32_t> chars = decode(text);
    ASSERT_FALSE(chars.empty());
    // Asks for at least one replacement character and leaves open how many a broken sequence
    // gives.
    EXPECT_NE(std::find(chars.begin(), chars.end(), kReplacementChar), chars.end());
  }
  EXPECT_TRUE(is_valid_utf8("t\u00E2i"));
  EXPECT_EQ(encode(char32_t{0xD800}), encode(kReplacementChar));
}

TEST(Normalization, ComposesAndDecomposes) {
  EXPECT_EQ(nfd("\u00E2"), "a\u0302");
  EXPECT_EQ(nfc("a\u0302"), "\u00E2");
  // No precomposed letter: NFC keeps the pair.
  EXPECT_EQ(nfc("a\u030D"), "a\u030D");
  // Canonical order puts the acute (230) before the POJ dot (232).
  EXPECT_EQ(nfd("o\u0358\u0301"), "o\u0301\u0358");
  EXPECT_EQ(nfc("plain"), "plain");
}

// Composed as ICU's normaliser composes: romanised syllables with one mark or two on a letter, marks on digits and
// separators, a mark first, marks with no precomposed letter, other scripts and broken bytes.
TEST(Normalization, ComposesAsIcuDoes) {
  const std::vector<std::string> pieces = {"a", "o", "e", "n", "m", "u", "5", "-", " ", "\u0300", "\u0301", "\u0302",
                                           "\u0304", "\u0306", "\u030B", "\u030C", "\u030D", "\u0358", "\u0307",
                                           "\u0323", "\u00E1", "\u207F", "\u4E2D", "\xC3"};
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* composing = icu::Normalizer2::getNFCInstance(status);
  ASSERT_TRUE(U_SUCCESS(status));
  // The fixed seed gives the same texts on each run.
  std::mt19937 random(12);
  std::size_t composed = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string text;
    // Joins 0 to 8 pieces, so marks can pile up, come first or follow the lone lead byte 0xC3.
    for (std::size_t i = 0, n = random() % 9; i < n; ++i) text += pieces[random() % pieces.size()];
    std::string expected;
    composing->normalize(icu::UnicodeString::fromUTF8(text), status).toUTF8String(expected);
    EXPECT_EQ(nfc(text), expected) << ::testing::PrintToString(text);
    composed += expected != text;
  }
  // Guards the comparison itself: if normalising rarely changed the text, the loop would prove
  // little.
  EXPECT_GT(composed, 1000u);
  // The acute joins its "a", while U+030D has no precomposed form with "e" and stays a separate
  // mark.
  EXPECT_EQ(nfc("gua\u0301 be\u030Dh"), "gu\u00E1 be\u030Dh");
}

TEST(CaseMapping, FullMappingsAndMarkers) {
  EXPECT_EQ(to_upper("stra\u00DFe"), "STRASSE");  // multi-character mapping
  EXPECT_EQ(to_upper("t\u00E2i"), "T\u00C2I");
  EXPECT_EQ(to_lower("T\u00C2I"), "t\u00E2i");
  EXPECT_EQ(to_upper("a\u030B"), "A\u030B");
  // Unicode pairs neither nasal marker: the phonetics does it.
  EXPECT_EQ(to_upper("\u207F"), "\u207F");
  EXPECT_EQ(to_lower("\u1D3A"), "\u1D3A");
  EXPECT_EQ(to_upper(U'a'), "A");
}

TEST(Properties, AnswerForTheCharactersThePhoneticsAsksAbout) {
  EXPECT_TRUE(is_alphabetic(U'\u4E2D'));
  EXPECT_TRUE(is_alphabetic(U'\u207F'));
  EXPECT_FALSE(is_alphabetic(U'\u0301'));
  EXPECT_TRUE(is_uppercase(U'\u00C2'));
  EXPECT_FALSE(is_uppercase(U'\u1D3A'));
  EXPECT_TRUE(is_white_space(U'\u3000'));
  // The acute counts here, although `is_alphabetic` refuses it.
  EXPECT_TRUE(is_letter_mark_or_number(U'\u0301'));
  EXPECT_TRUE(is_letter_mark_or_number(U'7'));
  EXPECT_FALSE(is_letter_mark_or_number(U'.'));
  EXPECT_EQ(combining_class(U'\u0301'), 230);
  EXPECT_EQ(combining_class(U'\u0358'), 232);
  EXPECT_EQ(combining_class(U'a'), 0);
}

TEST(Text, ReplaceAllDoesNotOverlap) {
  // The inserted "oonn" contains "onn" again, so a search that went back over its own output would
  // not end.
  EXPECT_EQ(replace_all("onnonn", "onn", "oonn"), "oonnoonn");
  // Matches are taken from the left: the first two letters become "b" and the third is left over.
  EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replace_all("abc", "", "x"), "abc");
  // The accented capital stays as it is, since only A to Z are lowered.
  EXPECT_EQ(ascii_lower("TsA\u00C2"), "tsa\u00C2");
}

}  // namespace
}  // namespace palvo::unicode
