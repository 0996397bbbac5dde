// Conversion per buffer length, and the cost of one more key at the end of a converted buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/composing/conversion.h"
#include "engine/composing/handle.h"
#include "engine/composing/transitions.h"
#include "engine/composing/tests/lexicon_fixture.h"
#include "engine/dispatch/fetch_at_position.h"
#include "engine/lexicon/lexicon_state.h"
#include "engine/lexicon/writer/association_writer.h"
#include "engine/phonetics/tps.h"
#include "engine/ranking/reading_forms.h"

namespace palvo::composing {
namespace {

namespace forms = lexicon::continuous::forms;

// One entry of the generated inventory. A benchmark joins `typed` forms into a buffer, while `tl`
// is joined with hyphens into the readings of the dictionary words, so both sides come from the
// same syllables.
struct Syllable {
  std::string tl;          // with its tone digit
  std::string typed;       // phonetic symbols with the tone mark
  std::string first_char;  // the first symbol alone
};

// The syllables and the lexicon built from them belong together: a buffer drawn from another list
// could hold syllables that no word covers.
struct Corpus {
  std::vector<Syllable> syllables;
  std::unique_ptr<testing::FixtureLexicon> lexicon;
};

// Built once, on the first call, and shared by the benchmarks through a const reference that stays
// valid until the program ends. The first caller pays for building 200000 words, so each benchmark
// calls this before its timing loop.
const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    // The tables span 17 initials, 15 finals and 4 tones, so at most 1020 syllables come out. The
    // empty last initial gives the syllables that begin with their vowel.
    const char* initials[] = {"p", "ph", "b", "m", "t", "th", "n", "l", "k", "kh", "g", "h", "ts", "tsh", "s", "j", ""};
    const char* finals[] = {"a", "i", "u", "e", "oo", "ai", "au", "an", "ang", "am", "ong", "ing", "ia", "ua", "iu"};
    const char* tones[] = {"2", "3", "5", "7"};
    std::set<std::string> inventory;
    for (const char* i : initials) {
      for (const char* f : finals) {
        for (const char* t : tones) {
          const std::string tl = std::string(i) + f + t;
          const std::string typed = forms::tps_num_collecting(tl).text;
          const std::string bare = forms::tps_notone_collecting(tl).text;
          // Combinations without a rendering in phonetic symbols are dropped here, so the length
          // of `syllables` depends on the phonetics tables and an index into it names no
          // particular syllable.
          if (typed.empty() || bare.empty() || !phonetics::tps::is_zhuyin(typed)) continue;
          // A phonetic symbol takes three bytes in UTF-8, so the first three bytes are one whole
          // symbol.
          out.syllables.push_back({tl, typed, typed.substr(0, 3)});
          // Each syllable is listed with and without its tone mark, so an unfinished last syllable
          // can be recognised too. The set drops the repeats that the four tones of one bare
          // syllable produce.
          inventory.insert("tps:" + typed);
          inventory.insert("tps:" + bare);
        }
      }
    }
    // The constant seed makes each run draw the same dictionary with a given standard library, so
    // timings from two runs can be compared.
    std::mt19937 rng(20261216);
    // Both ends of this distribution are included, hence the `- 1`. It needs at least one syllable
    // in the list.
    std::uniform_int_distribution<std::size_t> pick(0, out.syllables.size() - 1);
    // Word lengths as a lexicon has them: few single syllables, mostly two.
    std::discrete_distribution<int> length({0, 5, 55, 25, 15});
    // The upper end must stay within 16 bits, because the cost is narrowed to `std::uint16_t`
    // below.
    std::uniform_int_distribution<int> cost(1500, 9000);
    std::vector<testing::Word> words;
    words.reserve(200000);
    for (int n = 0; n < 200000; ++n) {
      std::string roman;
      // The first words are the inventory itself, one single-syllable word for each entry, so a
      // buffer of these syllables can always be split into words. Later words draw a length of 1
      // to 4 with weights 5, 55, 25 and 15; the weight 0 rules out length 0.
      const int syllables = n < static_cast<int>(out.syllables.size()) ? 1 : length(rng);
      for (int s = 0; s < syllables; ++s) {
        const Syllable& y = n < static_cast<int>(out.syllables.size()) ? out.syllables[static_cast<std::size_t>(n)]
                                                                       : out.syllables[pick(rng)];
        if (s) roman += '-';
        roman += y.tl;
      }
      // The running number gives each word its own written form, even when two random words share
      // a reading.
      testing::Word w(roman, "字" + std::to_string(n), static_cast<std::uint16_t>(cost(rng)));
      // One key carries the tones and the other leaves them out, matching the two forms of each
      // syllable in the inventory.
      w.keys = {"tps:" + forms::tps_num_collecting(roman).text, "tps:" + forms::tps_notone_collecting(roman).text};
      words.push_back(std::move(w));
    }
    testing::Model model;
    model.token_total = 50'000'000;
    model.vocabulary_size = words.size();
    // Word ids in the model count from 1 up to the number of words, so 0 must not be drawn.
    std::uniform_int_distribution<std::uint32_t> id(1, static_cast<std::uint32_t>(words.size()));
    // Counts run from 1 to 50. A braced list is evaluated from left to right, so the three draws
    // come in a settled order and the model is repeatable.
    for (int b = 0; b < 200000; ++b) model.bigrams.push_back({id(rng), id(rng), 1 + id(rng) % 50});
    out.lexicon = std::make_unique<testing::FixtureLexicon>(words, std::vector<std::string>(inventory.begin(), inventory.end()),
                                                            model);
    return out;
  }();
  return c;
}

// The same dictionary written out and installed as the running engine has it: the prefix index with its
// phonetic-symbol pattern and the mapped syllable inventory.
const LexiconAccess& installed() {
  // The install runs once per process, and its outcome is not passed on from here. The caller has
  // to check that a buffer really converts.
  static const bool ready = [] {
    const Corpus& c = corpus();
    const auto dir = std::filesystem::temp_directory_path() / "palvo-composing-bench";
    std::filesystem::create_directories(dir);
    // The stream closes when the lambda returns, and arguments are evaluated before the call, so
    // all four files are complete on disk before `install` receives their paths.
    const auto put = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
      std::ofstream out(dir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      return (dir / name).string();
    };
    // The install takes an association file as well, so an empty table is written for it.
    const auto associations = lexicon::writer::write_associations({});
    if (!associations) return false;
    const auto result = lexicon::handle::state().install(
        put("dictionary.fst", c.lexicon->index_bytes()), put("dictionary.bin", c.lexicon->dictionary_bytes()),
        put("association.bin", *associations), put("syllables.fst", c.lexicon->syllable_bytes()), 1);
    return result.has_value();
  }();
  (void)ready;
  return InstalledLexicon::instance();
}

// The same seed gives the same draws, so a shorter buffer is the beginning of a longer one:
// `buffer_of(2, 7)` starts `buffer_of(3, 7)`. Neighbouring lengths therefore differ by one
// syllable and not by their whole content.
std::string buffer_of(std::size_t syllables, std::uint32_t seed) {
  const Corpus& c = corpus();
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, c.syllables.size() - 1);
  std::string buffer;
  for (std::size_t i = 0; i < syllables; ++i) buffer += c.syllables[pick(rng)].typed;
  return buffer;
}

engine::AppConfig config() {
  engine::AppConfig config;
  config.set_input_mode("tps");
  // Called for its effect: in protobuf, mutable access creates the sub-message, which is then
  // present with its default values.
  config.mutable_hanji_conversion();
  return config;
}

// A fresh conversion of a buffer of N closed syllables.
void BM_Convert(benchmark::State& state) {
  const Corpus& c = corpus();
  const std::string buffer = buffer_of(static_cast<std::size_t>(state.range(0)), 7);
  const auto cfg = config();
  {
    // One untimed conversion shows that the buffer converts at all; otherwise the loop would time
    // a call that finds nothing. After `SkipWithError` the loop below is not entered.
    std::optional<EngineState> probe;
    transition::set_continuous(probe, buffer, buffer.size(), {}, cfg, nullptr, *c.lexicon);
    if (!probe->conversion) state.SkipWithError("the buffer did not convert");
  }
  for (auto _ : state) {
    // The slot starts empty on each pass, so no earlier conversion can be reused.
    std::optional<EngineState> slot;
    transition::set_continuous(slot, buffer, buffer.size(), {}, cfg, nullptr, *c.lexicon);
    benchmark::DoNotOptimize(slot);
  }
}
BENCHMARK(BM_Convert)->DenseRange(1, 30, 1)->Unit(benchmark::kMicrosecond);

// One symbol typed after N converted syllables: the closed words are kept.
void BM_AppendLetter(benchmark::State& state) {
  const Corpus& c = corpus();
  const std::string buffer = buffer_of(static_cast<std::size_t>(state.range(0)), 11);
  const std::string longer = buffer + c.syllables[3].first_char;
  const auto cfg = config();
  std::optional<EngineState> converted;
  transition::set_continuous(converted, buffer, buffer.size(), {}, cfg, nullptr, *c.lexicon);
  for (auto _ : state) {
    // Each pass needs the state from before the key, since the call updates the slot in place. The
    // copy is part of the measured time.
    std::optional<EngineState> slot = converted;
    transition::set_continuous(slot, longer, longer.size(), {}, cfg, nullptr, *c.lexicon);
    benchmark::DoNotOptimize(slot);
  }
}
BENCHMARK(BM_AppendLetter)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

// The tone mark that closes syllable N + 1: the whole buffer is walked again.
void BM_AppendClosingMark(benchmark::State& state) {
  const Corpus& c = corpus();
  const std::string buffer = buffer_of(static_cast<std::size_t>(state.range(0)), 13);
  const Syllable& next = c.syllables[5];
  // The tone mark takes two bytes in UTF-8, so cutting two bytes leaves the last syllable complete
  // but for its mark.
  const std::string open = buffer + next.typed.substr(0, next.typed.size() - 2);
  const std::string closed = buffer + next.typed;
  const auto cfg = config();
  std::optional<EngineState> converted;
  transition::set_continuous(converted, open, open.size(), {}, cfg, nullptr, *c.lexicon);
  for (auto _ : state) {
    std::optional<EngineState> slot = converted;
    transition::set_continuous(slot, closed, closed.size(), {}, cfg, nullptr, *c.lexicon);
    benchmark::DoNotOptimize(slot);
  }
}
BENCHMARK(BM_AppendClosingMark)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

// The closed-syllable scan alone, which every key at the end pays.
void BM_ClosingEnds(benchmark::State& state) {
  const Corpus& c = corpus();
  const std::string buffer = buffer_of(static_cast<std::size_t>(state.range(0)), 13);
  for (auto _ : state) {
    // Made inside the loop so that nothing it holds carries over to the next pass; its
    // construction is timed too.
    const MemoSyllables memo(c.lexicon->syllables());
    benchmark::DoNotOptimize(conversion::closing_ends(buffer, memo));
  }
}
BENCHMARK(BM_ClosingEnds)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

// The two appends again over the installed lexicon.
void BM_InstalledAppend(benchmark::State& state) {
  const Corpus& c = corpus();
  const LexiconAccess& lexicon = installed();
  // The second argument chooses the key: 0 appends the first symbol of a new syllable, 1 appends
  // the mark that closes an open one. With lengths 10 and 20 this makes four runs.
  const bool closing = state.range(1) != 0;
  const std::string buffer = buffer_of(static_cast<std::size_t>(state.range(0)), 13);
  const Syllable& next = c.syllables[5];
  const std::string before = closing ? buffer + next.typed.substr(0, next.typed.size() - 2) : buffer;
  const std::string after = closing ? buffer + next.typed : buffer + next.first_char;
  const auto cfg = config();
  std::optional<EngineState> converted;
  transition::set_continuous(converted, before, before.size(), {}, cfg, nullptr, lexicon);
  // This check also catches a failed install, which `installed` does not report.
  if (!converted->conversion) state.SkipWithError("the installed lexicon did not convert");
  for (auto _ : state) {
    std::optional<EngineState> slot = converted;
    transition::set_continuous(slot, after, after.size(), {}, cfg, nullptr, lexicon);
    benchmark::DoNotOptimize(slot);
  }
}
BENCHMARK(BM_InstalledAppend)->ArgsProduct({{10, 20}, {0, 1}})->Unit(benchmark::kMicrosecond);

// What the shell does after every key: the edit, then the candidate list at the caret (no user data open).
void BM_AppendLetterThenFetch(benchmark::State& state) {
  const Corpus& c = corpus();
  const std::string buffer = buffer_of(static_cast<std::size_t>(state.range(0)), 11);
  const auto cfg = config();
  // One engine serves all passes, so each pass must begin with a `start` that puts the short
  // buffer back.
  EngineHandle engine(transition::make_transitions(*c.lexicon));
  const dispatch::fetch::FetchServices services;
  engine::ComposingRequest start;
  start.mutable_start()->set_text(buffer);
  engine::ComposingRequest append;
  append.mutable_append()->set_char_(c.syllables[3].first_char);
  std::size_t listed = 0;
  for (auto _ : state) {
    // The start converts the whole buffer and would hide the cost of the single key, so it runs
    // with the clock stopped.
    state.PauseTiming();
    if (!engine.handle(start, cfg, 1)) state.SkipWithError("start refused");
    state.ResumeTiming();
    if (!engine.handle(append, cfg, 1)) state.SkipWithError("append refused");
    const auto answer = dispatch::fetch::fetch_at_pos(engine, nullptr, services, 1'700'000'000'000, false, cfg, 1);
    listed = static_cast<std::size_t>(answer.response.continuous().candidates_size());
    benchmark::DoNotOptimize(listed);
  }
  // The size of the last listing is reported beside the time, because the cost of a fetch should
  // be read against the number of candidates it returned.
  state.counters["candidates"] = static_cast<double>(listed);
}
BENCHMARK(BM_AppendLetterThenFetch)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

// The fetch alone on an unchanged composition.
void BM_FetchAtPosition(benchmark::State& state) {
  const Corpus& c = corpus();
  // Same seed and added symbol as in the benchmark before, so the text equals the one fetched
  // there after the append, and the two times can be set against each other.
  const std::string buffer = buffer_of(static_cast<std::size_t>(state.range(0)), 11) + c.syllables[3].first_char;
  const auto cfg = config();
  EngineHandle engine(transition::make_transitions(*c.lexicon));
  engine::ComposingRequest start;
  start.mutable_start()->set_text(buffer);
  if (!engine.handle(start, cfg, 1)) state.SkipWithError("start refused");
  const dispatch::fetch::FetchServices services;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dispatch::fetch::fetch_at_pos(engine, nullptr, services, 1'700'000'000'000, false, cfg, 1));
  }
}
BENCHMARK(BM_FetchAtPosition)->Arg(10)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvo::composing

BENCHMARK_MAIN();
