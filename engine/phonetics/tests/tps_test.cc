/*
 * Checks the conversion between numeric TL and the phonetic symbols of TPS. One direction writes
 * symbols and tone marks for a syllable or for a spaced display, and the other reads them back as
 * digits. The key functions use the same symbols but join them without separators and can report
 * where each syllable ends. Character tests cover tone marks, syllable boundaries and glyph
 * aliases. The closing test runs the whole model through both directions and names the spellings
 * that cannot come back unchanged.
 */
#include "engine/phonetics/tps.h"

#include <gtest/gtest.h>

#include "engine/common/unicode.h"
#include "engine/phonetics/tests/model_fixture.h"

namespace palvo::phonetics::tps {
namespace {

TEST(ToZhuyin, EveryFinalGroupToneAndAdjustment) {
  struct Case {
    std::string_view tl;
    // Picks the symbol for "or": ㄛ when false, ㄜ when true, as the two "kor2" rows show.
    bool or_er;
    std::string_view tps;
  };
  // Before "i" the initials "ts", "tsh" and "s" take other symbols than elsewhere, but "ir" does
  // not count as "i": compare "tsia2" with "tsir5". Tone 1 is written as a trailing space, and
  // tone 8 on a stop as U+0307. A digit that does not fit, as in "a4" or "tai0", stays as a digit.
  // A space after the full stop is dropped, while a leading space leaves the whole text
  // unconverted.
  const Case cases[] = {
      {"tai5", false, "\u3109\u311E\u02CA"},
      {"thai5", false, "\u310A\u311E\u02CA"},
      {"tai1", false, "\u3109\u311E "},
      {"tsia2", false, "\u3110\u3127\u311A\u02CB"},
      {"tshiu3", false, "\u3111\u3127\u3128\u02EA"},
      {"tsir5", false, "\u3117\u31A8\u02CA"},
      {"sir5", false, "\u3119\u31A8\u02CA"},
      {"tsinn1", false, "\u3110\u31AA "},
      {"sinn7", false, "\u3112\u31AA\u02EB"},
      {"tsing1", false, "\u3110\u3127\u3125 "},
      {"ing1", false, "\u3127\u3125 "},
      {"m7", false, "\u31AC\u02EB"},
      {"ng5", false, "\u31AD\u02CA"},
      {"hm5", false, "\u310F\u31AC\u02CA"},
      {"hng5", false, "\u310F\u31AD\u02CA"},
      {"ok4", false, "\u31A6\u31BB"},
      {"kok4", false, "\u310D\u31A6\u31BB"},
      {"hok8", false, "\u310F\u31A6\u31BB\u0307"},
      {"oh4", false, "\u311B\u31B7"},
      {"kor2", false, "\u310D\u311B\u02CB"},
      {"kor2", true, "\u310D\u311C\u02CB"},
      {"tah8", false, "\u3109\u311A\u31B7\u0307"},
      {"a4", false, "\u311A4"},
      {"tai0", false, "\u3109\u311E0"},
      {"kainn9", false, "\u310D\u31AE\u02C6"},
      {"hiaunn6", false, "\u310F\u3127\u31AF\u02C7"},
      {"sann1", false, "\u3119\u31A9 "},
      {"hoo5", false, "\u310F\u31A6\u02CA"},
      {"kee5", false, "\u310D\u311D\u02CA"},
      {"tsiam1", false, "\u3110\u3127\u31B0 "},
      {"tshan5", false, "\u3118\u3122\u02CA"},
      {"som1", false, "\u3119\u31B1 "},
      {"kong2", false, "\u310D\u31B2\u02CB"},
      {"kang1", false, "\u310D\u3124 "},
      {"hiunn1", false, "\u310F\u3127\u31AB "},
      {"ngia5", false, "\u312B\u3127\u311A\u02CA"},
      {"ji7", false, "\u31A2\u3127\u02EB"},
      {"jip8", false, "\u31A2\u3127\u31B4\u0307"},
      {"gu5", false, "\u31A3\u3128\u02CA"},
      {"bat4", false, "\u31A0\u311A\u31B5"},
      {"TAI5", false, "\u3109\u311E\u02CA"},
      {"tai5.", false, "\u3109\u311E\u02CA\u3002"},
      {"tai5,", false, "\u3109\u311E\u02CA\uFF0C"},
      {"tai5?", false, "\u3109\u311E\u02CA\uFF1F"},
      {"tai5. ", false, "\u3109\u311E\u02CA\u3002"},
      {"tai5\u00B7", false, "\u3109\u311E\u02CA\uFF0E"},
      // A straight quote opens before text and closes after it.
      {"\"tai5", false, "\u300C\u3109\u311E\u02CA"},
      {"tai5\"", false, "\u3109\u311E\u02CA\u300D"},
      {"\"tai5\"", false, "\u300C\u3109\u311E\u02CA\u300D"},
      {"--ah4", false, "\u00B7\u311A\u31B7"},
      {"", false, ""},
      {" tai5", false, " tai5"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_zhuyin(c.tl, c.or_er), c.tps) << c.tl;
}

TEST(TlNumericToTps, SpacedDisplayWithNeutralTone) {
  // A single hyphen becomes a space, and a double hyphen becomes a space and a middle dot before
  // the neutral syllable.
  EXPECT_EQ(api::tl_numeric_to_tps("tai5-bun5 tsau2--khi3", false),
            "\u3109\u311E\u02CA \u31A0\u3128\u3123\u02CA \u3117\u3120\u02CB \u00B7\u310E\u3127\u02EA");
  // The space that marks tone 1 also serves as the gap between syllables, so it is not doubled,
  // and it is trimmed at the end.
  EXPECT_EQ(api::tl_numeric_to_tps("tai1-bun1", false), "\u3109\u311E \u31A0\u3128\u3123");
  // Outer blanks are trimmed before conversion, whereas to_zhuyin leaves text with a leading space
  // as it is.
  EXPECT_EQ(api::tl_numeric_to_tps("  kor2\t", true), "\u310D\u311C\u02CB");
  EXPECT_EQ(api::tl_numeric_to_tps("", false), "");
}

TEST(FromZhuyin, ReadsSymbolsBackAsNumericTl) {
  // A space right after an unmarked syllable reads as tone 1; after a marked one it only separates
  // and turns into a hyphen before more symbols. Punctuation takes no hyphen. The stop sign
  // decides how the vowel ㆦ is spelled: "ok4" with one, "ooh4" with the other. Both dots, U+0307
  // and U+02D9, mean tone 8, and a tone mark with no syllable before it yields nothing.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\u310A\u311E\u02CA \u31A0\u3128\u3123\u02CA", "thai5-bun5"},
      {"\u310A\u311E \u31A0\u3128\u3123\u02CA", "thai1-bun5"},
      // No mark after the first syllable: the initial ㆠ starts the next one.
      {"\u310A\u311E\u31A0\u3128\u3123\u02CA", "thai-bun5"},
      {"\u3109\u311E\u02CA\uFF0C\u31A0\u3128\u3123\u02CA\u3002", "tai5,bun5."},
      {"\u310D\u311B\u02CB", "ko2"},
      {"\u310D\u311C\u02CB", "ker2"},
      {"\u3107\u31AC\u02EB", "m7"},
      {"\u31AC\u02EB", "m7"},
      {"\u31A6\u31BB", "ok4"},
      {"\u31A6\u31B7", "ooh4"},
      {"\u3119\u31B3 ", "sinn1"},
      {"\u3109\u311A\u31B7\u0307", "tah8"},
      {"\u3109\u311A\u31B7\u02D9", "tah8"},
      {"\u3109\u311A\u0307", "ta8"},
      {"\u3109\u311A\u02D9", "ta8"},
      {"\u3117\u3120\u02CB \u00B7\u310E\u3127\u02EA", "tsau2\u00B7khi3"},
      {"\u3110\u3127\u3125 ", "tsing1"},
      {"\u3110\u31AA ", "tsinn1"},
      {"tai5 bun5", "tai5bun5"},
      {"tai5-bun5", "tai5-bun5"},
      {"\u02CA", ""},
      {"\u300C\u3109\u311E\u02CA\u300D", "\"tai5\""},
      {"", ""},
  };
  for (const auto& [tps, want] : cases) EXPECT_EQ(from_zhuyin(tps), want) << tps;
}

TEST(TpsKeys, CollectingWithAndWithoutTones) {
  std::vector<std::uint32_t> ends;
  EXPECT_EQ(tps_num_collecting("tai5-bun5", &ends), "\u3109\u311E\u02CA\u31A0\u3128\u3123\u02CA");
  // Ends are byte offsets, not characters: a symbol takes 3 bytes and U+02CA takes 2, so the first
  // syllable ends at 3 + 3 + 2 = 8 and the second at 8 + 9 + 2 = 19.
  EXPECT_EQ(ends, (std::vector<std::uint32_t>{8, 19}));
  // Clearing between calls keeps earlier offsets out of the next comparison.
  ends.clear();
  EXPECT_EQ(tps_notone_collecting("tai5-bun5", &ends), "\u3109\u311E\u31A0\u3128\u3123");
  // Without the tone marks the same syllables end at 6 and at 6 + 9 = 15.
  EXPECT_EQ(ends, (std::vector<std::uint32_t>{6, 15}));
  ends.clear();
  // Marks are read as digits first; separators that yield nothing push no end.
  EXPECT_EQ(tps_notone_collecting("t\u00E2i - -b\u00FAn", &ends), "\u3109\u311E\u31A0\u3128\u3123");
  EXPECT_EQ(ends, (std::vector<std::uint32_t>{6, 15}));
  // A key carries no trailing space for tone 1, unlike the output of to_zhuyin. The list of ends
  // may be left out.
  EXPECT_EQ(tps_num_collecting("tai1"), "\u3109\u311E");
  EXPECT_EQ(tps_notone_from_numeric_token("tah8"), "\u3109\u311A\u31B7");
  EXPECT_EQ(tps_notone_from_numeric_token("tai1"), "\u3109\u311E");
  EXPECT_EQ(tps_notone_from_numeric_token("tai5"), "\u3109\u311E");
  EXPECT_EQ(tps_notone_or_variant("\u310D\u311C"), "\u310D\u311B");
  // An empty answer means there is no variant, since the text contains no ㄜ to replace.
  EXPECT_EQ(tps_notone_or_variant("\u3109\u311E"), "");
}

TEST(TpsChars, ToneMarksBoundariesAndScriptTest) {
  for (char32_t c : {U'\u02C6', U'\u02C7', U'\u02CA', U'\u02CB', U'\u02D9', U'\u02EA', U'\u02EB', U'\u0307'}) {
    EXPECT_TRUE(is_tps_tone_mark(c));
    EXPECT_TRUE(tps_adjust::is_syllable_boundary(c));
  }
  // The acute is a tone mark of the romanisations, not of this script.
  EXPECT_FALSE(is_tps_tone_mark(U'\u0301'));
  EXPECT_TRUE(tps_adjust::is_syllable_boundary(U'\u31B3'));
  EXPECT_TRUE(tps_adjust::is_syllable_boundary(U'\u3125'));
  EXPECT_TRUE(tps_adjust::is_syllable_boundary(U'\u31B7'));
  // A plain vowel or medial can still be followed by more of the same syllable, so it is no
  // boundary; stop signs and nasal finals are.
  EXPECT_FALSE(tps_adjust::is_syllable_boundary(U'\u311A'));
  EXPECT_FALSE(tps_adjust::is_syllable_boundary(U'\u3127'));
  // Two code points stand for the same nasal vowel and fold to U+31AA, which itself stays as it
  // is. Reading symbols back gives "inn" for either.
  EXPECT_EQ(fold_tps_glyph_alias(U'\u31B3'), U'\u31AA');
  EXPECT_EQ(fold_tps_glyph_alias(U'\u31AA'), U'\u31AA');
  EXPECT_TRUE(is_zhuyin("abc\u3105def"));
  EXPECT_TRUE(is_zhuyin("\u31BF"));
  // Tone marks alone do not make a text TPS, while a single symbol among Latin letters does.
  EXPECT_FALSE(is_zhuyin("\u02CA\u02CB\u02D9\u0307"));
  EXPECT_FALSE(is_zhuyin("tai5"));
  EXPECT_TRUE(contains_tps_tone_mark("\u3109\u311E\u02CA"));
  EXPECT_FALSE(contains_tps_tone_mark("\u3109\u311E"));
}

// Every syllable of the model, in every tone that fits it, reads back as itself, except the spellings the
// script merges: "or"/"ior" read as "er"/"ier" (as "o"/"io" when or is written ㄛ), and "mm"/"mmh" as "m"/"mh".
TEST(TpsProperty, EverySyllableReadsBack) {
  std::size_t checked = 0;
  for (const testing::ModelSyllable& s : testing::all_model_syllables()) {
    for (const std::string& tone : s.tones) {
      const std::string tl = s.initial + s.final + tone;
      for (bool or_er : {true, false}) {
        std::string want_final = s.final;
        if (s.final.starts_with("or") || s.final.starts_with("ior")) {
          // The "or" may stand after an "i", so its position is searched for: "ior" becomes "ier"
          // or "io", depending on or_er.
          const std::size_t at = want_final.find("or");
          want_final.replace(at, 2, or_er ? "er" : "o");
        }
        std::string want = s.initial + want_final + tone;
        // An initial "m" before a syllabic "m" is lost on reading, so "mm7" is expected back as
        // "m7".
        if (s.initial == "m" && (s.final == "m" || s.final == "mh")) want = s.final + tone;
        const std::string symbols = to_zhuyin(tl, or_er);
        EXPECT_TRUE(is_zhuyin(symbols)) << tl;
        EXPECT_EQ(from_zhuyin(symbols), want) << tl << " -> " << symbols;
        ++checked;
      }
    }
  }
  // Every syllable and tone counts twice, once for each or_er setting, so the total must exceed 18
  // * 124 * 2 = 4464, which shows that the model was really walked.
  EXPECT_GT(checked, 18u * 124u * 2u);
}

}  // namespace
}  // namespace palvo::phonetics::tps
