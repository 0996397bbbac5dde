/*
 * Checks the two steps that bring typed or displayed text to one spelling: the search form with
 * tone digits, and the base form that writes POJ signs in TL letters.
 */
#include "engine/phonetics/normalize.h"

#include <gtest/gtest.h>

namespace palvo::phonetics::normalization {
namespace {

TEST(NormalizeInput, ToTheSearchForm) {
  // One tone mark makes the unmarked syllables take a digit too: "tâi-bun" gives "tai5bun1", and a
  // stop final gives 4. Text without marks, such as "tai-bun", stays without digits. Spaces and
  // hyphens go, but a tab stays.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"t\u00E2i-b\u00FBn", "tai5bun5"},
      {"T\u00E2i B\u00FBn", "tai5bun5"},
      {"t\u00E2i-bun", "tai5bun1"},
      {"t\u00E2i-tsiah", "tai5tsiah4"},
      {"tai-bun", "taibun"},
      {"tai5-bun5", "tai5bun5"},
      {"TAI5 BUN5", "tai5bun5"},
      // A typed digit is the tone: a mark beside it goes, so the form can equal an index key.
      {"t\u00E2i5", "tai5"},
      {"\u310A\u311E\u02CA \u31A0\u3128\u3123\u02CA", "thai5bun5"},
      {"ho\u0358", "hoo"},
      {"tsi\u207F", "tsinn"},
      {"TSI\u1D3A", "tsinn"},
      {"h\u00F3\u0358", "hoo2"},
      {"tai5\tbun5", "tai5\tbun5"},
      {"  --  ", ""},
      {"", ""},
      {"a\u030B", "a9"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalize_input(in), want) << in;
}

TEST(BaseForm, PojSignsInTlLetters) {
  EXPECT_EQ(palvo_unicode_base_form("o\u0358"), "oo");
  // The result is decomposed, and the mark stays on the first "o", before the letter that replaces
  // the dot.
  EXPECT_EQ(palvo_unicode_base_form("\u00F3\u0358"), "o\u0301o");
  EXPECT_EQ(palvo_unicode_base_form("tsi\u207F"), "tsinn");
  EXPECT_EQ(palvo_unicode_base_form("tsi\u1D3A"), "tsinn");
  EXPECT_EQ(palvo_unicode_base_form("\u00E1"), "a\u0301");
  EXPECT_EQ(palvo_unicode_base_form(""), "");
}

}  // namespace
}  // namespace palvo::phonetics::normalization
