/*
 * Checks how a single romanised syllable is cut into initial and final, freed of its tone, and
 * brought to one lower-case TL spelling with a tone digit. The sound tables come first, since the
 * later answers depend on which initials, finals and marks they admit. Most tests walk a list of
 * texts with the wanted answers, where nullopt means that the text is no syllable. One test
 * compares answers across threads, because each thread keeps the canonical forms it has worked
 * out. The last one compares whole readings without regard to separators.
 */
#include "engine/phonetics/syllable.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/phonetics/tables.h"

namespace palvo::phonetics::syllable {
// Stands in the namespace of BaseTone so that GoogleTest finds it by argument-dependent lookup and
// prints a failed comparison as (tsa, 5).
void PrintTo(const BaseTone& v, std::ostream* os) { *os << '(' << v.base << ", " << v.tone << ')'; }
}  // namespace palvo::phonetics::syllable

namespace palvo::phonetics {
namespace {

using syllable::BaseTone;

TEST(Tables, SizesAndToneMarks) {
  EXPECT_EQ(tables::tl_initials().size(), 18u);
  EXPECT_EQ(tables::tl_finals().size(), 124u);
  // The empty initial counts, which is what lets "a" split into "" and "a".
  EXPECT_TRUE(tables::is_tl_initial(""));
  EXPECT_TRUE(tables::is_tl_final("irinn"));
  // "ek" is the POJ spelling; TL writes this final "ik", so "sek4" becomes "sik" with tone 4.
  EXPECT_FALSE(tables::is_tl_final("ek"));
  // Tone 9 has a different mark in each romanisation, a double acute in TL and a breve in POJ, yet
  // both read back as "9".
  EXPECT_EQ(tables::tl_tone_mark("9"), "\u030B");
  EXPECT_EQ(tables::poj_tone_mark("9"), "\u0306");
  // Tones 1 and 4 are written without a mark, and text that is no tone digit gets the same empty
  // answer instead of an error.
  for (const char* no_mark : {"1", "4", "0", "", "55"}) {
    EXPECT_EQ(tables::tl_tone_mark(no_mark), "") << no_mark;
    EXPECT_EQ(tables::poj_tone_mark(no_mark), "") << no_mark;
  }
  EXPECT_EQ(tables::tone_of_combining(U'\u030B'), "9");
  EXPECT_EQ(tables::tone_of_combining(U'\u0306'), "9");
  // The dot above right belongs to the vowel, so it must not be taken for a tone.
  EXPECT_EQ(tables::tone_of_combining(U'\u0358'), "");
}

TEST(Syllable, SplitInitialFinalTakesTheShortestInitial) {
  struct Case {
    std::string_view text;
    std::optional<std::pair<std::string, std::string>> want;
  };
  // The rest after the initial must be a final. "ng" is one already, so the empty initial wins; in
  // "nga" the cut "n" + "ga" fails and "ng" + "a" is taken. The marked vowel in the last row fails
  // because this function expects text without tone marks.
  const Case cases[] = {
      {"ng", {{"", "ng"}}},   {"tsha", {{"tsh", "a"}}}, {"nga", {{"ng", "a"}}}, {"mng", {{"m", "ng"}}},
      {"hm", {{"h", "m"}}},   {"a", {{"", "a"}}},       {"xa", std::nullopt},   {"", std::nullopt},
      {"ts\u00E2", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = syllable::split_initial_final(c.text);
    // Stops the test on a mismatch, so c.want is read below only when it holds a value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->initial, c.want->first) << c.text;
      EXPECT_EQ(got->final, c.want->second) << c.text;
    }
  }
}

TEST(Syllable, StripToneMark) {
  struct Case {
    std::string_view text;
    BaseTone want;
  };
  // An empty tone means that none was written. A 0 is not taken as a tone and stays in the base.
  // In the row with U+0304 and U+0358 only the macron goes, and the vowel keeps its dot.
  const Case cases[] = {
      {"tsa5", {"tsa", "5"}},
      {"tsa", {"tsa", ""}},
      {"", {"", ""}},
      {"tsa0", {"tsa0", ""}},
      {"ts\u00E23", {"tsa3", "5"}},        // the mark wins, the digit stays in the base
      {"ho\u0304\u0358", {"ho\u0358", "7"}},
      {"chhi\u207F2", {"chhi\u207F", "2"}},  // non-ASCII without mark: the digit
      {"a\u030B", {"a", "9"}},
      {"\u00E1\u0300", {"\u00E0", "2"}},  // only the first mark goes
  };
  for (const Case& c : cases) EXPECT_EQ(syllable::strip_tone_mark(c.text), c.want) << c.text;
}

TEST(Syllable, CanonicalizeIsTheValidityTest) {
  struct Case {
    std::string_view text;
    std::optional<BaseTone> want;
  };
  // Case, tone and POJ spelling are all folded: "koa2" gives "kua" with tone 2. A dotted o before
  // the nasal sign becomes "onn", not "oonn", although without the nasal sign it becomes "oo".
  const Case cases[] = {
      {"Ts\u00E2", BaseTone{"tsa", "5"}},
      {"chhi\u207F", BaseTone{"tshinn", ""}},
      {"ho\u0304\u0358", BaseTone{"hoo", "7"}},
      {"CHHI\u1D3A", BaseTone{"tshinn", ""}},
      {"o\u0358\u207F", BaseTone{"onn", ""}},
      {"sek4", BaseTone{"sik", "4"}},
      {"koa2", BaseTone{"kua", "2"}},
      {"tsa0", std::nullopt},
      {"xyz", std::nullopt},
      {"\u4E2D", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(syllable::canonicalize_syllable(c.text), c.want) << c.text;
}

// A thread keeps the answers it gave; kept answers, before and after the bound makes it forget them, must be the
// ones a thread that asked nothing before gives, and the validity test must agree with them.
TEST(Syllable, KeptCanonicalFormsAreFreshOnes) {
  const std::string_view pieces[] = {"ts", "a", "5", "o", "\u0358", "\u207F", "chh", "i", "ng", "h", "\u00E2",
                                     "K", "oa", "e", "k", "0", "\u0304", "x", "2", "nn", "ua", "\u4E2D"};
  std::mt19937 random(17);
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < count; ++k) text += pieces[random() % std::size(pieces)];
    texts.push_back(std::move(text));
  }
  std::vector<std::optional<BaseTone>> fresh(texts.size());
  std::size_t valid = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // A new thread has no kept answers, so this is the reference value. Joining at once means the
    // write to fresh[i] is finished before it is read.
    std::thread([&] { fresh[i] = syllable::canonicalize_syllable(texts[i]); }).join();
    valid += fresh[i] ? 1 : 0;
  }
  for (int round = 0; round < 2; ++round) {
    // The second pass repeats every question, so that kept answers are compared as well as newly
    // worked out ones.
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(syllable::canonicalize_syllable(texts[i]), fresh[i]) << texts[i] << " round " << round;
        EXPECT_EQ(syllable::is_valid_syllable(texts[i]), fresh[i].has_value()) << texts[i] << " round " << round;
      }
    }
    // Asks for 9000 distinct texts, "ka0" to "ka8999", to crowd out the kept answers before the
    // next round repeats the questions.
    for (int i = 0; i < 9000; ++i) (void)syllable::canonicalize_syllable("ka" + std::to_string(i));
  }
  // Guards the sample itself: of 300 texts, more than 30 must be syllables and more than 30 must
  // not, or the comparison would say little.
  EXPECT_GT(valid, 30u);
  EXPECT_LT(valid, texts.size() - 30);
}

TEST(Syllable, NormalizeToTlKeepsCase) {
  EXPECT_EQ(syllable::normalize_to_tl("o\u0358\u207F"), "onn");
  EXPECT_EQ(syllable::normalize_to_tl("sek"), "sik");
  EXPECT_EQ(syllable::normalize_to_tl("chheng"), "tshing");
  // Upper-case "CH" is left alone, while lower-case "chh" is respelled as "tsh".
  EXPECT_EQ(syllable::normalize_to_tl("CHA"), "CHA");
}

TEST(Syllable, StopToneDefaultToneAndAlias) {
  EXPECT_TRUE(syllable::is_stop_tone("annh"));
  EXPECT_TRUE(syllable::is_stop_tone("AH"));
  EXPECT_FALSE(syllable::is_stop_tone("ann"));
  EXPECT_FALSE(syllable::is_stop_tone(""));
  // A syllable with a stop ending defaults to tone 4 and any other to tone 1, whatever the case of
  // its letters.
  EXPECT_EQ(syllable::default_tone("tsah"), "4");
  EXPECT_EQ(syllable::default_tone("TSAT"), "4");
  EXPECT_EQ(syllable::default_tone("tsa"), "1");
  EXPECT_EQ(syllable::nasal_oo_alias_spelling("honn"), "hoonn");
  // Without an "o" before the "nn" there is no alias, and the answer is nullopt instead of the
  // unchanged text.
  EXPECT_EQ(syllable::nasal_oo_alias_spelling("hann"), std::nullopt);
}

TEST(ReadingKey, SeparatorBlindComparison) {
  EXPECT_TRUE(reading_key::roman_reading_eq("tsa-bo", "tsa bo"));
  EXPECT_TRUE(reading_key::roman_reading_eq("tsabo", "tsa--bo"));
  // Separators count for nothing, so a text made only of them equals the empty one. Case and the
  // way a tone is written still count.
  EXPECT_TRUE(reading_key::roman_reading_eq("", " - "));
  EXPECT_FALSE(reading_key::roman_reading_eq("Tsa", "tsa"));
  EXPECT_FALSE(reading_key::roman_reading_eq("tsa", "tsab"));
  EXPECT_FALSE(reading_key::roman_reading_eq("ts\u00E2", "tsa5"));
}

}  // namespace
}  // namespace palvo::phonetics
