// Dedupe, recasing, the partial-prefix fetch and the abbreviation step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/composing/abbreviation.h"
#include "engine/composing/dedupe.h"
#include "engine/composing/partial_prefix.h"
#include "engine/composing/recase.h"
#include "engine/composing/tests/lexicon_fixture.h"

namespace palvo::composing::continuous {
namespace {

using lexicon::continuous::RawCandidate;

// Builds a candidate with just the fields these tests compare. The shown text is the Han form or,
// without one, the reading; both are read back from `c` because the parameters have been moved
// from.
RawCandidate cand(std::string roman, std::string canonical, std::optional<std::string> hanji, std::uint32_t start,
                  std::uint32_t end) {
  RawCandidate c;
  c.roman = std::move(roman);
  c.canonical_tl = std::move(canonical);
  c.hanji = std::move(hanji);
  c.text = c.hanji.value_or(c.roman);
  c.span = {start, end};
  return c;
}

// The result is 2 when all letters are capitals, 1 when only the first one is, and 0 otherwise.
// Digits and hyphens don't count, so "5Tai" gives 1 and "55" gives 0. A lone "T" fits both and
// gives 2.
TEST(Recase, LetterCaseOfATypedSegment) {
  struct Case {
    std::string_view text;
    std::uint8_t expected;
  };
  const Case cases[] = {
      {"Tai", 1}, {"TAI", 2}, {"T", 2}, {"tAI", 0}, {"55", 0}, {"", 0}, {"TAI-OAN", 2}, {"Tâi-Uân", 1}, {"5Tai", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(recase::raw_segment_letter_case(c.text), c.expected) << c.text;
}

// The spelling changes under the capitals: the u of "Uân" becomes the O of "Oân", so case has to
// be carried over by syllable and not by letter position. In "tsiânn" the final nn also shrinks to
// one sign.
TEST(Recase, PojDisplayKeepsTheTypedCasePieceByPiece) {
  EXPECT_EQ(recase::recase_tl_as_poj_display("Tâi-uân"), "Tâi-oân");
  EXPECT_EQ(recase::recase_tl_as_poj_display("tâi-Uân"), "tâi-Oân");
  EXPECT_EQ(recase::recase_tl_as_poj_display("tsiânn"), "chiâⁿ");
}

// A present candidate is found by its shown reading or by its canonical one, but the Han form and
// the span must be equal as well. An empty set holds nothing.
TEST(Dedupe, PresentKeysMatchEitherReading) {
  const dedupe::PresentKeys present({cand("Tâi-oân", "tai5-uan5", "臺灣", 0, 8)});
  EXPECT_TRUE(present.holds(cand("tai5-uan5", "tai5-uan5", "臺灣", 0, 8)));  // canonical reading of the present one
  EXPECT_TRUE(present.holds(cand("Tâi-oân", "tai5-uan5", "臺灣", 0, 8)));
  EXPECT_FALSE(present.holds(cand("tai5-uan5", "tai5-uan5", "臺灣", 0, 5)));  // other span
  EXPECT_FALSE(present.holds(cand("tai5-uan5", "tai5-uan5", "台灣", 0, 8)));  // other Han form
  EXPECT_FALSE(dedupe::PresentKeys({}).holds(cand("tai5-uan5", "tai5-uan5", "臺灣", 0, 8)));
}

// Keys added one candidate at a time hold what keys made of the longer list hold, whatever was added before.
TEST(Dedupe, PresentKeysAddedLikeMadeWhole) {
  // The list mixes candidates with and without a Han form, and readings that differ from their
  // canonical form with one that equals it.
  const std::vector<RawCandidate> all = {cand("Tâi-oân", "tai5-uan5", "臺灣", 0, 8), cand("a", "a", std::nullopt, 0, 1),
                                         cand("tsi̍t", "tsit8", "一", 0, 5), cand("a-bo", "a1-bo2", "阿婆", 0, 4)};
  // Besides the candidates themselves, the probes include near misses: another span end, a capital
  // letter, and a canonical reading given as the shown one.
  std::vector<RawCandidate> probes = all;
  probes.push_back(cand("tai5-uan5", "tai5-uan5", "臺灣", 0, 7));
  probes.push_back(cand("A", "a", std::nullopt, 0, 1));
  probes.push_back(cand("tsit8", "tsit8", "一", 0, 5));
  // `first` runs up to and including the full size, so both extremes are covered: everything added
  // to an empty set, and nothing added to a complete one.
  for (std::size_t first = 0; first <= all.size(); ++first) {
    dedupe::PresentKeys added({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(first)});
    for (std::size_t i = first; i < all.size(); ++i) added.add(all[i]);
    const dedupe::PresentKeys whole(all);
    for (const RawCandidate& probe : probes) EXPECT_EQ(added.holds(probe), whole.holds(probe)) << first << probe.roman;
  }
}

TEST(Dedupe, RetainFirstByKey) {
  std::vector<RawCandidate> list = {
      cand("a", "a", std::nullopt, 0, 1), cand("a", "a", std::nullopt, 0, 1), cand("a", "a", "阿", 0, 1),
      cand("b", "b", "阿", 0, 1),         cand("a", "a", "阿", 0, 1),
  };
  // Each kind of key works on its own copy, because the function removes entries from the list it
  // is given.
  auto rendered = list;
  dedupe::retain_first_by_key(rendered, dedupe::DedupeKey::RenderedContinuous);
  EXPECT_EQ(rendered.size(), 3u);  // (a, none), (a, 阿), (b, 阿)
  auto same_hanji = list;
  // Here the Han form decides and the reading doesn't: of the three 阿 the first stays, read "a",
  // and the later "b" and "a" go. Entries without a Han form are not duplicates of each other.
  dedupe::retain_first_by_key(same_hanji, dedupe::DedupeKey::SameCommitHanji);
  ASSERT_EQ(same_hanji.size(), 3u);  // both without a Han form stay, one 阿
  EXPECT_EQ(same_hanji[2].roman, "a");
}

TEST(PartialPrefix, KeysTheWholeBufferAndRaisesTheCase) {
  std::string asked;
  const partial_prefix::FetchFunction fetch = [&](std::string_view key, lexicon::continuous::Span, std::uint32_t,
                                                  const lexicon::continuous::ContinuousFetchCtx&) {
    asked = std::string(key);
    return std::vector<RawCandidate>{cand("tai5-uan5", "tai5-uan5", "臺灣", 0, 3)};
  };
  const lexicon::continuous::ContinuousFetchCtx ctx;
  auto found = partial_prefix::fetch_via_lexicon_partial_inner("Tai", 3, 0, ctx, fetch);
  // The key is the lowered text behind the family prefix; the typed capital comes back only in the
  // reading of the result.
  EXPECT_EQ(asked, "tl:tai");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].roman.substr(0, 1), "T");
  // Byte 2 falls between the two bytes of â, so the typed piece is not whole characters. The
  // candidate is still returned, but its case is not raised.
  found = partial_prefix::fetch_via_lexicon_partial_inner("Tâi", 2, 0, ctx, fetch);  // inside â
  EXPECT_EQ(found[0].roman, "tai5-uan5");
  // The fetch would have returned a candidate, so the empty result shows that a buffer of digits
  // alone is turned away.
  EXPECT_TRUE(partial_prefix::fetch_via_lexicon_partial_inner("55", 2, 0, ctx, fetch).empty());
}


// Every candidate of the buffer's abbreviation pool, in order, found afresh; a lookup memo lent twice (the
// second time it answers from what it kept: records and the custom entries' search keys) must find the same.
std::vector<RawCandidate> all_abbreviations(std::string_view buffer, std::uint8_t mode,
                                            const lexicon::continuous::ContinuousFetchCtx& ctx) {
  // Takes the whole pool at once. A buffer that gets no pool counts as having no candidates.
  const auto all = [&](LookupMemo* lent) {
    auto pool = abbreviation::abbreviation_pool(buffer, mode, ctx, lent);
    return pool ? pool->take(pool->size()) : std::vector<RawCandidate>{};
  };
  std::vector<RawCandidate> fresh = all(nullptr);
  // The memo is new for each buffer: the first run below fills it and the second can answer from
  // it, and both must equal the run without one, order included.
  LookupMemo memo;
  EXPECT_EQ(all(&memo), fresh) << buffer;
  EXPECT_EQ(all(&memo), fresh) << buffer;
  return fresh;
}

class Abbreviation : public ::testing::Test {
 protected:
  // The keys are set by hand, so the tests know exactly which initials exist. The initial of
  // "thau5" is th, two letters, which makes 頭目 "thb" and keeps it apart from "tb".
  static std::vector<testing::Word> words() {
    testing::Word taibun("tai5-bun5", "臺文", 3000);
    taibun.keys = {"tl:tai5bun5", "tl:taibun", "tl-abbrev:tb"};
    testing::Word thaubak("thau5-bak8", "頭目", 2000);
    thaubak.keys = {"tl:thau5bak8", "tl:thaubak", "tl-abbrev:thb"};
    return {taibun, thaubak};
  }
  // The context borrows the fixture's index and reader, so it must not outlive the fixture. Custom
  // entries are left for the test to set.
  lexicon::continuous::ContinuousFetchCtx context(std::uint8_t mode = 0) const {
    lexicon::continuous::ContinuousFetchCtx ctx;
    ctx.index = &lexicon.index();
    ctx.reader = &lexicon.reader();
    ctx.input_mode = mode;
    return ctx;
  }
  testing::FixtureLexicon lexicon{words(), {}};
};

TEST_F(Abbreviation, LooksUpInitialsOfEligibleBuffers) {
  auto found = all_abbreviations("tb", 0, context());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].hanji, "臺文");
  EXPECT_EQ(found[0].match_kind, 2);
  EXPECT_EQ(found[0].span, (lexicon::continuous::Span{0, 2}));

  // Buffers that are turned away: a single letter, one with a tone digit, one with a hyphen, and
  // the same "tb" that was found above but in mode 3.
  EXPECT_TRUE(all_abbreviations("t", 0, context()).empty());
  EXPECT_TRUE(all_abbreviations("t5b", 0, context()).empty());
  EXPECT_TRUE(all_abbreviations("t-b", 0, context()).empty());
  EXPECT_TRUE(all_abbreviations("tb", 3, context(3)).empty());
}

// All capitals raise the whole reading, while a capital at the start raises only its first letter,
// even where the first initial is the two letters "Th".
TEST_F(Abbreviation, TypedCapitalsRaiseTheReadings) {
  auto all = all_abbreviations("TB", 0, context());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].roman, "TAI5-BUN5");
  auto first = all_abbreviations("Thb", 0, context());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].roman, "Thau5-bak8");
}

TEST_F(Abbreviation, CustomEntriesOfTheSameFamilyJoin) {
  // No lexicon word has the initials "tu", so a hit must come from these entries. The second one's
  // initials are "thb", which shows that entries are filtered and not simply added.
  const std::vector<lexicon::CustomEntry> custom = {{"臺灣", "Tâi-uân"}, {"頭", "thâu-bak"}};
  auto ctx = context();
  ctx.custom = custom;
  auto found = all_abbreviations("tu", 0, ctx);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].is_custom);
  EXPECT_EQ(found[0].hanji, "臺灣");
  // In POJ the same entry is keyed "to" ("Tâi-oân"): the TL initials find nothing.
  EXPECT_TRUE(all_abbreviations("tu", 1, ctx).empty());
}

}  // namespace
}  // namespace palvo::composing::continuous
