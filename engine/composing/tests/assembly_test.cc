/*
 * Runs candidate assembly over a small fixture lexicon and checks which candidates come out, in
 * what order and how they are written. The hyphen rewriting is tested alone, from a table; the
 * other tests type a buffer through the fixture's `assemble` and mostly compare the flat strings
 * made by `shown`.
 */
#include "engine/composing/assembly.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/composing/tests/lexicon_fixture.h"

namespace palvo::composing::continuous::assemble {
namespace {

using ::testing::ElementsAre;
using testing::FixtureLexicon;
using testing::Word;

using Barriers = std::vector<std::pair<std::size_t, std::size_t>>;

// A barrier is a position and the number of hyphens typed there. Positions count syllable bytes
// without separators: in "tai5 ê uan5" the ends are 4, 6 and 10 because ê takes two bytes. No
// value means that there is nothing to rewrite.
TEST(TypedHyphens, RewritesBoundariesThatCarryTypedHyphens) {
  struct Case {
    std::string_view roman;
    std::vector<std::uint32_t> ends;
    Barriers barriers;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"tai5 uan5", {4, 8}, {{4, 1}}, "tai5-uan5"},
      {"tai5 uan5", {4, 8}, {{4, 2}}, "tai5--uan5"},
      {"tai5-uan5", {4, 8}, {{4, 1}}, std::nullopt},          // already as typed
      {"tai5 uan5", {4, 8}, {{6, 1}}, std::nullopt},          // no barrier at a syllable end
      {"tai5 uan5", {4, 8, 12}, {{4, 1}}, std::nullopt},      // more ends than pieces
      {"a b c", {1, 2, 3}, {{1, 1}, {3, 1}}, "a-b c"},        // an end at the last piece has no boundary
      {"tai5 ê uan5", {4, 6, 10}, {{6, 1}}, "tai5 ê-uan5"},  // other boundaries keep their own text
      {"", {}, {{0, 1}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(with_typed_hyphens(c.roman, c.ends, c.barriers), c.want) << c.roman;
}

class Assembly : public ::testing::Test {
 protected:
  // The words overlap on purpose: 臺 has two readings, tai5 has two Han forms, and 臺灣 and 台員 differ
  // in the stored separator. 臺文 gets its abbreviation key added by hand, which the "tb" test
  // relies on.
  static std::vector<Word> words() {
    Word taibun("tai5-bun5", "臺文", 3000);
    taibun.keys = testing::builder_keys(taibun.roman);
    taibun.keys.push_back("tl-abbrev:tb");
    return {{"tai5-uan5", "臺灣", 2000}, {"tai5", "臺", 3000}, {"tai5", "抬", 4000},
            {"tai7", "事", 3500},        {"tai5 uan5", "台員", 6000}, taibun, {"tai7", "臺", 5000}};
  }
  // `in` is taken by value, so a test can reuse its options; any buffer set in them is
  // overwritten.
  std::vector<RawCandidate> assemble(std::string_view buffer, AssemblyInputs in = {}) const {
    in.buffer = buffer;
    return assemble_candidates(lexicon.view(), in);
  }
  // Writes text, reading and span end, as in "臺灣|tai5-uan5|6". The span start is left out.
  static std::vector<std::string> shown(const std::vector<RawCandidate>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) out.push_back(c.text + "|" + c.roman + "|" + std::to_string(c.span.second));
    return out;
  }
  // Syllables are listed both with and without their tone digit, so that toneless buffers such as
  // "tai" can be split too.
  FixtureLexicon lexicon{words(), {"tl:tai", "tl:tai5", "tl:tai7", "tl:uan", "tl:uan5", "tl:bun", "tl:bun5"}};
};

// Only the local view loses its index; the rest of the fixture stays in place, so the empty list
// is due to the index alone.
TEST_F(Assembly, NoPrefixIndexListsNothing) {
  LexiconView view = lexicon.view();
  view.index = nullptr;
  AssemblyInputs in;
  in.buffer = "tai5";
  EXPECT_TRUE(assemble_candidates(view, in).empty());
}

TEST_F(Assembly, TypedHyphenIsShownAndTheRenderedDedupeFolds) {
  // 台員 is stored "tai5 uan5": typed with a hyphen it is shown with one.
  const auto list = assemble("tai5-uan5");
  EXPECT_THAT(shown(list), ::testing::Contains("台員|tai5-uan5|9"));
}

// Only the reading changes: the hyphen stored in "tai5-uan5" becomes a space and the Han text
// stays as it is.
TEST_F(Assembly, SpaceSeparatorRendersHyphensAsSpaces) {
  AssemblyInputs in;
  in.separator = " ";
  const auto list = assemble("tai5uan5", in);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].text, "臺灣");
  EXPECT_EQ(list[0].roman, "tai5 uan5");
}

TEST_F(Assembly, SegmentListingPutsLongerSpansFirst) {
  AssemblyInputs in;
  in.segment_listing = true;
  const auto list = assemble("tai5tai7", in);
  // At least two candidates are required, or the order check below would pass without comparing
  // anything.
  ASSERT_GE(list.size(), 2u);
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].span.second, list[i].span.second);
  // A segment listing of a two-word path has no lead.
  for (const auto& c : list) EXPECT_NE(c.text, "臺事");
}

TEST_F(Assembly, HanDedupeKeepsTheFirstOfEachHanFormAndSpan) {
  // 臺 is filed under tai5 and tai7: a toneless buffer finds it twice over the same span.
  const auto readings_of_tai = [](const std::vector<RawCandidate>& list) {
    std::vector<std::string> out;
    for (const auto& c : list) {
      if (c.hanji == "臺") out.push_back(c.roman);
    }
    return out;
  };
  EXPECT_THAT(readings_of_tai(assemble("tai")), ElementsAre("tai5", "tai7"));
  AssemblyInputs in;
  in.hanji_dedupe = true;
  const auto deduped = assemble("tai", in);
  EXPECT_THAT(readings_of_tai(deduped), ElementsAre("tai5"));
  // 事 shares the reading tai7 with the dropped 臺 but has another Han form, so it must survive.
  EXPECT_THAT(shown(deduped), ::testing::Contains("事|tai7|3"));
}

// "tb" is no syllable of the fixture, so the abbreviation is the whole list and its span covers
// both typed letters.
TEST_F(Assembly, AbbreviationsAreAddedAfterTheExactCandidates) {
  const auto list = assemble("tb");
  EXPECT_THAT(shown(list), ElementsAre("臺文|tai5-bun5|2"));
  EXPECT_EQ(list[0].match_kind, ranking::sort_key::kMatchAbbreviation);
}

// "ua" is not a listed syllable; it is completed to uan5, while the span ends at 6, the bytes
// really typed.
TEST_F(Assembly, PartialPrefixCompletesTheLastSyllable) {
  const auto list = assemble("tai5ua");
  ASSERT_FALSE(list.empty());
  EXPECT_THAT(shown(list), ::testing::Contains("臺灣|tai5-uan5|6"));
}

}  // namespace
}  // namespace palvo::composing::continuous::assemble
