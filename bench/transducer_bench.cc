// Exact look-up and prefix streaming over a 200,000-key transducer set shaped like the prefix index
// (namespace, reading, 0xFF, little-endian record id), built in memory by our writer; and the shortest-first
// prefix look-up over the bundled dictionary ($PALVO_DICTIONARY_DIR/dictionary.fst) when it is given.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexicon/candidate_fetch.h"
#include "engine/lexicon/mapped_file.h"
#include "engine/lexicon/tps_key_pattern.h"
#include "engine/lexicon/transducer.h"
#include "engine/lexicon/writer/transducer_writer.h"

namespace {

using palvo::lexicon::transducer::Transducer;

// make_keys draws until its set holds this many keys. A new id goes into each draw, so no two
// draws collide, and the ids run from 1 to 200000.
constexpr std::size_t kKeyCount = 200000;

// Adds exactly five bytes: the 0xFF separator, then the id with its low byte first. Id 200000 is
// 0x00030D40 and becomes FF 40 0D 03 00. The benchmarks below cut keys at size() - 5 and size() -
// 6, so they depend on this length.
std::string with_id(std::string text, std::uint32_t id) {
  text.push_back('\xFF');
  for (int i = 0; i < 4; ++i) text.push_back(static_cast<char>(id >> (8 * i)));
  return text;
}

// Readings of one to three syllables made of real-looking initials and finals with tone digits.
std::vector<std::string> make_keys() {
  static const char* kInitials[] = {"", "p", "ph", "m", "b", "t", "th", "n", "l", "k", "kh", "ng", "g", "h", "ts", "tsh", "s", "j"};
  static const char* kFinals[] = {"a", "ai", "au", "am", "an", "ang", "ap", "at", "ak", "ah", "e", "i", "ia", "iau", "im",
                                  "in", "ing", "io", "iong", "iu", "o", "oo", "ong", "u", "ua", "uai", "uan", "ue", "ui", "un"};
  static const char* kNamespaces[] = {"tl:", "poj:", "tps:", "hanzi:", "tl-abbrev:"};
  // The fixed seed gives the same key set on each run, which keeps timings and the size counter
  // comparable.
  std::mt19937 rng(2024);
  // The set hands the keys back in ascending byte order. std::string compares its chars as
  // unsigned, so the 0xFF separator sorts above the letters, digits and '-' of a reading.
  std::set<std::string> keys;
  std::uint32_t id = 1;
  while (keys.size() < kKeyCount) {
    std::string text = kNamespaces[rng() % 5];
    const int syllables = 1 + static_cast<int>(rng() % 3);
    for (int s = 0; s < syllables; ++s) {
      if (s > 0) text.push_back('-');
      // The divisors 18 and 30 here, and 5 above, are the table lengths written out; a table that
      // grows or shrinks needs its divisor changed too.
      text += kInitials[rng() % 18];
      text += kFinals[rng() % 30];
      text.push_back(static_cast<char>('1' + rng() % 8));
    }
    keys.insert(with_id(text, id++));
  }
  return {keys.begin(), keys.end()};
}

// Members initialise in declaration order and each is built from the one before it: keys, then the
// serialised bytes, then the transducer opened on them. Reordering them would read a member before
// it exists.
struct Fixture {
  std::vector<std::string> keys = make_keys();
  std::vector<std::uint8_t> bytes = *palvo::lexicon::writer::build_transducer_set(keys);
  Transducer fst = *Transducer::open(bytes);
};

// Built once, on the first call. The benchmarks call it before their timing loops, so generating
// the keys and building the set stay out of the measurements.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// Gives the upper end for a scan of all strings starting with `s`: trailing 0xFF bytes go, then
// the last byte left is raised by one. "tl:a1" gives "tl:a2", and "a" followed by 0xFF gives "b".
// An empty or all-0xFF input gives an empty string, which no range here produces, as each prefix
// begins with a namespace.
std::string successor(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) == 0xFF) s.pop_back();
  // The loop has left a last byte below 0xFF, so adding one cannot wrap round to zero.
  if (!s.empty()) s.back() = static_cast<char>(static_cast<unsigned char>(s.back()) + 1);
  return s;
}

void BM_Build(benchmark::State& state) {
  const auto& keys = fixture().keys;
  for (auto _ : state) {
    auto bytes = palvo::lexicon::writer::build_transducer_set(keys);
    benchmark::DoNotOptimize(bytes);
    state.counters["file_bytes"] = static_cast<double>(bytes->size());
  }
  // Counts keys rather than builds, so the reported rate is keys written per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size()));
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

void BM_ExactHit(benchmark::State& state) {
  const auto& f = fixture();
  std::vector<std::string> probes;
  std::mt19937 rng(1);
  // Probes are drawn ahead of the loop, so neither the random generator nor the string copies are
  // timed.
  for (int i = 0; i < 4096; ++i) probes.push_back(f.keys[rng() % f.keys.size()]);
  std::size_t i = 0;
  // The mask wraps the index because the probe count is a power of two: 4095 & 4095 is 4095, then
  // 4096 & 4095 is 0. Changing the count means changing the mask.
  for (auto _ : state) benchmark::DoNotOptimize(f.fst.contains(probes[i++ & 4095]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExactHit);

void BM_ExactMiss(benchmark::State& state) {
  const auto& f = fixture();
  std::vector<std::string> probes;
  std::mt19937 rng(2);
  for (int i = 0; i < 4096; ++i) {
    std::string key = f.keys[rng() % f.keys.size()];
    // The last five bytes are the separator and the id, so size() - 6 is the final tone digit. No
    // namespace, initial or final contains 'q', so the probe is surely absent, yet it matches a
    // real key up to that byte.
    key[key.size() - 6] = 'q';  // changes the reading's last character
    probes.push_back(key);
  }
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.fst.contains(probes[i++ & 4095]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ExactMiss);

// All ids of one reading: the keys between reading + 0xFF and the reading's successor.
void BM_ReadingIds(benchmark::State& state) {
  const auto& f = fixture();
  std::vector<std::pair<std::string, std::string>> ranges;
  std::mt19937 rng(3);
  for (int i = 0; i < 4096; ++i) {
    const std::string& key = f.keys[rng() % f.keys.size()];
    // Drops the separator and the id. A key of "tl:a1" plus its five bytes gives the range from
    // "tl:a1" 0xFF up to "tl:a2". Longer readings such as "tl:a1-..." stay outside, because '-'
    // sorts below 0xFF.
    const std::string reading = key.substr(0, key.size() - 5);
    ranges.emplace_back(reading + '\xFF', successor(reading));
  }
  std::size_t i = 0;
  std::int64_t keys = 0;
  for (auto _ : state) {
    const auto& [lower, upper] = ranges[i++ & 4095];
    auto stream = f.fst.range(lower, upper);
    while (auto item = stream.next()) ++keys;
  }
  // An item is one look-up here, however many ids it yields; the counter below gives the average
  // number of ids.
  state.SetItemsProcessed(state.iterations());
  state.counters["keys_per_lookup"] = static_cast<double>(keys) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadingIds);

// Every key under a prefix of the given length (namespace plus the first letters of a reading).
void BM_PrefixStream(benchmark::State& state) {
  const auto& f = fixture();
  const auto length = static_cast<std::size_t>(state.range(0));
  std::vector<std::pair<std::string, std::string>> ranges;
  std::mt19937 rng(4);
  for (int i = 0; i < 1024; ++i) {
    const std::string& key = f.keys[rng() % f.keys.size()];
    // The length counts from after the namespace's colon and is capped at the end of the reading,
    // so the separator never enters the prefix. For "tl:a1" (10 bytes with its id), length 1 gives
    // min(4, 5), "tl:a", and length 4 gives min(7, 5), the whole "tl:a1".
    const std::string prefix = key.substr(0, std::min(key.find(':') + 1 + length, key.size() - 5));
    ranges.emplace_back(prefix, successor(prefix));
  }
  std::size_t i = 0;
  std::int64_t keys = 0;
  for (auto _ : state) {
    const auto& [lower, upper] = ranges[i++ & 1023];
    auto stream = f.fst.range(lower, upper);
    while (auto item = stream.next()) {
      benchmark::DoNotOptimize(item->key.data());
      ++keys;
    }
  }
  // Items are streamed keys, not look-ups, so short prefixes with many matches can be compared
  // with long ones.
  state.SetItemsProcessed(keys);
  state.counters["keys_per_prefix"] = static_cast<double>(keys) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PrefixStream)->Arg(1)->Arg(2)->Arg(4);

// The keystrokes that start a syllable ask for the 500 shortest entries under the typed key.
constexpr std::array<std::string_view, 10> kShortestFirstKeys = {"tl:t",  "tl:ts",  "tl:k",    "tl:a",  "tl:si",
                                                                 "tl:tai", "tl:tsit4", "tl:kh", "tl:ng", "poj:ch"};

// Either `fst` is filled or `error` says why not. The mapped file is kept beside the transducer
// that was opened on its bytes.
struct Bundled {
  palvo::lexicon::MappedFile file;
  std::optional<Transducer> fst;
  std::string error;
};

// Tries the file once per process and remembers the outcome, so a failure is not retried by later
// benchmarks.
const Bundled& bundled() {
  static const Bundled b = [] {
    Bundled out;
    const char* dir = std::getenv("PALVO_DICTIONARY_DIR");
    if (dir == nullptr) {
      out.error = "PALVO_DICTIONARY_DIR is not set (the folder holding the built dictionary.fst)";
      return out;
    }
    auto file = palvo::lexicon::MappedFile::open_readonly(std::string(dir) + "/dictionary.fst");
    if (!file) {
      out.error = file.error().text();
      return out;
    }
    out.file = std::move(*file);
    auto fst = Transducer::open(out.file.bytes());
    if (!fst) {
      out.error = "dictionary.fst is not a transducer file";
      return out;
    }
    out.fst.emplace(*fst);
    return out;
  }();
  return b;
}

void BM_ShortestFirstBundled(benchmark::State& state) {
  const Bundled& b = bundled();
  if (!b.fst) {
    // Reports this benchmark as skipped, with the reason, and lets the others run.
    state.SkipWithError(b.error.c_str());
    return;
  }
  const std::string_view key = kShortestFirstKeys[static_cast<std::size_t>(state.range(0))];
  std::size_t pairs = 0;
  for (auto _ : state) {
    auto found = palvo::lexicon::prefix_index::lookup_prefix_shortest_first(*b.fst, key);
    pairs = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.SetLabel(std::string(key));
  state.counters["pairs"] = static_cast<double>(pairs);
}
// One run per array entry, indices 0 to 9; a key added to the array is picked up without a change
// here.
BENCHMARK(BM_ShortestFirstBundled)->DenseRange(0, kShortestFirstKeys.size() - 1)->Unit(benchmark::kMicrosecond);

constexpr std::array<std::string_view, 5> kShortestFirstTpsKeys = {"tps:ㄉ", "tps:ㄉㄞ", "tps:ㄉㄞˊ", "tps:ㄐㄧ",
                                                                    "tps:ㄍㄨㆭ"};

// The phonetic-symbol look-up over the bundled index: the level walk (second argument 0) and the banded
// streams it replaced (1), which still answer for a damaged file.
void BM_ShortestFirstTpsBundled(benchmark::State& state) {
  const Bundled& b = bundled();
  if (!b.fst) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  namespace prefix_index = palvo::lexicon::prefix_index;
  namespace tps_pattern = palvo::lexicon::tps_pattern;
  const std::string_view key = kShortestFirstTpsKeys[static_cast<std::size_t>(state.range(0))];
  // Built before the loop, so both methods are timed without the cost of preparing the pattern.
  const tps_pattern::TpsKeyPattern pattern(key, tps_pattern::PatternMode::Prefix);
  const bool banded = state.range(1) != 0;
  std::size_t pairs = 0;
  for (auto _ : state) {
    auto found = banded ? prefix_index::internal::lookup_prefix_shortest_first_tps_readings_banded(*b.fst, key, pattern)
                        : prefix_index::lookup_prefix_shortest_first_tps_readings(*b.fst, key, pattern);
    pairs = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  state.SetLabel(std::string(key) + (banded ? " banded" : " level walk"));
  state.counters["pairs"] = static_cast<double>(pairs);
}
// Five keys times two methods make ten runs, from (0, 0) to (4, 1).
BENCHMARK(BM_ShortestFirstTpsBundled)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kShortestFirstTpsKeys.size() - 1, 1), {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
