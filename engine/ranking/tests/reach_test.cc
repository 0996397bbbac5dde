/*
 * Checks how typed key text is laid against a dictionary reading. Tables of namespace, typed body
 * and reading run through syllable_ends, and the expected ends are byte offsets into the
 * written-out form of the whole reading, not of the typed part. The two match functions are then
 * tested alone: one takes a full key with its namespace, the other compares bare strings. The
 * cases share no state, so rows can be added or moved freely.
 */
#include "engine/ranking/reach.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace palvo::lexicon::continuous {
namespace {

using Ends = std::optional<std::vector<std::uint32_t>>;

// Keeps refusal and an empty answer apart: nullopt means the body does not fit the reading, while
// an empty vector means it fits a reading that has no syllables, as with "" against "".
Ends ends_of(std::string_view ns, std::string_view body, std::string_view reading) {
  const auto reach = reach::SyllableReach::syllable_ends(ns, body, reading);
  return reach ? Ends(reach->ends) : std::nullopt;
}

TEST(SyllableReach, SyllableEnds) {
  struct Case {
    std::string ns, body, reading;
    Ends expected;
  };
  // Symbols are counted in UTF-8 bytes. ㄉㄞ is 6 and ㆠㄨㄣ is 9, giving 6 and 15; once a tone mark is
  // typed, ˊ adds 2 bytes to both syllables, giving 8 and 19.
  const std::vector<Case> cases = {
      {"tl:", "tsa1b", "tsa bo5", Ends(std::vector<std::uint32_t>{4, 7})},           // toned body: the numeric face's ends
      {"tl:", "tsab", "tsa bo5", Ends(std::vector<std::uint32_t>{3, 5})},            // toneless: ends re-cut to the toneless face
      {"tl:", "tsabok", "tsa bo5", std::nullopt},          // body longer than the face
      {"tl:", "tsa2", "tsa bo5", std::nullopt},            // the tone disagrees
      {"tl:", "", "tsa bo5", Ends(std::vector<std::uint32_t>{3, 5})},
      {"tl:", "", "", Ends(std::vector<std::uint32_t>{})},
      {"tl:", "a", "", std::nullopt},
      {"tl:", "tsiannbo", "tsiann5-bo5", Ends(std::vector<std::uint32_t>{6, 8})},
      {"tl:", "tsiannbo", "tsiann5-bo5-a2", Ends(std::vector<std::uint32_t>{6, 8, 9})},
      {"poj:", "chiann", "tsiann5", Ends(std::vector<std::uint32_t>{6})},
      {"tps:", "ㄉㄞㆠ", "tai5-bun5", Ends(std::vector<std::uint32_t>{6, 15})},
      {"tps:", "ㄉㄞˊㆠ", "tai5-bun5", Ends(std::vector<std::uint32_t>{8, 19})},
      {"tps:", "ㄅ", "tai5-bun5", std::nullopt},
      {"hanzi:", "tsa", "tsa", std::nullopt},
      {"tl", "tsa", "tsa", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ends_of(c.ns, c.body, c.reading), c.expected) << c.ns << c.body << " / " << c.reading;
}

TEST(SyllableReach, CoveringRefusesDamagedEnds) {
  const std::vector<std::uint32_t> backwards = {5, 3};
  EXPECT_FALSE(reach::SyllableReach::covering("", "tsa1bo5", backwards, true));
  const std::vector<std::uint32_t> past_end = {4, 99};
  EXPECT_FALSE(reach::SyllableReach::covering("", "tsa1bo5", past_end, true));
  // ㄅ takes three bytes, so an end at 1 would cut the character in two.
  const std::vector<std::uint32_t> mid_char = {1};
  EXPECT_FALSE(reach::SyllableReach::covering("", "ㄅ1", mid_char, true));
  // Not toneless: the ends are answered as given, whatever they are.
  EXPECT_EQ(reach::SyllableReach::covering("ts", "tsa1bo5", backwards, false)->ends, backwards);
}

TEST(TonelessMatch, MatchesContinuousTonelessKey) {
  // A true result means "not refused" rather than "equal": keys with a tone, another namespace or
  // no colon also give true. A toneless key must cover the whole reading, so ㄉㄞ fails against
  // tai5-bun5.
  struct Case {
    const char* key;
    const char* reading;
    bool matches;
  };
  const Case cases[] = {
      {"tl:tsiann", "tsiann5", true},
      {"tl:tsiann2", "tsiann5", true},  // toned keys are left to the pin
      {"tl:tsioonn", "tsionn7", true},  // "oonn" alias of the nasal o
      {"tl:tsia", "tsiann5", false},
      {"tl:taiuan", "Tâi-uân", true},
      {"tl:", "", true},
      {"tl:", "a", false},
      {"poj:chiann", "tsiann2", true},
      {"poj:chia", "tsiann2", false},
      {"poj:chia2", "tsiann2", true},
      {"tps:ㄉㄞㆠㄨㄣ", "tai5-bun5", true},
      {"tps:ㄉㄞ", "tai5-bun5", false},
      {"tps:ㄉㄞˊ", "tai5-bun5", true},
      {"hanzi:台", "tai5", true},
      {"tsiann", "bo5", true},
      {"tl", "bo5", true},
  };
  for (const auto& c : cases) EXPECT_EQ(toneless_match::matches_continuous_toneless_key(c.key, c.reading), c.matches) << c.key << " / " << c.reading;
}

TEST(TonelessMatch, StartsWithFaceOrNasalOoAlias) {
  struct Case {
    const char* face;
    const char* prefix;
    bool starts;
  };
  // "tsioo" is refused although it begins "tsioonn", because the alias counts once the prefix
  // holds the complete "oonn".
  const Case cases[] = {
      {"tsionn", "tsioo", false},   // the prefix has no "oonn"
      {"tsionn", "tsioonn", true},
      {"tsionn", "tsio", true},
      {"tsionn", "", true},
      {"tsionn", "tsionnx", false},
      {"tsa", "tsioonn", false},
  };
  for (const auto& c : cases) EXPECT_EQ(toneless_match::starts_with_face_or_nasal_oo_alias(c.face, c.prefix), c.starts) << c.face << " / " << c.prefix;
}

}  // namespace
}  // namespace palvo::lexicon::continuous
