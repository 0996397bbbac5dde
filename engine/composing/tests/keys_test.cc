#include "engine/composing/keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/composing/lattice.h"
#include "engine/composing/tests/lexicon_fixture.h"

namespace palvo::composing::shadow::keys {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using lexicon::continuous::TpsClose;
using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

const testing::FixtureLexicon& tl_inventory() {
  static const testing::FixtureLexicon lexicon({}, {"tl:ang", "tl:ang5", "tl:ai", "tl:ai5"});
  return lexicon;
}

TEST(SpanKey, RomanKeysAndPins) {
  // ang5-ai5: tonal key, the barrier after "ang5" points at the 5.
  auto key = span_key("ang5ai5", 0, 7, 0, {4}, {{4, 1}}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tl:ang5ai5");
  EXPECT_THAT(key->key_barriers, ElementsAre(6u));
  const auto* roman = std::get_if<TonePin::Roman>(&key->pin.form);
  ASSERT_TRUE(roman);
  EXPECT_EQ(roman->typed, "ang5ai5");
  EXPECT_EQ(roman->neutral_marks, (std::vector<std::pair<std::uint32_t, bool>>{{4, false}}));

  // ang-ai: toneless, but the typed boundary still pins.
  key = span_key("angai", 0, 5, 0, {3}, {{3, 1}}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tl:angai");
  EXPECT_THAT(key->key_barriers, ElementsAre(5u));
  EXPECT_TRUE(std::holds_alternative<TonePin::Roman>(key->pin.form));

  // The last syllable without its digit: toneless key, digits kept in the pin.
  key = span_key("ang5ai", 0, 6, 0, {}, {}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tl:angai");
  EXPECT_THAT(key->key_barriers, IsEmpty());
  ASSERT_TRUE(std::holds_alternative<TonePin::Roman>(key->pin.form));
  EXPECT_EQ(std::get<TonePin::Roman>(key->pin.form).typed, "ang5ai");

  key = span_key("angai", 0, 5, 0, {}, {}, {});
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->pin.is_off());

  // A barrier inside a syllable's letters makes the key toneless.
  key = span_key("ai5", 0, 3, 0, {1}, {{1, 1}}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tl:ai");
  EXPECT_THAT(key->key_barriers, ElementsAre(3u));

  // A double hyphen flags a neutral-tone boundary.
  key = span_key("aai5", 0, 4, 0, {1}, {{1, 2}}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(std::get<TonePin::Roman>(key->pin.form).neutral_marks, (std::vector<std::pair<std::uint32_t, bool>>{{1, true}}));

  EXPECT_FALSE(span_key("55", 0, 2, 0, {}, {}, {}));
  EXPECT_FALSE(span_key("ˋ", 0, 2, 2, {}, {}, {}));
  key = span_key("ang5", 0, 4, 3, {}, {}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tl:ang");
  EXPECT_TRUE(key->pin.is_off());
}

TEST(SpanKey, TpsClosesFromMarksAndBoundaries) {
  // ㄅㄚˋ ㄅㄚ: the space after the mark adds no close of its own.
  auto key = span_key("ㄅㄚˋㄅㄚ", 0, 14, 2, {8}, {}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tps:ㄅㄚㄅㄚ");
  EXPECT_THAT(key->key_barriers, ElementsAre(7u));
  const auto* tps = std::get_if<TonePin::Tps>(&key->pin.form);
  ASSERT_TRUE(tps);
  EXPECT_EQ(tps->key, "ㄅㄚㄅㄚ");
  EXPECT_THAT(tps->closes, ElementsAre(TpsClose::marked(6, '2')));

  // ㄅㄚ ㄅㄚˋ: tonal key; the inner boundary closes unmarked.
  key = span_key("ㄅㄚㄅㄚˋ", 0, 14, 2, {6}, {}, {});
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, "tps:ㄅㄚㄅㄚˋ");
  EXPECT_THAT(key->key_barriers, ElementsAre(7u));
  EXPECT_THAT(std::get<TonePin::Tps>(key->pin.form).closes, ElementsAre(TpsClose::any(6), TpsClose::marked(12, '2')));
}

TEST(CustomTonelessKey, ByMode) {
  EXPECT_EQ(custom_toneless_key("Ang5 ai5", 0), "tl:angai");
  EXPECT_EQ(custom_toneless_key("lü", 0), std::nullopt);
  EXPECT_EQ(custom_toneless_key("55", 0), std::nullopt);
  EXPECT_EQ(custom_toneless_key("ㄅㄚˋ ㄅㄚ", 2), "tps:ㄅㄚㄅㄚ");
}

TEST(ContinuousKeys, LatticeOffsetsAndFirstWords) {
  const ContinuousKeys keys = build_continuous_keys("Ang5-ai5", tl_inventory().syllables(), 0);
  EXPECT_EQ(keys.text, "ang5ai5");
  EXPECT_THAT(keys.barriers, ElementsAre(4u));
  EXPECT_EQ(keys.offsets, (OffsetMap{0, 1, 2, 3, 4, 6, 7, 8}));
  EXPECT_EQ(keys.edges, (Pairs{{0, 4}, {0, 7}, {4, 7}}));
  ASSERT_EQ(keys.keys.size(), 2u);
  EXPECT_EQ(keys.keys[0].first, (std::pair<std::uint32_t, std::uint32_t>{0, 4}));
  EXPECT_EQ(keys.keys[0].second, "tl:ang5");
  EXPECT_EQ(keys.keys[1].first, (std::pair<std::uint32_t, std::uint32_t>{0, 8}));
  EXPECT_EQ(keys.keys[1].second, "tl:ang5ai5");
  EXPECT_EQ(keys.pins.size(), 2u);

  const auto lattice = lattice::build_shadow_lattice_with_barriers("ang-ai", tl_inventory().syllables(), 0);
  EXPECT_EQ(lattice.offsets[3], 3u);
  EXPECT_EQ(lattice.offsets[4], 5u);

  // No first syllable: no first words; the letter no syllable covers is stepped over so the rest still has edges.
  const auto x = build_continuous_keys("xang", tl_inventory().syllables(), 0);
  EXPECT_TRUE(x.keys.empty());
  EXPECT_EQ(x.skips, (std::vector<lattice::Edge>{{0, 1}}));
  EXPECT_EQ(x.edges, (std::vector<lattice::Edge>{{0, 1}, {1, 4}}));
}

// Letters no syllable covers inside a phrase are stepped over only when the end cannot be reached otherwise, and
// only when the steps reach it: everything a syllable path covers, and a trailing half-typed syllable, stay as
// they were.
TEST(ContinuousKeys, LettersNoSyllableCoversAreSteppedOverToReachTheEnd) {
  const auto& syllables = tl_inventory().syllables();
  struct Case {
    const char* buffer;
    std::vector<lattice::Edge> skips;
  };
  const Case cases[] = {
      {"ang5ai5", {}},           // syllables all the way
      {"ang5xxai5", {{4, 6}}},   // two letters in the middle
      {"xang5", {{0, 1}}},       // at the start
      {"ang5x", {}},             // at the end: nothing after to reach
      {"ang5xai5x", {}},         // the end stays out of reach: no steps at all
      {"ang5x-ai5", {{4, 5}}},   // up to a typed hyphen
  };
  for (const Case& c : cases) {
    const auto lattice = lattice::build_shadow_lattice_with_barriers(c.buffer, syllables, 0);
    EXPECT_EQ(lattice.skips, c.skips) << c.buffer;
    for (const auto& skip : lattice.skips) {
      EXPECT_TRUE(std::binary_search(lattice.edges.begin(), lattice.edges.end(), skip)) << c.buffer;
    }
  }
  // Phonetic symbols have no such steps.
  const testing::FixtureLexicon lexicon({}, {"tps:ㄅㄚ", "tps:ㄅㄚˋ"});
  EXPECT_TRUE(lattice::build_shadow_lattice_with_barriers("ㄅㄚˋxㄅㄚˋ", lexicon.syllables(), 2).skips.empty());
}

TEST(ContinuousKeys, TpsTrailingSpacesBelongToTheLastSyllable) {
  const testing::FixtureLexicon lexicon({}, {"tps:ㄅㄚ", "tps:ㄅㄚˋ"});
  const auto spaced = lattice::build_shadow_lattice_with_barriers("ㄅㄚˋ  ", lexicon.syllables(), 2);
  EXPECT_EQ(spaced.offsets.back(), 10u);
  const auto hyphen = lattice::build_shadow_lattice_with_barriers("ㄅㄚˋ-", lexicon.syllables(), 2);
  EXPECT_EQ(hyphen.offsets.back(), 8u);
}

TEST(Greedy, LongestSyllablesCoverTheText) {
  const auto& inv = tl_inventory().syllables();
  EXPECT_EQ(greedy_longest_syllabification("angai", 0, {}, inv), (Pairs{{0, 3}, {3, 5}}));
  EXPECT_EQ(greedy_longest_syllabification("angx", 0, {}, inv), std::nullopt);
  EXPECT_EQ(greedy_longest_syllabification("", 0, {}, inv), Pairs{});
}

}  // namespace
}  // namespace palvo::composing::shadow::keys
