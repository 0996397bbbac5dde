/*
 * Checks the search keys derived from a custom entry's reading and the single key derived from a
 * typed query. An entry gives keys in three families, TL, POJ and phonetic symbols, each with
 * tones, without tones and as an abbreviation. A query gives at most one key, which has to equal
 * an entry key in family, form and text to match it.
 */
#include "engine/phonetics/custom_search.h"

#include <gtest/gtest.h>

namespace palvo::phonetics::custom_search {

// GoogleTest finds this through the type's namespace and uses it to print keys in failure
// messages, so it cannot move into the anonymous namespace below.
void PrintTo(const CustomSearchKey& k, std::ostream* os) { *os << k.family << '/' << k.form << ' ' << k.key; }

namespace {

using Keys = std::vector<CustomSearchKey>;

TEST(CustomSearchKeys, EveryFamilyAndForm) {
  // Comparing the whole list fixes the order as well: TL, POJ, then symbols, and within each
  // family num, notone, abbrev. "tb" takes the first letter of each syllable.
  EXPECT_EQ(derive_custom_search_keys("tai5-bun5"), (Keys{
                                                         {"tai5bun5", "tl", "num"},
                                                         {"taibun", "tl", "notone"},
                                                         {"tb", "tl", "abbrev"},
                                                         {"tai5bun5", "poj", "num"},
                                                         {"taibun", "poj", "notone"},
                                                         {"tb", "poj", "abbrev"},
                                                         {"\u3109\u311E\u02CA\u31A0\u3128\u3123\u02CA", "tps", "num"},
                                                         {"\u3109\u311E\u31A0\u3128\u3123", "tps", "notone"},
                                                         {"\u3109\u31A0", "tps", "abbrev"},
                                                     }));
  const Keys taiuan = derive_custom_search_keys("T\u00E2i-u\u00E2n");
  // Stops the test before the indexing below could run past a shorter list.
  ASSERT_GE(taiuan.size(), 6u);
  EXPECT_EQ(taiuan[0], (CustomSearchKey{"tai5uan5", "tl", "num"}));
  EXPECT_EQ(taiuan[1], (CustomSearchKey{"taiuan", "tl", "notone"}));
  EXPECT_EQ(taiuan[2], (CustomSearchKey{"tu", "tl", "abbrev"}));
  EXPECT_EQ(taiuan[3], (CustomSearchKey{"tai5oan5", "poj", "num"}));
  // The POJ spelling "oan" also changes the abbreviation, from "tu" in TL to "to" here.
  EXPECT_EQ(taiuan[4], (CustomSearchKey{"taioan", "poj", "notone"}));
  EXPECT_EQ(taiuan[5], (CustomSearchKey{"to", "poj", "abbrev"}));
}

TEST(CustomSearchKeys, OneSyllableBlankRepeatsAndTheOrVariant) {
  // A single syllable has no abbreviated form in any family.
  for (const CustomSearchKey& k : derive_custom_search_keys("tsa5")) EXPECT_NE(k.form, "abbrev") << k.family;
  // The ideographic space U+3000 is blank as well, so no key comes out.
  EXPECT_TRUE(derive_custom_search_keys(" \t\u3000").empty());
  EXPECT_TRUE(derive_custom_search_keys("").empty());

  const Keys kor = derive_custom_search_keys("kor2-kor2");
  std::size_t tps_keys = 0;
  for (const CustomSearchKey& k : kor) tps_keys += k.family == "tps";
  EXPECT_EQ(tps_keys, 5u);  // num and notone also with ㄛ for ㄜ; the abbreviation "ㄍㄍ" has no ㄜ
  EXPECT_NE(std::find(kor.begin(), kor.end(), CustomSearchKey{"\u310D\u311B\u310D\u311B", "tps", "notone"}),
            kor.end());
  // Twelve at most, and no (family, form, key) twice.
  EXPECT_LE(kor.size(), 12u);
  // Compares each pair once; equality covers all three fields, so the same text in two families is
  // allowed.
  for (std::size_t i = 0; i < kor.size(); ++i) {
    for (std::size_t j = i + 1; j < kor.size(); ++j) EXPECT_NE(kor[i], kor[j]);
  }
  // From phonetic symbols the TL reading is read first.
  const Keys from_tps = derive_custom_search_keys("\u3109\u311E\u02CA");
  ASSERT_FALSE(from_tps.empty());
  EXPECT_EQ(from_tps[0], (CustomSearchKey{"tai5", "tl", "num"}));
}

TEST(CustomQueryKey, OneKeyPerQuery) {
  struct Case {
    std::string_view query, mode;
    std::optional<CustomSearchKey> want;
  };
  // A tone in the query selects "num", its absence "notone". The mode picks the family for Latin
  // text, with "English" read as TL, but phonetic symbols give a "tps" key even in TL mode.
  // Variant symbols are unified, U+31B3 to U+31AA and U+02D9 to U+0307, and a query of separators
  // alone gives no key.
  const Case cases[] = {
      {"tai5bun5", "tl", CustomSearchKey{"tai5bun5", "tl", "num"}},
      {"taibun", "poj", CustomSearchKey{"taibun", "poj", "notone"}},
      {"taibun", "English", CustomSearchKey{"taibun", "tl", "notone"}},
      {"Tai5-Bun5", "tl", CustomSearchKey{"tai5bun5", "tl", "num"}},
      {"\u3109\u311E\u02CA \u31A0", "tps", CustomSearchKey{"\u3109\u311E\u02CA\u31A0", "tps", "num"}},
      {"\u3109\u311E - \u31B3", "tl", CustomSearchKey{"\u3109\u311E\u31AA", "tps", "notone"}},
      {"\u3109\u311A\u02D9", "tps", CustomSearchKey{"\u3109\u311A\u0307", "tps", "num"}},
      {"-", "tl", std::nullopt},
      {"  ", "tl", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(derive_custom_query_key(c.query, c.mode), c.want) << c.query;
  // Lower-cases, writes ⁿ as "nn" and drops the hyphen and the space, leaving one run of letters
  // and digits.
  EXPECT_EQ(fuse_latin_numeric("Tsi\u207F-a 2"), "tsinna2");
}

}  // namespace
}  // namespace palvo::phonetics::custom_search
