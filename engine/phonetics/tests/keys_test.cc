/*
 * Checks how search keys are derived from text: which prefixes name a KeyFamily, which namespace
 * an abbreviated key moves into, and what toneless and abbreviated forms a reading gives. The
 * cases are pairs of input and wanted output with no state between them, so the tests can run in
 * any order.
 */
#include "engine/phonetics/keys.h"

#include <gtest/gtest.h>

namespace palvo::phonetics {
namespace {

using key_family::KeyFamily;

TEST(KeyFamily, PrefixesAndAbbreviationNamespaces) {
  EXPECT_EQ(KeyFamily::from_prefix("tl:"), KeyFamily(KeyFamily::kTl));
  EXPECT_EQ(KeyFamily::from_prefix("poj:"), KeyFamily(KeyFamily::kPoj));
  EXPECT_EQ(KeyFamily::from_prefix("tps:"), KeyFamily(KeyFamily::kTps));
  // The prefix has to match whole: in lower case, with its colon and nothing after it. "hanzi:" is
  // refused here although abbrev_family_key below accepts it.
  for (std::string_view bad : {"tl", "TL:", "tl:x", "", "hanzi:"}) EXPECT_FALSE(KeyFamily::from_prefix(bad)) << bad;
  EXPECT_EQ(KeyFamily(KeyFamily::kPoj).prefix(), "poj:");
  EXPECT_EQ(KeyFamily(KeyFamily::kTps).abbrev_prefix(), "tps-abbrev:");

  EXPECT_EQ(key_family::abbrev_family_key("tl:tsbt"), "tl-abbrev:tsbt");
  // A key already in an abbreviation namespace gives nullopt, so the suffix is not added twice.
  EXPECT_EQ(key_family::abbrev_family_key("tl-abbrev:tsbt"), std::nullopt);
  EXPECT_EQ(key_family::abbrev_family_key("hanzi:x"), "hanzi-abbrev:x");
  EXPECT_EQ(key_family::abbrev_family_key("tsbt"), std::nullopt);
  EXPECT_EQ(key_family::abbrev_family_key("abbrev:x"), "abbrev-abbrev:x");  // too short to be one already
}

TEST(KeyFamily, TonelessFaces) {
  const KeyFamily tl(KeyFamily::kTl);
  const KeyFamily poj(KeyFamily::kPoj);
  const KeyFamily tps(KeyFamily::kTps);
  EXPECT_EQ(tl.toneless_face("tai5-uan5"), "taiuan");
  EXPECT_EQ(tl.toneless_face("T\u00E2i-u\u00E2n"), "taiuan");
  EXPECT_EQ(poj.toneless_face("tsiann2"), "chiann");
  EXPECT_EQ(poj.toneless_face("ho\u020F7 tsua7"), "hoo\u0311choa");  // not a syllable: kept, decomposed
  EXPECT_EQ(poj.toneless_face("hoo5-sing1"), "hooseng");
  EXPECT_EQ(poj.toneless_face("hello world"), "helloworld");
  EXPECT_EQ(tps.toneless_face("tai5-bun5"), "\u3109\u311E\u31A0\u3128\u3123");
}

TEST(Derivation, NotoneAndAbbrev) {
  const std::pair<std::string_view, std::string_view> notone[] = {
      {"T\u00E2i-u\u00E2n", "taiuan"}, {"tai5 uan5", "taiuan"}, {"h\u00F3\u0358", "hoo"},
      {"tsi\u207F", "tsinn"},          {"a\tb", "a\tb"},         {"", ""},
  };
  for (const auto& [in, want] : notone) EXPECT_EQ(derivation::derive_notone(in), want) << in;

  // Syllables give their initial, or their first letter when they open with a vowel: "á-bê" gives
  // "ab". One syllable alone gives an empty abbreviation. The newline separates here, while
  // derive_notone above keeps a tab.
  const std::pair<std::string_view, std::string_view> abbrev[] = {
      {"tshut-kh\u00EC", "tshkh"}, {"Tsh-a", "tsha"},   {"ng-\u00E1", "nga"}, {"tsa", ""},
      {"tai--bun", "tb"},          {"chhi\u00E2\u207F-chh\u00E0i", "chhchh"},
      {"\u00E1-b\u00EA", "ab"},    {"phah kiu", "phk"}, {"a\nb", "ab"},      {"", ""},
  };
  for (const auto& [in, want] : abbrev) EXPECT_EQ(derivation::derive_abbrev(in), want) << in;
}

}  // namespace
}  // namespace palvo::phonetics
