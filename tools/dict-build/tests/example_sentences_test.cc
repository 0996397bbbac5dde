#include "tools/dict-build/example_sentences.h"

#include <gtest/gtest.h>

namespace palvo::dict_build {
namespace {

TEST(AlignedExample, PairsEachWordWithItsCharacters) {
  struct Case {
    std::string han, tl;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      // Tones 1 and 4 get their digit, a neutral syllable its "0", punctuation and numbers become breaks.
      {"水豬佇籠仔內食物件，看起來足古錐", "Tsuí-ti tī láng-á-lāi tsia̍h mi̍h-kiānn, khuànn--khí-lâi tsin kóo-tsui.",
       "水豬 佇 籠仔內 食 物件 ， 看起來 足 古錐\ttsui2-ti1 ti7 lang2-a2-lai7 tsiah8 mih8-kiann7 | "
       "khuann3-0khi2-lai5 tsin1 koo2-tsui1"},
      {"超過 737 點。", "tshiau-kuè 737 tiám.", "超過 737 點\ttshiau1-kue3 | tiam2"},
      // Quotes around a word on both sides.
      {"美食「法國長麭」列入", "bí-si̍t ”huat-kok tn̂g-pháng” lia̍t-ji̍p", "美食 「 法國 長麭 」 列入\tbi2-sit8 | huat4-kok4 tng5-phang2 | liat8-jip8"},
      // One character short, a loan word in letters, romanisation inside the Han text: not usable.
      {"食飽", "tsia̍h-pá-buē", std::nullopt},
      {"病毒(RSV)", "pēnn-to̍k (RSV)", std::nullopt},
      {"伊leh食", "i leh tsia̍h", std::nullopt},
      {"食飽未", "tsia̍h-pá", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(aligned_example(c.han, c.tl), c.want) << c.han;
}

TEST(AlignedExample, ReadsTheLastTwoColumnsOfTheLexicon) {
  const std::string csv =
      "id,漢字,KPL,POJ,對應華語,標籤,例句漢羅,例句KPL\n"
      "1,水豬,tsuí-ti,chúi-ti,水豚,動物,水豬足古錐,Tsuí-ti tsin kóo-tsui.\n"
      "2,白紙,pe̍h-tsuá,pe̍h-choá,白紙,,,\n"
      "3,食,tsia̍h,chia̍h,吃,,食飽,tsia̍h\n";
  const auto examples = palvotv_example_lines(csv);
  EXPECT_EQ(examples.sentences, 2u);
  ASSERT_EQ(examples.lines.size(), 1u);
  EXPECT_EQ(examples.lines[0], "水豬 足 古錐\ttsui2-ti1 tsin1 koo2-tsui1");
}

}  // namespace
}  // namespace palvo::dict_build
