#include "engine/composing/syllabifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/composing/tests/lexicon_fixture.h"

namespace palvo::composing::syllabifier {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const testing::FixtureLexicon& inventory() {
  static const testing::FixtureLexicon lexicon({}, {"tl:ang", "tl:ang5", "tl:ai", "tl:ai5",
                                                    "tps:ㄅㄚ", "tps:ㄅㄚˋ", "tps:ㄚ"});
  return lexicon;
}

TEST(Syllabifier, TlEndingsRespectSegmentsBarriersAndToneDigits) {
  const auto& inv = inventory().syllables();
  // [0, 4) is a one-syllable segment: a start inside it has no endings.
  EXPECT_THAT(valid_span_endings_lowered_with_barriers("ang5ai5", 2, inv, 0, 8, {4}), IsEmpty());
  // Ends 1 to 3 fall inside the segment, 6 stops before the tone digit.
  EXPECT_THAT(valid_span_endings_lowered_with_barriers("ang5ai5", 0, inv, 0, 2, {4}), ElementsAre(4u, 7u));
  EXPECT_THAT(valid_span_endings_lowered_with_barriers("ang5ai5", 0, inv, 0, 1, {}), ElementsAre(4u));
  // 0 is not a tone digit: "ang" may end before it.
  EXPECT_THAT(valid_span_endings_lowered_with_barriers("ang0", 0, inv, 0, 1, {}), ElementsAre(3u));
  EXPECT_THAT(valid_span_endings_lowered_with_barriers("ang5", 4, inv, 0, 1, {}), IsEmpty());
}

TEST(Syllabifier, ASyllableClosedByItsToneDigitIsNotCutInTwo) {
  static const testing::FixtureLexicon lexicon(
      {}, {"tl:si", "tl:si3", "tl:ang", "tl:ang1", "tl:siang", "tl:siang1", "poj:si", "poj:ang", "poj:ang1",
           "poj:siang", "poj:siang1"});
  const auto& inv = lexicon.syllables();
  struct Case {
    const char* text;
    std::uint8_t mode;
    std::vector<std::size_t> barriers;
    std::vector<std::size_t> ends;
  };
  const Case cases[] = {
      {"siang1", 0, {}, {6}},          // not si + ang1
      {"siang1", 1, {}, {6}},          // POJ alike
      {"siang", 0, {}, {2, 5}},        // without a digit both readings stay
      {"si3ang1", 0, {}, {3, 7}},      // two closed syllables
      {"siang1", 0, {2}, {2, 6}},      // a typed hyphen still cuts
      {"siang1", 3, {}, {2, 6}},       // English keeps the plain rules
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_span_endings_lowered_with_barriers(c.text, 0, inv, c.mode, 2, c.barriers), c.ends)
        << c.text << " mode " << int(c.mode);
  }
}

TEST(Syllabifier, EnglishIgnoresTypedBarriers) {
  const auto& inv = inventory().syllables();
  EXPECT_THAT(valid_span_endings_lowered_with_barriers("angai", 0, inv, 0, 2, {2}), IsEmpty());
  EXPECT_THAT(valid_span_endings_lowered_with_barriers("angai", 0, inv, 3, 2, {2}), ElementsAre(3u, 5u));
}

TEST(Syllabifier, TpsNeverEndsBeforeAToneMark) {
  const auto& inv = inventory().syllables();
  // After ㄅㄚ (6 bytes) comes the mark: only the marked syllable ends.
  EXPECT_THAT(valid_span_endings_lowered_with_barriers("ㄅㄚˋ", 0, inv, 2, 1, {}), ElementsAre(8u));
  EXPECT_THAT(valid_span_endings_lowered_with_barriers("ㄅㄚㄚ", 0, inv, 2, 2, {}), ElementsAre(6u, 9u));
}

TEST(Syllabifier, OneSyllableSegments) {
  const auto& inv = inventory().syllables();
  EXPECT_THAT(one_syllable_segments("ang5ai5a1", inv, 0, {4, 7}),
              ElementsAre(std::pair<std::size_t, std::size_t>{0, 4}, std::pair<std::size_t, std::size_t>{4, 7}));
  EXPECT_THAT(one_syllable_segments("ang5ai5", inv, 0, {}), IsEmpty());
  EXPECT_THAT(one_syllable_segments("ang5ai5", inv, 3, {4}), IsEmpty());
}

}  // namespace
}  // namespace palvo::composing::syllabifier
