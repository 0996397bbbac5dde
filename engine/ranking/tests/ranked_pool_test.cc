#include "engine/ranking/ranked_pool.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace palvo::lexicon::continuous::candidate {
namespace {

using dictionary_reader::DictionaryRecord;
using ranking::context::ContextRanks;
using ranking::score::FrequencyMap;

constexpr std::int64_t kPoolNow = 1'700'000'000'000;

AdmittedRecord admitted(std::uint32_t id, std::string roman, std::optional<std::string> hanji, std::uint16_t sources,
                        std::uint16_t cost, std::uint32_t frequency = 100) {
  DictionaryRecord r;
  r.id = id;
  r.roman = std::move(roman);
  r.hanji = std::move(hanji);
  r.frequency = frequency;
  r.syllable_count = tl_syllable_count(r.roman);
  r.cost = cost;
  r.sources = sources;
  return AdmittedRecord{std::move(r), sources};
}

// Records with repeated readings and Han forms from several sources, equal costs that only the position orders,
// a neutral-tone join that renders like a plain form, and user entries that repeat records.
std::vector<AdmittedRecord> records() {
  return {
      admitted(1, "tsiann5", "成", 0x0040, 3000),
      admitted(2, "tsiann5", "成", 0x0001, 3000),  // same word, better source: this one stays
      admitted(3, "tsiann5", "城", 0x0002, 2000),
      admitted(4, "tsiann5-ho2", "誠好", 0x0080, 5000),
      admitted(5, "tsiann5", "情", 0x0001, 3000),
      admitted(6, "tsiann1", std::nullopt, 0x0001, 2500),
      admitted(7, "tsiann5--ho2", "成--好", 0x0001, 5000),
      admitted(8, "tsiann5-ho2", "成-好", 0x0002, 5000),  // renders as 成好 like the one above
      admitted(9, "tsiann5", "成", 0x0002, 3000),
      admitted(10, "tsia1", "遮", 0x0001, 1000, 900),
      admitted(11, "tsia1", "遮", 0x0001, 1000, 900),
      admitted(12, "tsiah8", "食", 0x0100, 1500),
      admitted(13, "tsiânn", "城", 0x0002, 2000),  // the custom "tsiann5" 城 reads the same: only by canonical reading
  };
}

std::vector<RawCandidate> reference(const std::vector<AdmittedRecord>& from, const ContinuousFetchCtx& ctx, Span span,
                                    std::uint8_t kind, std::uint32_t target_end, std::optional<std::string_view> key,
                                    std::size_t limit) {
  std::vector<RawCandidate> list;
  for (const AdmittedRecord& a : from) {
    list.push_back(record_to_candidate(a.record, a.sources, span.first, span.second, *ctx.frequencies, ctx.now_ms,
                                       *ctx.context_ranks, kind));
  }
  return merge_custom_dedupe_sort(std::move(list), ctx, target_end, key, kind, limit);
}

TEST(RankedPool, TakesWhatTheSortedListHolds) {
  const std::vector<AdmittedRecord> all = records();
  FrequencyMap frequencies;
  frequencies.by_display["情"]["tsiann5"] = {2, kPoolNow, 0, 0};
  frequencies.by_display["遮"][""] = {1, kPoolNow, 0, 0};
  ContextRanks ranks;
  ranks.insert("城", "", 0);
  const std::vector<CustomEntry> custom = {{"城", "tsiann5"}, {"誠好", "chiaⁿ5-ho2"}, {std::nullopt, "tsiann1"}};
  const std::vector<LearnedEntry> learned = {{"成", "tsiann5"}, {"正好", "tsiann3-ho2"}};

  for (const bool khinsiann : {false, true}) {
    for (const bool with_user : {false, true}) {
      for (const std::uint32_t target_end : {7u, 9u}) {
        ContinuousFetchCtx ctx;
        ctx.now_ms = kPoolNow;
        ctx.khinsiann = khinsiann;
        if (with_user) {
          ctx.frequencies = &frequencies;
          ctx.context_ranks = &ranks;
          ctx.custom = custom;
          ctx.learned = learned;
        }
        const std::string_view key = "tl:tsiann";
        const Span span{0, 7};
        const auto expected = reference(all, ctx, span, ranking::sort_key::kMatchPartial, target_end, key, SIZE_MAX);
        // A borrowed list comes de-duplicated, as the lookup memo keeps it.
        std::vector<AdmittedRecord> unique = records();
        dedupe_records(unique, khinsiann);
        const auto entries = [&] { return user_entries_for_key(ctx, target_end, key, ranking::sort_key::kMatchPartial); };
        // Every cut, from borrowed and from owned records.
        for (std::size_t limit = 0; limit <= expected.size() + 1; ++limit) {
          const auto where = ::testing::Message() << "khinsiann " << khinsiann << " user " << with_user << " end "
                                                  << target_end << " limit " << limit;
          RankedPool borrowed(std::span<const AdmittedRecord>(unique), entries(), span,
                              ranking::sort_key::kMatchPartial, target_end, ctx);
          EXPECT_EQ(borrowed.take(limit),
                    reference(all, ctx, span, ranking::sort_key::kMatchPartial, target_end, key, limit))
              << where;
          RankedPool owned(records(), entries(), span, ranking::sort_key::kMatchPartial, target_end, ctx);
          std::vector<RawCandidate> one_by_one;
          while (one_by_one.size() < limit) {
            auto next = owned.next();
            if (!next) break;
            one_by_one.push_back(std::move(*next));
          }
          const std::vector<RawCandidate> head(expected.begin(),
                                               expected.begin() + static_cast<std::ptrdiff_t>(
                                                                      std::min(limit, expected.size())));
          EXPECT_EQ(one_by_one, head) << where;
          EXPECT_EQ(owned.size(), expected.size() - one_by_one.size()) << where;
        }
        // The pool removed something on every pass, and the user's entries rank among the records.
        EXPECT_LT(expected.size(), all.size() + (with_user ? custom.size() + learned.size() : 0));
      }
    }
  }
}

TEST(RankedPool, FinishesRunInOrderOnWhatIsTaken) {
  const ContinuousFetchCtx ctx;
  RankedPool pool(records(), {}, {0, 5}, ranking::sort_key::kMatchAbbreviation, 5, ctx);
  int made = 0;
  pool.then([&](RawCandidate& c) {
    ++made;
    c.roman += "+a";
  });
  pool.then([](RawCandidate& c) { c.roman += "+b"; });
  const auto first = pool.take(2);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(first[0].text, "遮");
  EXPECT_EQ(first[0].roman, "tsia1+a+b");
  EXPECT_EQ(first[0].canonical_tl, "tsia1");
  EXPECT_EQ(first[0].match_kind, ranking::sort_key::kMatchAbbreviation);
  EXPECT_EQ(first[0].span, (Span{0, 5}));
}

// Random pools of short-key size against the sorted list: records whose Han forms and readings often repeat
// (some with neutral-tone joins, whose display key drops them), the user's frequencies and context ranks under
// some of those display keys (by reading and by any reading) and entries sharing readings with records. The pool
// looks up only the display keys and readings its sieves let through: what it answers must not change.
// Random records with repeated readings and Han forms, and random user data over their words.
class RandomPools {
 public:
  // `ties`: few costs and round frequencies, so that records often agree on cost and weighted frequency and are
  // told apart by their frequency, source or position alone.
  explicit RandomPools(std::uint32_t seed, bool ties = false) : random_(seed), ties_(ties) {}

  std::size_t pick(std::size_t below) { return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_); }

  std::vector<AdmittedRecord> records() {
    static const std::vector<std::string> syllables = {"tsiann5", "tsia1", "tsiah8", "tsing7",
                                                       "tsin1",   "tsit4", "tsu2"};
    static const std::vector<std::string> han = {"成", "城", "遮", "食", "情", "正", "真", "一", "子"};
    std::vector<AdmittedRecord> all;
    words_.clear();
    const std::size_t size = 50 + pick(400);
    for (std::uint32_t id = 1; id <= size; ++id) {
      const std::size_t length = 1 + pick(2);
      std::string roman;
      std::string hanji;
      std::string key;
      for (std::size_t s = 0; s < length; ++s) {
        const bool join = s > 0 && pick(6) == 0;
        roman += (s == 0 ? "" : join ? "--" : "-") + syllables[pick(syllables.size())];
        const std::string& h = han[pick(han.size())];
        hanji += (join ? "--" : "") + h;
        key += h;
      }
      const bool has_hanji = pick(6) != 0;
      const std::size_t cost = 1000 + (ties_ ? pick(2) : pick(50));
      const std::size_t frequency = ties_ ? 10 * pick(30) : pick(1000);
      all.push_back(admitted(id, roman, has_hanji ? std::optional(hanji) : std::nullopt,
                             static_cast<std::uint16_t>(1u << pick(3)), static_cast<std::uint16_t>(cost),
                             static_cast<std::uint32_t>(frequency)));
      words_.emplace_back(has_hanji ? key : roman, roman);
    }
    return all;
  }

  // Stored rows, context ranks and entries over the last records' words; `stored` off leaves them all empty.
  struct UserData {
    FrequencyMap frequencies;
    ContextRanks ranks;
    std::vector<CustomEntry> custom;
    std::vector<LearnedEntry> learned;
  };
  void fill(UserData& data, const std::vector<AdmittedRecord>& all) {
    for (std::size_t k = pick(12); k > 0; --k) {
      const auto& [key, reading] = words_[pick(words_.size())];
      data.frequencies.by_display[key][pick(3) == 0 ? "" : reading] = {
          static_cast<std::int32_t>(1 + pick(20)), kPoolNow - static_cast<std::int64_t>(pick(1'000'000'000)),
          static_cast<std::int32_t>(pick(3)), kPoolNow - 5000};
    }
    for (std::size_t k = pick(6); k > 0; --k) {
      const auto& [key, reading] = words_[pick(words_.size())];
      data.ranks.insert(key, pick(2) == 0 ? "" : reading, static_cast<std::uint8_t>(pick(2)));
    }
    for (std::size_t k = pick(5); k > 0; --k) {
      const AdmittedRecord& a = all[pick(all.size())];
      data.custom.push_back({pick(2) == 0 ? a.record.hanji : std::optional<std::string>("自"), a.record.roman});
    }
    if (pick(2) == 0) data.learned.push_back({"成", all[pick(all.size())].record.roman});
  }

 private:
  std::mt19937 random_;
  bool ties_ = false;
  std::vector<std::pair<std::string, std::string>> words_;  // display key, reading
};

ContinuousFetchCtx context_of(const RandomPools::UserData& data, bool khinsiann) {
  ContinuousFetchCtx ctx;
  ctx.now_ms = kPoolNow;
  ctx.khinsiann = khinsiann;
  ctx.frequencies = &data.frequencies;
  ctx.context_ranks = &data.ranks;
  ctx.custom = data.custom;
  ctx.learned = data.learned;
  return ctx;
}

std::string_view key_of_kind(std::uint8_t kind) {
  return kind == ranking::sort_key::kMatchPartial ? "tl:tsi" : "tl-abbrev:ts";
}

TEST(RankedPool, RandomPoolsWithStoredRowsTakeWhatTheSortedListHolds) {
  RandomPools random(20261217);
  std::size_t boosted = 0;
  for (int round = 0; round < 60; ++round) {
    const std::vector<AdmittedRecord> all = random.records();
    RandomPools::UserData data;
    random.fill(data, all);
    const ContinuousFetchCtx ctx = context_of(data, random.pick(3) == 0);
    const std::uint8_t kind =
        random.pick(2) == 0 ? ranking::sort_key::kMatchPartial : ranking::sort_key::kMatchAbbreviation;
    const std::string_view key = key_of_kind(kind);
    const Span span{0, 6};
    const auto expected = reference(all, ctx, span, kind, 6, key, SIZE_MAX);
    for (const RawCandidate& c : expected) {
      if (c.user_score > 0.0 || c.context_rank != ranking::context::kNoContextRank) ++boosted;
    }
    std::vector<AdmittedRecord> unique = all;
    dedupe_records(unique, ctx.khinsiann);
    RankedPool pool(std::span<const AdmittedRecord>(unique), user_entries_for_key(ctx, 6, key, kind), span, kind, 6,
                    ctx);
    ASSERT_EQ(pool.take(SIZE_MAX), expected) << "round " << round;
  }
  // Worth something only when the stores reached many candidates.
  EXPECT_GT(boosted, 200u);
}

// One plain order kept for the same records across listings, as a fetch's two passes and later keystrokes keep
// it: first with nothing stored, then with rows, ranks and entries, then over another span, end or match. Every
// pool takes what a pool ranking every record afresh takes, a few at a time or all at once.
TEST(RankedPool, APlainOrderKeptAcrossListingsTakesWhatRankingAfreshTakes) {
  RandomPools random(20261218, true);
  for (int round = 0; round < 40; ++round) {
    const std::vector<AdmittedRecord> all = random.records();
    const bool khinsiann = random.pick(3) == 0;
    std::vector<AdmittedRecord> unique = all;
    dedupe_records(unique, khinsiann);
    PlainOrder plain;
    for (int listing = 0; listing < 6; ++listing) {
      RandomPools::UserData data;
      if (listing % 3 != 0) random.fill(data, all);
      const ContinuousFetchCtx ctx = context_of(data, khinsiann);
      const std::uint8_t kind = listing < 4 ? ranking::sort_key::kMatchPartial : ranking::sort_key::kMatchAbbreviation;
      const std::string_view key = key_of_kind(kind);
      const auto end = static_cast<std::uint32_t>(listing == 3 ? 9 : 6);
      const Span span{0, listing == 2 ? 9u : 6u};
      RankedPool fresh(std::span<const AdmittedRecord>(unique), user_entries_for_key(ctx, end, key, kind), span, kind,
                       end, ctx);
      RankedPool kept(std::span<const AdmittedRecord>(unique), plain, user_entries_for_key(ctx, end, key, kind), span,
                      kind, end, ctx);
      ASSERT_EQ(kept.size(), fresh.size()) << "round " << round << " listing " << listing;
      while (!fresh.empty()) {
        const std::size_t n = 1 + random.pick(40);
        ASSERT_EQ(kept.take(n), fresh.take(n)) << "round " << round << " listing " << listing;
        ASSERT_EQ(kept.size(), fresh.size());
      }
      EXPECT_TRUE(kept.empty());
      EXPECT_FALSE(kept.next());
    }
  }
}

}  // namespace
}  // namespace palvo::lexicon::continuous::candidate
