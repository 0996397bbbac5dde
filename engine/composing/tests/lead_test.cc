/*
 * Runs typed buffers through the steps that produce a lead candidate and checks how it enters a
 * candidate list. A buffer becomes continuous keys, a walk over a small in-memory lexicon picks a
 * path, and add_lead takes that path with the same keys, edits the list in place and reports what
 * it did. Expectations therefore cover both the report and the list's order, size and fields. The
 * boost test stands apart and needs only a count and two times.
 */
#include "engine/composing/lead.h"

#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/composing/lattice.h"
#include "engine/composing/tests/lexicon_fixture.h"

namespace palvo::composing::continuous::lead {
namespace {

using testing::FixtureLexicon;
using testing::Word;

const std::vector<std::string> kSyllables = {"tl:tai", "tl:tai5", "tl:tai7", "tl:uan", "tl:uan5"};

// uan5 has no entry of its own, so only the two-syllable word can give "tai5uan5" a full Han form.
std::vector<Word> words() {
  return {{"tai5-uan5", "臺灣", 2000}, {"tai5", "臺", 3000}, {"tai7", "事", 3500}};
}

// Path and keys travel together because add_lead needs both from the same buffer.
struct Walked {
  shadow::keys::ContinuousKeys keys;
  walk::WalkResult path;
};

Walked walked(const FixtureLexicon& lexicon, std::string_view buffer) {
  Walked w{shadow::keys::build_continuous_keys(buffer, lexicon.syllables(), 0), {}};
  lexicon::continuous::ContinuousFetchCtx ctx;
  ctx.index = &lexicon.index();
  ctx.reader = &lexicon.reader();
  auto path = walk::walk_buffer(w.keys, lexicon.syllables(), ctx);
  // A failed walk leaves the path default-constructed and raises nothing here, so it shows up only
  // in the caller's expectations.
  if (path) w.path = std::move(*path);
  return w;
}

RawCandidate exact(std::string hanji, std::string roman, std::uint32_t end) {
  RawCandidate c;
  // The display text is copied before hanji is moved from; swapping these lines would leave it
  // without the Han form. The reading below follows the same order.
  c.text = hanji;
  c.hanji = std::move(hanji);
  c.roman = roman;
  c.canonical_tl = std::move(roman);
  c.span = {0, end};
  c.record_id = 7;
  c.cost = 2000;
  c.syllable_count = 2;
  return c;
}

TEST(LeadBoost, DecaysOverThirtyDaysAndIgnoresTheFuture) {
  constexpr std::int64_t kNow = 10'000'000'000;
  // Thirty days in milliseconds: 30 × 86,400 × 1,000.
  constexpr std::int64_t kMonth = 2'592'000'000;
  EXPECT_EQ(lead_user_boost(10, 0, kNow), 0.0);             // never used
  EXPECT_EQ(lead_user_boost(10, kNow + 1, kNow), 0.0);      // a clock that ran ahead earns nothing
  EXPECT_EQ(lead_user_boost(-3, kNow, kNow), 0.0);          // a damaged count
  EXPECT_NEAR(lead_user_boost(10, kNow, kNow), 1.0, 1e-6);  // 1 + 0.1 * 10 - 1
  // Uncapped, 1 + 0.1 * 1000 - 1 would give 100; the expected 4 pins the ceiling.
  EXPECT_NEAR(lead_user_boost(1000, kNow, kNow), 4.0, 1e-6);
  // One month of age scales the full boost of 1.0 by e^-1, about 0.368.
  EXPECT_NEAR(lead_user_boost(10, kNow - kMonth, kNow), std::exp(-1.0), 1e-6);
}

TEST(Lead, IdenticalExactCandidateIsMergedIntoTheLead) {
  const FixtureLexicon lexicon(words(), kSyllables);
  const auto w = walked(lexicon, "tai5uan5");
  RawCandidate twin = exact("臺灣", "tai5-uan5", 8);
  twin.user_score = 0.5;
  twin.context_rank = 0;
  // The twin starts second, so finding it first shows that the merge also moves it to the front.
  std::vector<RawCandidate> list = {exact("臺", "tai5", 4), twin};
  const auto report = add_lead(w.path, w.keys, lexicon.syllables(), {"tai5uan5", 0, nullptr, 0, false, false}, list);
  EXPECT_TRUE(report.added);
  EXPECT_TRUE(report.one_word);
  // A size of three would mean the lead was inserted beside its twin.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].hanji, "臺灣");
  EXPECT_EQ(list[0].record_id, 7u);
  EXPECT_EQ(list[0].user_score, 0.5);
  EXPECT_EQ(list[0].context_rank, 0);
  EXPECT_EQ(list[1].hanji, "臺");
}

TEST(Lead, SameReadingCandidateTakesTheLeadsPlace) {
  const FixtureLexicon lexicon(words(), kSyllables);
  const auto w = walked(lexicon, "tai5uan5");
  RawCandidate spaced = exact("臺灣", "tai5 uan5", 8);  // equal once separators are skipped
  spaced.record_id = 9;
  std::vector<RawCandidate> list = {spaced};
  add_lead(w.path, w.keys, lexicon.syllables(), {"tai5uan5", 0, nullptr, 0, false, false}, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].record_id, 9u);
  // The candidate's own spelling and record survive, not the hyphenated reading of the walked
  // word.
  EXPECT_EQ(list[0].roman, "tai5 uan5");
}

TEST(Lead, WordsAreJoinedBySpacesAndSegmentListingsDropMultiWordPaths) {
  const FixtureLexicon lexicon(words(), kSyllables);
  const auto w = walked(lexicon, "Tai5-tai7");
  ASSERT_EQ(w.path.choices.size(), 2u);
  std::vector<RawCandidate> list;
  const auto report = add_lead(w.path, w.keys, lexicon.syllables(), {"Tai5-tai7", 0, nullptr, 0, false, false}, list);
  EXPECT_TRUE(report.multi_word);
  EXPECT_TRUE(report.swap_candidate);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].roman, "Tai5 tai7");  // typed case kept per word, single spaces between words
  EXPECT_EQ(list[0].hanji, "臺事");
  // The span counts the typed hyphen: 4 + 1 + 4 = 9.
  EXPECT_EQ(list[0].span, (lexicon::continuous::Span{0, 9}));
  EXPECT_EQ(list[0].syllable_count, 2);

  std::vector<RawCandidate> segment;
  // Only the last flag differs from the call above, so it alone turns the two-word path away and
  // leaves the list untouched.
  EXPECT_FALSE(add_lead(w.path, w.keys, lexicon.syllables(), {"Tai5-tai7", 0, nullptr, 0, false, true}, segment).added);
  EXPECT_TRUE(segment.empty());
}

TEST(Lead, TwoTypedHyphensJoinHanFormsWithKhinsiann) {
  const FixtureLexicon lexicon(words(), kSyllables);
  for (const auto& [buffer, hanji] : {std::pair{"tai5--tai7", "臺--事"}, std::pair{"tai5-tai7", "臺事"}}) {
    const auto w = walked(lexicon, buffer);
    std::vector<RawCandidate> list;
    // The fifth field is on for both buffers, yet a single hyphen still joins the Han forms with
    // nothing between them.
    add_lead(w.path, w.keys, lexicon.syllables(), {buffer, 0, nullptr, 0, true, false}, list);
    ASSERT_EQ(list.size(), 1u) << buffer;
    EXPECT_EQ(list[0].hanji, hanji) << buffer;
  }
}

TEST(Lead, BareSyllablesGiveAToneLessLeadWithoutHanForm) {
  const FixtureLexicon lexicon({{"tai7", "事", 3500}}, kSyllables);
  const auto w = walked(lexicon, "uan5uan5");
  // Syllables without any record still yield a path, which the lead is then built from.
  ASSERT_FALSE(w.path.choices.empty());
  std::vector<RawCandidate> list;
  add_lead(w.path, w.keys, lexicon.syllables(), {"uan5uan5", 0, nullptr, 0, false, false}, list);
  ASSERT_EQ(list.size(), 1u);
  // Typed tone digits are dropped here: "uan5uan5" reads "uan uan".
  EXPECT_EQ(list[0].roman, "uan uan");
  EXPECT_FALSE(list[0].hanji);

  // One bare syllable in TL is no lead.
  const auto one = walked(lexicon, "uan5");
  std::vector<RawCandidate> none;
  EXPECT_FALSE(add_lead(one.path, one.keys, lexicon.syllables(), {"uan5", 0, nullptr, 0, false, false}, none).added);
}

TEST(Lead, AnUnknownSyllableStaysRomanisedAloneAmongHanWords) {
  // uan has no record: only that syllable is romanised, with the tone the user typed; the rest keeps its Han form.
  const FixtureLexicon lexicon({{"tai5", "臺", 3000}, {"tai7", "事", 3500}}, kSyllables);
  // Letters that are no syllable at all (a name, a mistyped syllable) stay as typed in the same way.
  for (const auto& [buffer, hanji] : {std::pair{"tai5uan5tai7", "臺uân事"}, std::pair{"tai5uan", "臺uan"},
                                      std::pair{"tai5bmwtai7", "臺bmw事"}, std::pair{"xtai5", "x臺"}}) {
    const auto w = walked(lexicon, buffer);
    std::vector<RawCandidate> list;
    add_lead(w.path, w.keys, lexicon.syllables(), {buffer, 0, nullptr, 0, false, false}, list);
    ASSERT_EQ(list.size(), 1u) << buffer;
    EXPECT_EQ(list[0].hanji, hanji) << buffer;
    // The shown text equals the mixed form, with no spaces around the romanised part.
    EXPECT_EQ(list[0].text, hanji) << buffer;
  }
}

}  // namespace
}  // namespace palvo::composing::continuous::lead
