/*
 * Pins down how raw dictionary rows turn into the one form the build stores: tone-marked TL
 * readings, Han text with its romanised parts in TL, and a cause for each refused row. The tables
 * first test the text functions alone, where an absent result means refusal. The later tests send
 * whole rows, made by the raw helper, through canonicalise and check the resulting fields or the
 * SkipCause. Several rows differ from a neighbour in a single property, so an edit to one should
 * keep that contrast.
 */
#include "tools/dict-build/canonical_entry.h"

#include <gtest/gtest.h>

namespace palvo::dict_build {
namespace {

struct ReadingCase {
  std::string_view in;
  Script script;
  // No value means the function must refuse the text; an empty string would be a different answer.
  std::optional<std::string_view> out;
};

TEST(CanonicalReading, EveryScriptBecomesToneMarkedTl) {
  // The POJ rows change spelling as well as tone: in "hahN8-koe3" the nasal N becomes nn and moves
  // before the final h, oe becomes ue, and the digits 8 and 3 become marks, giving "ha̍nnh-kuè". A
  // syllable without a digit gets no mark, as "seng" becomes "sing". Outer hyphens are dropped,
  // but the double hyphen inside "tsau2--khi3" survives.
  const ReadingCase cases[] = {
      {"tai5-uan5", Script::tl, "tâi-uân"},
      {"Tâi-uân", Script::tl, "tâi-uân"},
      {"tsit8", Script::tl, "tsi̍t"},
      {"tsau2--khi3", Script::tl, "tsáu--khì"},
      {"tua7-lang5 tshua7 gin2-a2", Script::tl, "tuā-lâng tshuā gín-á"},
      {"-tai5-", Script::tl, "tâi"},
      {"chhiⁿ", Script::poj, "tshinn"},
      {"hō͘", Script::poj, "hōo"},
      {"tōa-lâng", Script::poj, "tuā-lâng"},
      {"kiaN2", Script::poj_ascii, "kiánn"},
      {"hou7", Script::poj_ascii, "hōo"},
      {"seng-li2", Script::poj_ascii, "sing-lí"},
      {"Ng5", Script::poj_ascii, "n̂g"},
      {"chiuN2", Script::poj_ascii, "tsiúnn"},
      {"sahN-sim", Script::poj_ascii, "sannh-sim"},  // nasal written after the final h
      {"hahN8-koe3", Script::poj_ascii, "ha̍nnh-kuè"},
      {"Tsông\u2011kiànn\u2011jîn", Script::tl, "tsông-kiànn-jîn"},  // non-breaking hyphens
      {"tsí-sī\u00A0\u00A0hû-hō\u200B", Script::tl, "tsí-sī hû-hō"},
      // Unreadable: punctuation, non-syllables, nothing at all.
      {"tau3-che7-lang5,-e5", Script::poj_ascii, std::nullopt},
      {"Obama", Script::tl, std::nullopt},
      {"5W1H", Script::tl, std::nullopt},
      {"", Script::tl, std::nullopt},
      {" - ", Script::tl, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = canonical_reading(c.in, c.script);
    if (c.out) {
      EXPECT_EQ(got, std::optional<std::string>(*c.out)) << c.in;
    } else {
      // value_or is needed for the message because it is evaluated on failure, when the unexpected
      // reading should be shown.
      EXPECT_FALSE(got) << c.in << " -> " << got.value_or("");
    }
  }
}

TEST(CanonicalHan, RomanisedSyllablesInsideHanTextBecomeTl) {
  // Unlike canonical_reading, text that is no syllable is not a reason to refuse: "5W1H" comes
  // back unchanged here and gives nothing there. Only the readable runs are rewritten, so
  // "ah8有che" becomes "a̍h有tse" with 有 left in place. The two refused rows hold invalid UTF-8 and
  // a control character.
  const ReadingCase cases[] = {
      {"a2無", Script::poj_ascii, "á無"},
      {"aiN7巾", Script::poj_ascii, "āinn巾"},
      {"ah8有che", Script::poj_ascii, "a̍h有tse"},
      {"a7-soah是", Script::poj_ascii, "ā-suah是"},
      {"鴨lut仔", Script::poj_ascii, "鴨lut仔"},
      {"臺灣", Script::tl, "臺灣"},
      {"走--出-去", Script::tl, "走--出-去"},
      // Letters and numbers that are no syllables stay as written.
      {"AB邊", Script::tl, "AB邊"},
      {"5W1H", Script::tl, "5W1H"},
      {"Obama大勝", Script::tl, "Obama大勝"},
      {"24小時制", Script::tl, "24小時制"},
      // Broken text is refused.
      {"\xFF\xFE", Script::tl, std::nullopt},
      {"甲\x01乙", Script::tl, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = canonical_han(c.in, c.script);
    if (c.out) {
      EXPECT_EQ(got, std::optional<std::string>(*c.out)) << c.in;
    } else {
      EXPECT_FALSE(got) << c.in;
    }
  }
}

TEST(CorpusTlWord, DigitPrefixesOfTheCorpus) {
  // A 0 before a syllable stands for a second hyphen, so "-0li2" becomes "--li2", while a 1 is
  // simply dropped. At the start of a word there is no hyphen to double, so the 0 of "0ah4" goes
  // too. Tone digits follow the letters and stay.
  EXPECT_EQ(corpus_tl_word("loo7-0li2"), "loo7--li2");
  EXPECT_EQ(corpus_tl_word("1oo7-1too1-1bai2"), "oo7-too1-bai2");
  EXPECT_EQ(corpus_tl_word("0ah4"), "ah4");
  EXPECT_EQ(corpus_tl_word("tai5-uan5"), "tai5-uan5");
  // The prefixes must go before the reading is canonicalised: "khuann3-0tioh8" first becomes
  // "khuann3--tioh8", whose 3 and 8 then turn into tone marks.
  EXPECT_EQ(canonical_reading(corpus_tl_word("khuann3-0tioh8"), Script::tl), "khuànn--tio̍h");
}

// Gives both columns the same script and a fixed source. Tests that need a variant or
// subcollections set those fields on the returned row.
RawEntry raw(std::string reading, std::string han, Script script = Script::tl) {
  RawEntry r;
  r.reading = std::move(reading);
  r.han = std::move(han);
  r.reading_script = r.han_script = script;
  r.source = SourceCode::taihoa;
  return r;
}

TEST(Canonicalise, RecordFieldsAndSkipCauses) {
  auto e = canonicalise(raw("a2-bo5", "a2無", Script::poj_ascii));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->roman, "á-bô");
  EXPECT_EQ(e->han, "á無");
  EXPECT_EQ(e->sources, source_bit(SourceCode::taihoa));

  // A written form that is only the reading: no Han form.
  e = canonicalise(raw("a7-khu2-lih", "a7-khu2-lih", Script::poj_ascii));
  ASSERT_TRUE(e);
  // Both columns canonicalise to the same TL text, so keeping the second would store the reading
  // as if it were a Han form.
  EXPECT_FALSE(e->han);

  auto v = raw("tai5-uan5", "台灣");
  v.variant = true;
  // Sets more bits than may be kept: the result has to equal the mask, so stray bits never reach
  // the record.
  v.subcollections = 0xFFFF;
  e = canonicalise(v);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->sources, source_bit(SourceCode::taihoa) | kVariantBit);
  EXPECT_EQ(e->subcollections, kSubcollectionMask);

  EXPECT_EQ(canonicalise(raw("tai5-uan5?", "臺灣")).error(), SkipCause::unreadable_reading);
  // canonical_reading gives nothing for an empty text and for an unreadable one alike, so
  // canonicalise has to tell the two apart to report the right cause.
  EXPECT_EQ(canonicalise(raw("", "臺灣")).error(), SkipCause::missing_reading);
  EXPECT_EQ(canonicalise(raw("tai5", "\xC3")).error(), SkipCause::unreadable_han);
  std::string long_han;
  // 臺 takes three bytes in UTF-8, so this makes 90 characters or 270 bytes. The row is no variant,
  // so its single syllable is not what gets it refused.
  for (int i = 0; i < 90; ++i) long_han += "臺";
  EXPECT_EQ(canonicalise(raw("tai5", long_han)).error(), SkipCause::too_long);
}

TEST(Canonicalise, JunkHanFormsAndAlternativesForOneSyllable) {
  struct Case {
    std::string reading, han;
    bool variant;
    std::optional<SkipCause> want;  // nothing: accepted
  };
  // The mismatch rule compares syllables with Han characters for variants only. 食飽未 has three
  // characters, so "be7" with one syllable is refused and "tsiah8-pa2--be7" with three is
  // accepted. "in" has one syllable for two characters but passes, because its row is not a
  // variant.
  const Case cases[] = {
      {"tong3", "⿰トン", false, SkipCause::junk_han},  // spelled by its parts
      {"ga-suh", "ガス", false, SkipCause::junk_han},
      {"si7-m7", "是=m", false, SkipCause::junk_han},
      {"tha2-khih", "瀧（たき）", false, SkipCause::junk_han},
      {"ko5-ko5", "ㄍㄜˊㄍㄜˊ", false, SkipCause::junk_han},
      // An alternative reading for the last syllable only, paired with the whole word.
      {"be7", "食飽未", true, SkipCause::han_syllable_mismatch},
      {"tsiah8-pa2--be7", "食飽未", true, std::nullopt},
      // Main rows and mixed forms keep their own counts.
      {"in", "𪜶兜", false, std::nullopt},
      {"a2-bo5", "a2無", true, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = raw(c.reading, c.han, Script::poj_ascii);
    r.variant = c.variant;
    const auto e = canonicalise(r);
    if (c.want) {
      // Has to stop the test when the row was accepted, since error() may not be read from an
      // expected that holds a value.
      ASSERT_FALSE(e) << c.han;
      EXPECT_EQ(e.error(), *c.want) << c.han;
    } else {
      EXPECT_TRUE(e) << c.han;
    }
  }
}

}  // namespace
}  // namespace palvo::dict_build
