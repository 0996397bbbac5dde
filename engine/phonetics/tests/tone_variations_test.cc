/*
 * Checks the tables that lead from a letter or digraph to its marked forms, listed in the order of
 * tones 2, 3, 5, 6, 7, 8 and 9. One table is built for POJ (false) and one for TL (true), and the
 * universal table merges the two.
 */
#include "engine/phonetics/tone_variations.h"

#include <gtest/gtest.h>

namespace palvo::phonetics::tone_variations {
namespace {

using List = std::vector<std::string>;

TEST(ToneVariations, TablesAndTheirSizes) {
  const ToneVariationTable poj = build_mode_map(false);
  const ToneVariationTable tl = build_mode_map(true);
  const ToneVariationTable universal = build_universal_map(poj, tl);
  EXPECT_EQ(poj.size(), 28u);
  EXPECT_EQ(tl.size(), 29u);
  // 28 + 29 - 31 leaves 26 shared keys, so two exist only in POJ and three only in TL.
  EXPECT_EQ(universal.size(), 31u);

  EXPECT_EQ(poj.at("a"), (List{"\u00E1", "\u00E0", "\u00E2", "\u01CE", "\u0101", "a\u030D", "\u0103"}));
  EXPECT_EQ(tl.at("a"), (List{"\u00E1", "\u00E0", "\u00E2", "\u01CE", "\u0101", "a\u030D", "a\u030B"}));
  // Shared forms appear once; the two differing tone 9 forms follow, TL before POJ.
  EXPECT_EQ(universal.at("a"),
            (List{"\u00E1", "\u00E0", "\u00E2", "\u01CE", "\u0101", "a\u030D", "a\u030B", "\u0103"}));
  EXPECT_EQ(tl.at("oo").front(), "\u00F3o");
  EXPECT_EQ(poj.at("o\u0358").front(), "\u00F3\u0358");
  EXPECT_EQ(poj.at("O\u0358").front(), "\u00D3\u0358");
  EXPECT_EQ(tl.at("OO").front(), "\u00D3O");
  EXPECT_EQ(tl.at("Oo").front(), "\u00D3o");

  EXPECT_EQ(poj.at("n").back(), "\u207F");
  EXPECT_EQ(tl.at("n").back(), "\u207F");
  EXPECT_EQ(universal.at("n").size(), 9u);
  EXPECT_EQ(poj.at("N").size(), 7u);
  EXPECT_EQ(tl.at("Ng").front(), "\u0143g");
  EXPECT_EQ(tl.at("NG").front(), "\u0143G");
  EXPECT_TRUE(universal.contains("o\u0358"));
  EXPECT_TRUE(universal.contains("oo"));
  EXPECT_EQ(universal.at("oo"), tl.at("oo"));
  for (const auto& [base, list] : tl) EXPECT_GE(list.size(), 7u) << base;
}

TEST(ToneVariations, Helpers) {
  EXPECT_EQ(build_variations("o", "r", true).front(), "\u00F3r");
  EXPECT_EQ(uppercase_first_only("\u00E1i"), "\u00C1i");
  EXPECT_EQ(uppercase_first_only(""), "");
  ToneVariationTable t;
  insert_digraph(t, "e", "r", false);
  // One digraph enters three keys, one for each casing: "er", "Er" and "ER".
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t.at("Er").back(), "\u0114r");
}

}  // namespace
}  // namespace palvo::phonetics::tone_variations
