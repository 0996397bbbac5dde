/*
 * Checks the index keys made for one record and the inventory of syllable keys. A record's keys
 * carry a family prefix and come from its reading in several spellings, with and without tones,
 * and from its Han form if it has one. The inventory combines syllables known to the model with
 * those seen in readings.
 */
#include "tools/dict-build/index_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace palvo::dict_build {
namespace {

using ::testing::ElementsAreArray;

LexiconEntry word(std::string roman, std::optional<std::string> han) {
  return LexiconEntry{std::move(roman), std::move(han), source_bit(SourceCode::dev), 0, 0};
}

TEST(RecordIndexKeys, EveryFamilyWithAndWithoutTonesAndAbbreviations) {
  // The match is exact, order included. "tshut" has no tone mark and ends in a stop, so it gets
  // tone 4; the grave accent on "khì" gives 3. An abbreviation joins the initials: tsh and kh make
  // "tshkh".
  EXPECT_THAT(record_index_keys(word("tshut-khì", "出去")),
              ElementsAreArray({"tl:tshut4khi3", "tl:tshutkhi", "poj:chhut4khi3", "poj:chhutkhi",
                                "tps:ㄘㄨㆵㄎㄧ˪", "tps:ㄘㄨㆵㄎㄧ", "tl-abbrev:tshkh", "poj-abbrev:chhkh",
                                "tps-abbrev:ㄘㄎ", "hanzi:出去"}));
}

TEST(RecordIndexKeys, PojSpellingsNasalsAndOneSyllableWords) {
  const auto keys = record_index_keys(word("tsiânn", std::nullopt));
  EXPECT_THAT(keys, ::testing::Contains("tl:tsiann5"));
  EXPECT_THAT(keys, ::testing::Contains("poj:chiann5"));
  EXPECT_THAT(keys, ::testing::Contains("poj:chiann"));
  for (const auto& k : keys) {
    EXPECT_EQ(k.find("abbrev"), std::string::npos) << k;  // one syllable: no abbreviation
    EXPECT_FALSE(k.starts_with("hanzi:")) << k;           // no Han form: no Han key
  }
  // POJ keys stay in plain letters: the vowel is written "oo" here, as the nasal above is written
  // "nn".
  EXPECT_THAT(record_index_keys(word("hōo", "雨")), ::testing::Contains("poj:hoo7"));
  // The neutral-tone join disappears from the romanised keys, and "khì" keeps its written tone 3,
  // but the Han key keeps the double hyphen.
  EXPECT_THAT(record_index_keys(word("tsáu--khì", "走--去")), ::testing::IsSupersetOf({"tl:tsau2khi3", "tl:tsaukhi",
                                                                                     "hanzi:走--去"}));
}

TEST(SyllableInventory, ModelSyllablesWithTheirTonesAndSeenOnes) {
  const auto keys = syllable_inventory_keys({"tsit2"});
  // A binary search is only valid on sorted keys, so the order checked next is also what this
  // helper relies on.
  auto has = [&](std::string_view k) { return std::binary_search(keys.begin(), keys.end(), std::string(k)); };
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  for (std::string_view k : {"tl:tsit", "tl:tsit4", "tl:tsit8", "tl:tsa", "tl:tsa5", "tl:ng", "tl:ng7", "poj:chit8",
                             "poj:chiann2", "poj:oo5", "tps:ㄉㄞˊ", "tps:ㄉㄞ"}) {
    EXPECT_TRUE(has(k)) << k;
  }
  EXPECT_TRUE(has("tl:tsit2"));   // seen in a reading
  EXPECT_FALSE(has("tl:tsit3"));  // a stop takes 4 and 8 unless a reading says otherwise
  // Tone 4 belongs to syllables that end in a stop, and "tsa" ends in a vowel.
  EXPECT_FALSE(has("tl:tsa4"));
  EXPECT_FALSE(has("tl:xa"));
}

}  // namespace
}  // namespace palvo::dict_build
