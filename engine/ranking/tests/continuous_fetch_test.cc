#include "engine/ranking/continuous_fetch.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ranking/tests/dictionary_fixture.h"

namespace palvo::lexicon::continuous {
namespace {

using ranking::testing::DictionaryFixture;
using ranking::testing::FixtureWord;
using ranking::testing::word;

constexpr std::int64_t kNow = 1'700'000'000'000;

std::vector<std::string> texts(const std::vector<RawCandidate>& list) {
  std::vector<std::string> out;
  for (const auto& c : list) out.push_back(c.text);
  return out;
}

class Fetch : public ::testing::Test {
 protected:
  Fetch()
      : dictionary_({
            word("tsiann5", "成", 3000),             // 1
            word("tsiann2", "正", 2000),             // 2
            word("tsiann1", "晶", 6000),             // 3
            word("tsiann5-bo5", "成無", 4000),       // 4
            word("tsiann5-ho2-tsiah8", "誠好食", 100),  // 5
            word("tsia1", "遮", 1000),               // 6
            word("tsionn7", "上", 2500),             // 7
            word("tsiann5", "誠", 3500, 0x1001),      // 8: variant form
            word("tsiann5", "呈", 3600, 0x0201),      // 9: khiin source
            word("tsiann7", "𤆬", 4500, 0x0080),     // 10: stti only
        }) {
    ctx_.index = &dictionary_.index();
    ctx_.reader = &dictionary_.reader();
    ctx_.now_ms = kNow;
    ctx_.filter_mask = 0xFFFFFFFF;
  }

  std::vector<RawCandidate> exact(std::string_view key, const TonePin& pin = {}, std::uint32_t mask = 0xFFFFFFFF) {
    std::vector<RawCandidate> out;
    exact::fetch_candidates_for_keys_with_barriers(ctx_, mask, pin, key, {}, {0, 6}, out);
    return out;
  }

  DictionaryFixture dictionary_;
  ContinuousFetchCtx ctx_;
};

TEST_F(Fetch, ExactStepFiltersAndMatches) {
  // Index order under one key follows the little-endian id bytes; ids 8 and 9 are variant and khiin.
  EXPECT_EQ(texts(exact("tl:tsiann")), (std::vector<std::string>{"成", "正", "晶", "誠", "呈", "𤆬"}));
  EXPECT_EQ(texts(exact("tl:tsiann", {}, 0x0FFF & ~0x0200u)), (std::vector<std::string>{"成", "正", "晶", "𤆬"}));
  EXPECT_EQ(texts(exact("tl:tsiann", {}, 0x0080)), (std::vector<std::string>{"𤆬"}));
  EXPECT_EQ(texts(exact("tl:tsiann5")), (std::vector<std::string>{"成", "誠", "呈"}));
  const TonePin typed5{TonePin::Roman{"tsiann5", {}, {}, 0}};
  EXPECT_EQ(texts(exact("tl:tsiann", typed5)), (std::vector<std::string>{"成", "誠", "呈"}));
  EXPECT_EQ(texts(exact("tl:tsioonn")), std::vector<std::string>{});  // the alias spelling is not an index key
  EXPECT_EQ(texts(exact("tl:tsionn")), std::vector<std::string>{"上"});
  EXPECT_EQ(texts(exact("poj:chiann")).size(), 6u);

  const auto first = exact("tl:tsiann5").front();
  EXPECT_EQ(first.span, (Span{0, 6}));
  EXPECT_EQ(first.match_kind, 0);
  // No sub-collection chosen beyond the always-chosen first one: kautian stays for subcollections 0x0001.
  EXPECT_EQ(first.sources, 0x0001);
}

TEST_F(Fetch, ExactStepRefusesARecordFiledUnderAForeignKey) {
  FixtureWord stray = word("bo5", "無");
  stray.keys = {"tl:tsiann", "tl:tsiann2"};
  DictionaryFixture odd({stray});
  ctx_.index = &odd.index();
  ctx_.reader = &odd.reader();
  EXPECT_TRUE(exact("tl:tsiann").empty());
  EXPECT_EQ(texts(exact("tl:tsiann2")), std::vector<std::string>{"無"});  // a toned key is left to the pin
}

TEST_F(Fetch, KautianOutsideTheChosenSubcollectionsLosesItsBitOnlyUnderAChoice) {
  FixtureWord plain = word("a1", "阿");
  plain.subcollections = 0;
  DictionaryFixture odd({plain});
  ctx_.index = &odd.index();
  ctx_.reader = &odd.reader();
  // No filter keeps every source bit, as the dictionary search does.
  auto found = exact("tl:a");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].sources, 0x0001);
  // Kautian on with a sub-collection choice (bits 13 and 14) and another source on: the record is admitted
  // through nothing, and its kautian bit would not count.
  EXPECT_TRUE(exact("tl:a", {}, 0x6000 | 0x0001 | 0x0002).empty());
}

TEST_F(Fetch, CollectorsOfTheExactStep) {
  std::vector<std::string> words;
  exact::homophone_words_for_key(ctx_, 0xFFFFFFFF, {}, "tl:tsiann5", {}, {0, 7}, words);
  EXPECT_EQ(words, (std::vector<std::string>{"成", "誠", "呈"}));

  std::vector<RawCandidate> list;
  std::uint16_t least = 65535;
  exact::best_candidate_for_key_with_barriers(ctx_, 0xFFFFFFFF, {}, "tl:tsiann", {}, {0, 6}, list, least);
  EXPECT_EQ(list.size(), 6u);
  EXPECT_EQ(least, 2000);

  const auto one = exact::exact_candidate_for_record(ctx_, 0xFFFFFFFF, {}, "tl:tsiann", 2, {0, 6});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->text, "正");
  EXPECT_FALSE(exact::exact_candidate_for_record(ctx_, 0xFFFFFFFF, {}, "tl:tsiann", 99, {0, 6}));
  EXPECT_FALSE(exact::exact_candidate_for_record(ctx_, 0xFFFFFFFF, {}, "tl:tsiann", 0, {0, 6}));
}

TEST_F(Fetch, PartialPrefixReachAndOrder) {
  // "tsiannho" reaches into the second syllable of 誠好食 but not its third: skipped. 成無 ends with "bo".
  const auto at_second = partial_prefix::fetch_partial_prefix_candidates_unbounded("tl:tsiannho", {0, 8}, 8, ctx_);
  EXPECT_TRUE(at_second.empty());
  const auto into_third = partial_prefix::fetch_partial_prefix_candidates_unbounded("tl:tsiannhots", {0, 10}, 10, ctx_);
  EXPECT_EQ(texts(into_third), std::vector<std::string>{"誠好食"});
  EXPECT_EQ(into_third[0].match_kind, 1);

  // Single-syllable readings and 成無 (typed into its last syllable); ordered by cost within the tier.
  const auto list = partial_prefix::fetch_partial_prefix_candidates_unbounded("tl:tsiannb", {0, 7}, 7, ctx_);
  EXPECT_EQ(texts(list), std::vector<std::string>{"成無"});
  const auto short_key = partial_prefix::fetch_partial_prefix_candidates_unbounded("tl:tsia", {0, 4}, 4, ctx_);
  EXPECT_EQ(texts(short_key), (std::vector<std::string>{"遮", "正", "成", "誠", "呈", "𤆬", "晶"}));
}

TEST_F(Fetch, SymbolAndPojKeys) {
  const std::vector<std::string> all = {"成", "正", "晶", "誠", "呈", "𤆬"};
  EXPECT_EQ(texts(exact("tps:ㄐㄧㆩ")), all);
  EXPECT_EQ(texts(exact("tps:ㄐㄧㆩˊ")), (std::vector<std::string>{"成", "誠", "呈"}));
  const TonePin rising{TonePin::Tps{"tps:ㄐㄧㆩ", {TpsClose::marked(9, '5')}}};
  EXPECT_EQ(texts(exact("tps:ㄐㄧㆩ", rising)), (std::vector<std::string>{"成", "誠", "呈"}));
  const TonePin closed{TonePin::Tps{"tps:ㄐㄧㆩ", {TpsClose::unmarked(9)}}};
  EXPECT_EQ(texts(exact("tps:ㄐㄧㆩ", closed)), std::vector<std::string>{"晶"});

  const std::vector<std::string> by_cost = {"遮", "正", "成", "誠", "呈", "𤆬", "晶"};
  // In symbols 上 (tsionn7) also begins with ㄐㄧ.
  EXPECT_EQ(texts(partial_prefix::fetch_partial_prefix_candidates_unbounded("tps:ㄐㄧ", {0, 6}, 6, ctx_)),
            (std::vector<std::string>{"遮", "正", "上", "成", "誠", "呈", "𤆬", "晶"}));
  EXPECT_EQ(texts(partial_prefix::fetch_partial_prefix_candidates_unbounded("poj:chia", {0, 4}, 4, ctx_)), by_cost);
  EXPECT_EQ(texts(partial_prefix::fetch_partial_prefix_candidates_unbounded("poj:chiannb", {0, 7}, 7, ctx_)),
            std::vector<std::string>{"成無"});
}

TEST_F(Fetch, PartialPrefixTonedKeyAndAlias) {
  EXPECT_EQ(texts(partial_prefix::fetch_partial_prefix_candidates_unbounded("tl:tsiann2", {0, 7}, 7, ctx_)),
            std::vector<std::string>{"正"});  // via the numeric key; the pin is off
  // The typed "oonn" finds the reading spelled "onn" through the toneless face alias.
  FixtureWord nasal = word("tsionn7", "上");
  nasal.keys = {"tl:tsioonn"};
  DictionaryFixture aliased({nasal});
  ctx_.index = &aliased.index();
  ctx_.reader = &aliased.reader();
  EXPECT_EQ(texts(partial_prefix::fetch_partial_prefix_candidates_unbounded("tl:tsioo", {0, 6}, 6, ctx_)),
            std::vector<std::string>{});
  EXPECT_EQ(texts(partial_prefix::fetch_partial_prefix_candidates_unbounded("tl:tsioonn", {0, 8}, 8, ctx_)),
            std::vector<std::string>{"上"});
}

TEST_F(Fetch, PartialPrefixMergesUserEntries) {
  const std::vector<CustomEntry> custom = {{"正範", "tsiann3-huan7"}, {std::nullopt, "tsiann5"}};
  const std::vector<LearnedEntry> learned = {{"成", "tsiann5"}, {"食", "tsiah8"}};
  ctx_.custom = custom;
  ctx_.learned = learned;
  ranking::score::FrequencyMap frequencies;
  frequencies.by_display["晶"]["tsiann1"] = {10, kNow, 0, 0};
  ctx_.frequencies = &frequencies;
  const auto list = partial_prefix::fetch_partial_prefix_candidates_unbounded("tl:tsiann", {0, 7}, 7, ctx_);
  // 晶 was used (tier 0); the custom entry without Han text (tier 1); then the rest by cost. The learned 成
  // duplicates the dictionary 成 (same reading, Han form and span) and goes; 正範 has a second syllable the key
  // does not reach; the learned 食 is not held back by any key, only by a pin.
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"晶", "tsiânn", "正", "成", "誠", "呈", "𤆬", "食"}));
  EXPECT_EQ(list[0].text, "晶");
  EXPECT_TRUE(list[1].is_custom);
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const RawCandidate& c) { return c.text == "成"; }), 1);
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const RawCandidate& c) { return c.text == "正範"; }), 0);
}

TEST_F(Fetch, CapsAndEmptyKey) {
  std::vector<FixtureWord> many;
  for (int i = 0; i < 700; ++i) {
    const std::string body = "ka" + std::string(1 + i % 5, 'u');
    many.push_back(word(body + "1", "字" + std::to_string(i)));
    many.back().keys = {"tl:" + body};
  }
  DictionaryFixture big(many);
  ctx_.index = &big.index();
  ctx_.reader = &big.reader();
  const std::vector<LearnedEntry> learned = {{"加", "ka1"}};
  ctx_.learned = learned;
  EXPECT_EQ(partial_prefix::fetch_partial_prefix_candidates("tl:ka", {0, 5}, 5, ctx_).size(),
            partial_prefix::kPartialPrefixCap);
  // The look-up stops at 500 ids; the learned phrase joins after that cut.
  EXPECT_EQ(partial_prefix::fetch_partial_prefix_candidates_unbounded("tl:ka", {0, 5}, 5, ctx_).size(), 501u);
  EXPECT_TRUE(partial_prefix::fetch_partial_prefix_candidates_unbounded("", {0, 0}, 0, ctx_).empty());
}

TEST_F(Fetch, WithoutAnInstalledDictionaryOnlyUserEntriesCome) {
  ctx_.index = nullptr;
  ctx_.reader = nullptr;
  const std::vector<LearnedEntry> learned = {{"成", "tsiann5"}};
  ctx_.learned = learned;
  EXPECT_TRUE(exact("tl:tsiann").empty());
  EXPECT_EQ(texts(partial_prefix::fetch_partial_prefix_candidates("tl:tsiann", {0, 6}, 6, ctx_)),
            std::vector<std::string>{"成"});
}

}  // namespace
}  // namespace palvo::lexicon::continuous
