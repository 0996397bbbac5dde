// The continuous fetch for typed spans of 1 to 8 syllables over a 200,000-record dictionary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/ranking/continuous_fetch.h"
#include "engine/ranking/tests/dictionary_fixture.h"

namespace {

using palvo::lexicon::continuous::ContinuousFetchCtx;
using palvo::lexicon::continuous::RawCandidate;
using palvo::ranking::testing::DictionaryFixture;
using palvo::ranking::testing::FixtureWord;

constexpr std::size_t kRecords = 200'000;
constexpr int kMaxSpan = 8;
// The most keys kept for one span length; the benchmarks cycle through them, so a run is not tied
// to a single key.
constexpr std::size_t kQueriesPerSpan = 32;

// One random syllable in both spellings: "tsh" and "iann" with tone 2 give toneless "tshiann" and
// numeric "tshiann2".
struct Syllable {
  std::string toneless;
  std::string numeric;
};

struct Corpus {
  // context() hands out pointers to this fixture's index and reader, so it has to outlive each
  // context made from it.
  std::unique_ptr<DictionaryFixture> dictionary;
  // Per span length, from real readings: toneless keys typed into the span's last syllable (the partial fetch)
  // and numeric keys of whole syllables (the exact step).
  std::array<std::vector<std::string>, kMaxSpan + 1> toneless_keys;
  // Both arrays are indexed by the span length itself, which leaves slot 0 empty. Entry i of a
  // span comes from the same reading in both.
  std::array<std::vector<std::string>, kMaxSpan + 1> numeric_keys;
};

// Built once, on the first call, and kept until the program ends. The benchmarks call it before
// their timing loop, so building the dictionary is not measured.
const Corpus& corpus() {
  static const Corpus built = [] {
    const std::array<const char*, 18> initials = {"",  "p", "ph", "b", "m",  "t",  "th",  "n", "l",
                                                  "k", "kh", "g", "ng", "h", "ts", "tsh", "j", "s"};
    const std::array<const char*, 40> finals = {"a",   "ai",  "au",   "am",  "an",  "ang", "ap",  "at",  "ak",  "ah",
                                                "e",   "i",   "ia",   "iau", "iam", "ian", "iang", "io", "iong", "iu",
                                                "in",  "ing", "it",   "ik",  "o",   "oo",  "ong", "ok",  "u",   "ua",
                                                "uai", "uan", "ue",   "ui",  "un",  "ut",  "ann", "inn", "enn", "iann"};
    // The seed is fixed, and the standard fixes the numbers mt19937 yields, so runs see the same
    // corpus. Adding, removing or reordering a pick() call changes everything drawn after it.
    std::mt19937 rng(20261216);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto syllable = [&] {
      const std::string final = finals[pick(finals.size())];
      const char last = final.back();
      // A final ending in p, t, k or h takes tone 4 or 8, the others tone 1, 2, 3, 5 or 7, so "ak"
      // can become "ak4" but not "ak5".
      const bool stop = last == 'p' || last == 't' || last == 'k' || last == 'h';
      const char tone = stop ? (pick(2) ? '8' : '4') : "12357"[pick(5)];
      Syllable s;
      s.toneless = std::string(initials[pick(initials.size())]) + final;
      s.numeric = s.toneless + tone;
      return s;
    };
    // Out of 100 words about 15 have one syllable, 45 two, 20 three, 12 four, and the last 8 have
    // five to ten.
    auto syllable_count = [&] {
      const std::size_t r = pick(100);
      if (r < 15) return 1;
      if (r < 60) return 2;
      if (r < 80) return 3;
      if (r < 92) return 4;
      return 5 + static_cast<int>(pick(6));
    };

    Corpus c;
    std::vector<FixtureWord> words;
    words.reserve(kRecords);
    std::vector<std::vector<Syllable>> readings;
    readings.reserve(kRecords);
    for (std::size_t i = 0; i < kRecords; ++i) {
      const int n = syllable_count();
      std::vector<Syllable> parts;
      FixtureWord w;
      std::string toneless;
      std::string numeric;
      std::string hanji;
      for (int s = 0; s < n; ++s) {
        parts.push_back(syllable());
        // The reading keeps hyphens while the index keys drop them: "tai5-gi2" is stored under
        // "tl:tai5gi2" and "tl:taigi".
        w.roman += (s ? "-" : "") + parts.back().numeric;
        toneless += parts.back().toneless;
        numeric += parts.back().numeric;
        // The range is U+4E00 to U+59B7, where each character takes three bytes in UTF-8, so the
        // fixed three-byte encoding below is enough: U+4E00 becomes E4 B8 80.
        const char32_t han = 0x4E00 + static_cast<char32_t>(pick(3000));
        hanji += static_cast<char>(0xE0 | (han >> 12));
        hanji += static_cast<char>(0x80 | ((han >> 6) & 0x3F));
        hanji += static_cast<char>(0x80 | (han & 0x3F));
      }
      w.hanji = hanji;
      w.frequency = static_cast<std::uint32_t>(pick(100'000));
      w.cost = static_cast<std::uint16_t>(2000 + pick(12'000));
      // Exactly one of the nine lowest source bits is set.
      w.sources = static_cast<std::uint16_t>(1u << pick(9));
      w.keys = {"tl:" + numeric, "tl:" + toneless};
      words.push_back(std::move(w));
      readings.push_back(std::move(parts));
    }
    c.dictionary = std::make_unique<DictionaryFixture>(words);
    for (int span = 1; span <= kMaxSpan; ++span) {
      // Takes the first readings, in the order they were made, that have exactly this many
      // syllables. Each list must end up with at least one key, because the benchmarks take an
      // index modulo its size.
      for (std::size_t i = 0; i < readings.size() && c.toneless_keys[span].size() < kQueriesPerSpan; ++i) {
        if (static_cast<int>(readings[i].size()) != span) continue;
        // "tai5-tshiann2" gives the toneless key "tl:taits" and the numeric key "tl:tai5tshiann2".
        std::string toneless = "tl:";
        std::string numeric = "tl:";
        for (int s = 0; s < span; ++s) {
          const std::string& part = readings[i][s].toneless;
          // The last syllable is still being typed: its first two letters at most.
          toneless += s + 1 < span ? part : part.substr(0, std::min<std::size_t>(2, part.size()));
          numeric += readings[i][s].numeric;
        }
        c.toneless_keys[span].push_back(toneless);
        c.numeric_keys[span].push_back(numeric);
      }
    }
    return c;
  }();
  return built;
}

// Sets the index, the reader and a fixed clock, and leaves the other fields at their defaults.
// With the clock fixed, scores that depend on time do not drift between runs.
ContinuousFetchCtx context(const Corpus& c) {
  ContinuousFetchCtx ctx;
  ctx.index = &c.dictionary->index();
  ctx.reader = &c.dictionary->reader();
  ctx.now_ms = 1'700'000'000'000;
  return ctx;
}

void BM_PartialPrefixFetch(benchmark::State& state) {
  const Corpus& c = corpus();
  const auto span = static_cast<std::size_t>(state.range(0));
  const ContinuousFetchCtx ctx = context(c);
  std::size_t q = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const std::string& key = c.toneless_keys[span][q++ % c.toneless_keys[span].size()];
    // The 3 is the length of "tl:", so the span counts bytes of the body alone: "tl:taits" has 8
    // bytes and ends at 5.
    const auto end = static_cast<std::uint32_t>(key.size() - 3);
    auto list = palvo::lexicon::continuous::partial_prefix::fetch_partial_prefix_candidates(key, {0, end}, end, ctx);
    found += list.size();
    benchmark::DoNotOptimize(list);
  }
  // kAvgIterations divides the total by the number of iterations, which reports candidates per
  // fetch.
  state.counters["candidates"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
// The argument is the span length and indexes the key arrays, so it must stay within 1 to
// kMaxSpan.
BENCHMARK(BM_PartialPrefixFetch)->DenseRange(1, kMaxSpan)->Unit(benchmark::kMicrosecond);

// The first keystroke of a syllable: a lone initial (or vowel) finds the most readings of any key.
constexpr std::array<const char*, 8> kLoneInitials = {"tl:t", "tl:k", "tl:s", "tl:ts", "tl:h", "tl:a", "tl:ng",
                                                      "tl:tsh"};

// Takes no span argument: its time and candidate count are averages over the eight keys in turn.
void BM_PartialPrefixFetchLoneInitial(benchmark::State& state) {
  const Corpus& c = corpus();
  const ContinuousFetchCtx ctx = context(c);
  std::size_t q = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const std::string_view key = kLoneInitials[q++ % kLoneInitials.size()];
    const auto end = static_cast<std::uint32_t>(key.size() - 3);
    auto list = palvo::lexicon::continuous::partial_prefix::fetch_partial_prefix_candidates(key, {0, end}, end, ctx);
    found += list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["candidates"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PartialPrefixFetchLoneInitial)->Unit(benchmark::kMicrosecond);

// The index side alone: the shortest-first look-up the partial fetch starts with.
void BM_ShortestFirstLookup(benchmark::State& state) {
  const Corpus& c = corpus();
  const auto span = static_cast<std::size_t>(state.range(0));
  std::size_t q = 0;
  for (auto _ : state) {
    const std::string& key = c.toneless_keys[span][q++ % c.toneless_keys[span].size()];
    auto pairs = c.dictionary->index().lookup_prefix_shortest_first(key);
    benchmark::DoNotOptimize(pairs);
  }
}
BENCHMARK(BM_ShortestFirstLookup)->DenseRange(1, kMaxSpan)->Unit(benchmark::kMicrosecond);

// Uses the numeric keys, in which each syllable is whole and carries its tone, where the partial
// fetch gets an unfinished last syllable.
void BM_ExactStep(benchmark::State& state) {
  const Corpus& c = corpus();
  const auto span = static_cast<std::size_t>(state.range(0));
  const ContinuousFetchCtx ctx = context(c);
  std::size_t q = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    const std::string& key = c.numeric_keys[span][q++ % c.numeric_keys[span].size()];
    const auto end = static_cast<std::uint32_t>(key.size() - 3);
    // Declared inside the loop so that each fetch starts from an empty list; the list's
    // allocations are timed along with the fetch.
    std::vector<RawCandidate> list;
    palvo::lexicon::continuous::exact::fetch_candidates_for_keys_with_barriers(ctx, 0xFFFFFFFF, ctx.pin, key, {},
                                                                               {0, end}, list);
    found += list.size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["candidates"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ExactStep)->DenseRange(1, kMaxSpan)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
