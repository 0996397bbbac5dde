// End-to-end engine figures over the bundled dictionary, through the C entry as palvo-type drives it:
// per-keystroke latency (append + fetch at position) by buffer length with p50 and p99, lexicon install time,
// peak resident memory of a 1,000-keystroke session, and the first keystroke after opening user data.
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define PALVO_BENCH_HAS_CALLGRIND 1
#endif

#include "bench/dictionary_dir.h"
#include "bench/evaluation_lines.h"
#include "engine/common/unicode.h"
#include "engine/phonetics/display.h"
#include "engine/phonetics/tps.h"
#include "engine/userdata/backup_file.h"
#include "lexicon.pb.h"
#include "user_data.pb.h"
#include "tools/palvo-type/type_session.h"

namespace {

namespace fs = std::filesystem;
using palvo::type::Key;
using palvo::type::KeyKind;
using palvo::type::TypeSession;
using Clock = std::chrono::steady_clock;

using palvo::bench::dictionary_dir;

// The held-out syllables, each as the keys that type it (`keys_of` a syllable with its tone digit); syllables
// without keys are left out.
template <class KeysOf>
std::vector<std::vector<std::string>> held_out_keys(KeysOf keys_of) {
  std::vector<std::vector<std::string>> keys;
  for (const std::string& syllable :
       palvo::bench::typed_syllables(palvo::bench::read_evaluation(dictionary_dir() / "evaluation.tsv"))) {
    if (auto typed = keys_of(syllable); !typed.empty()) keys.push_back(std::move(typed));
  }
  return keys;
}

// TL letters and tone digits one by one.
const std::vector<std::vector<std::string>>& tl_syllables() {
  static const auto all = held_out_keys([](const std::string& syllable) {
    std::vector<std::string> typed;
    for (const char c : syllable) typed.emplace_back(1, c);
    return typed;
  });
  return all;
}

// The same syllables written in phonetic symbols, one symbol per key; tone 1 has no mark to type.
const std::vector<std::vector<std::string>>& tps_syllables() {
  static const auto all = held_out_keys([](const std::string& syllable) {
    const std::string symbols = palvo::phonetics::tps::to_zhuyin(syllable, true);
    std::vector<std::string> typed;
    for (const auto& ch : palvo::unicode::char_spans(symbols)) {
      if (symbols[ch.offset] != ' ') typed.push_back(symbols.substr(ch.offset, ch.length));
    }
    return typed;
  });
  return all;
}

std::unique_ptr<TypeSession> open_session(std::optional<fs::path> user_data = std::nullopt,
                                          palvo::type::InputMode mode = palvo::type::InputMode::Tl) {
  auto session = TypeSession::open({mode, dictionary_dir(), std::move(user_data)});
  if (!session) {
    std::fprintf(stderr, "engine_bench: %s\n", session.error().c_str());
    std::exit(1);
  }
  return std::move(*session);
}

void press(TypeSession& session, const Key& key) {
  if (auto done = session.press(key); !done) {
    std::fprintf(stderr, "engine_bench: %s\n", done.error().c_str());
    std::exit(1);
  }
}

double percentile(std::vector<double> samples, double share) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(at, samples.size() - 1)];
}

// The scratch folder, removed when the program ends: one run per benchmark length leaves a populated store
// behind otherwise, and those filled the disk.
char scratch_folder[] = "/tmp/palvo-bench-XXXXXX";

void remove_scratch_folder() {
  std::error_code ignored;
  fs::remove_all(scratch_folder, ignored);
}

// The one user-data folder of this process (user data opens once per process), made on first use.
const fs::path& scratch_user_dir() {
  static const fs::path dir = [] {
    if (mkdtemp(scratch_folder) == nullptr) {
      std::fprintf(stderr, "engine_bench: no scratch folder\n");
      std::exit(1);
    }
    std::atexit(remove_scratch_folder);
    return fs::path(scratch_folder) / "user";
  }();
  return dir;
}

// What a person with months of use has stored, drawn from the held-out text so that typing it meets the rows:
// custom entries, learned phrases, frequency rows and associations of its words and runs of words.
struct UserDataSize {
  std::size_t custom = 3000;
  std::size_t learned = 2000;
  std::size_t frequency = 20000;
  std::size_t association = 5000;
};

// A corpus word as a person types it: lower case, without the corpus's "0"/"1" syllable prefixes.
std::string typed_reading(const std::string& word) {
  std::string reading;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if ((c == '0' || c == '1') && (i == 0 || word[i - 1] == '-')) continue;
    reading += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return reading;
}

// A run of corpus words as the engine's own commits store it: each word's reading tone-marked, the words apart
// by a space. Frequencies, associations and learned phrases match a candidate's reading exactly, so rows in any
// other form (tone digits) would never apply and the populated session would not rank with them at all.
struct Word {
  std::string han;
  std::string typed;   // hyphenated tone-digit form, as a custom entry is typed
  std::string stored;  // as a commit stores it
  auto operator<=>(const Word&) const = default;
};

Word corpus_word(const std::string& han, const std::string& tl) {
  const std::string typed = typed_reading(tl);
  return {han, typed, palvo::phonetics::display_rewrite::canonical_tl_form(typed, palvo::phonetics::kModeTl)};
}

std::string populated_backup(const UserDataSize& size) {
  namespace backup = palvo::userdata::backup;
  // runs[k]: runs of k + 1 words of the text, each once; words, pairs and longer runs are what a person's
  // frequencies, learned phrases and own entries hold.
  constexpr std::size_t kLongestRun = 6;
  std::vector<std::vector<Word>> runs(kLongestRun);
  std::set<Word> seen;
  std::vector<std::pair<Word, Word>> follows;
  for (const auto& sentence : palvo::bench::read_evaluation(dictionary_dir() / "evaluation.tsv")) {
    for (const auto& phrase : sentence.phrases) {
      std::vector<Word> run;
      for (std::size_t i = 0; i < phrase.tl.size(); ++i) {
        run.push_back(corpus_word(phrase.han_words[i], phrase.tl[i]));
      }
      for (std::size_t i = 0; i < run.size(); ++i) {
        if (i + 1 < run.size()) follows.emplace_back(run[i], run[i + 1]);
        Word joined = run[i];
        for (std::size_t k = 0; k < kLongestRun && i + k < run.size(); ++k) {
          if (k > 0) {
            joined.han += run[i + k].han;
            joined.typed += "-" + run[i + k].typed;
            joined.stored += " " + run[i + k].stored;
          }
          if (seen.insert(joined).second) runs[k].push_back(joined);
        }
      }
    }
  }
  const std::vector<Word>& words = runs[0];
  const std::vector<Word>& pairs = runs[1];
  const std::string when = "2026-06-01 12:00:00";
  backup::Backup made;
  made.version = backup::kBackupVersion;
  made.app_version = "bench";
  made.platform = "linux";
  made.exported_at = "2026-06-01T12:00:00Z";
  std::vector<Word> several;  // words of two syllables or more, then pairs: what a person adds by hand
  for (const Word& word : words) {
    if (word.typed.find('-') != std::string::npos) several.push_back(word);
  }
  several.insert(several.end(), pairs.begin(), pairs.end());
  for (std::size_t i = 0; i < several.size() && made.custom_dictionary.size() < size.custom; ++i) {
    made.custom_dictionary.push_back({when, several[i].han, std::nullopt, several[i].typed, when});
  }
  for (std::size_t i = 0; i < pairs.size() && made.learned_phrases.size() < size.learned; ++i) {
    made.learned_phrases.push_back({pairs[i].han, static_cast<std::int64_t>(1 + i % 7), pairs[i].stored, when});
  }
  for (const auto& list : runs) {
    for (std::size_t i = 0; i < list.size() && made.user_frequency.size() < size.frequency; ++i) {
      made.user_frequency.push_back({0, "", static_cast<std::int64_t>(1 + i % 11), when, list[i].stored,
                                     list[i].han});
    }
  }
  for (std::size_t i = 0; i < follows.size() && made.user_association.size() < size.association; ++i) {
    const auto& [prev, next] = follows[i];
    made.user_association.push_back({static_cast<std::int64_t>(1 + i % 5), when, next.stored, next.han,
                                     prev.stored, prev.han});
  }
  return backup::write_backup(made);
}

// Keystrokes are timed with user data open, as every real session has it: populated through the engine's own
// backup import, or left empty as a new user's (PALVO_BENCH_USER_DATA=empty).
bool empty_user_data() {
  const char* chosen = std::getenv("PALVO_BENCH_USER_DATA");
  return chosen != nullptr && std::string_view(chosen) == "empty";
}

// A session over this process's user data, filled once (unless empty) before the first one is handed out.
std::unique_ptr<TypeSession> user_session(palvo::type::InputMode mode = palvo::type::InputMode::Tl) {
  auto session = open_session(scratch_user_dir(), mode);
  static const bool filled = [] {
    if (empty_user_data()) return true;
    palvo::type::EngineClient client;
    palvo::engine::Request request;
    request.mutable_user_data()->mutable_import_backup()->set_backup(populated_backup(UserDataSize{}));
    auto answer = client.call(std::move(request));
    if (!answer) {
      std::fprintf(stderr, "engine_bench: user data not filled: %s\n", answer.error().c_str());
      std::exit(1);
    }
    const auto& imported = answer->user_data().backup_imported();
    std::fprintf(stderr, "engine_bench: user data: %u custom, %u frequency, %u association, %u learned\n",
                 imported.custom_dictionary(), imported.frequency(), imported.association(),
                 imported.learned_phrases());
    return true;
  }();
  (void)filled;
  return session;
}

// User data opens once per process, so this runs first and once: it opens user data in a fresh scratch folder
// (left open for the benchmarks after it, as in a real session) and times the first keystroke while the stores are
// still warming up. Run the program several times for a distribution.
void BM_FirstKeystrokeAfterOpen(benchmark::State& state) {
  for (auto _ : state) {
    auto session = open_session(scratch_user_dir());
    const auto start = Clock::now();
    press(*session, {KeyKind::Text, "t"});
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    press(*session, {KeyKind::Escape, {}});
  }
}
BENCHMARK(BM_FirstKeystrokeAfterOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What a key answered, one line per key the keystroke and session benchmarks type, in the file PALVO_BENCH_ANSWERS
// names (none: nothing written): preedit, caret, number of cells, a hash of every cell and the first twelve cells.
// Two builds' files are the same when the builds answer every key the same; a line is written after the key's
// time is taken.
class AnswerLog {
 public:
  static AnswerLog& instance() {
    static AnswerLog log;
    return log;
  }
  void write(const TypeSession& session) {
    if (out_ == nullptr) return;
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a over the cells' fields
    const auto mix = [&](std::string_view text) {
      for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
      hash = (hash ^ 0xFF) * 1099511628211ull;
    };
    const auto& cells = session.candidates();
    std::string first;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const auto& c = cells[i];
      for (const std::string& text : {c.display_text(), c.roman(), c.canonical_tl(), c.hanji(), c.tps_text()}) {
        mix(text);
      }
      mix(std::to_string(c.consumed_span_end()) + "/" + std::to_string(c.syllable_count()));
      if (i < 12) first += TypeSession::cell_text(c) + "|";
    }
    std::fprintf(out_, "%s\t%u\t%zu\t%016llx\t%s\n", session.preedit().c_str(), session.caret_utf16(), cells.size(),
                 static_cast<unsigned long long>(hash), first.c_str());
  }

 private:
  AnswerLog() {
    if (const char* path = std::getenv("PALVO_BENCH_ANSWERS")) out_ = std::fopen(path, "w");
  }
  ~AnswerLog() {
    if (out_ != nullptr) std::fclose(out_);
  }
  FILE* out_ = nullptr;
};

// Under callgrind, with PALVO_BENCH_CALLGRIND set, instructions are counted only inside the keys of a phrase's
// last syllable that `time_keystrokes` times: "last" its last key, "other" the others, "each" the last key with
// its counts written out per key (callgrind's --collect-atstart=no; see README.md).
struct CallgrindKeys {
  enum class Which { None, Last, Other, Each };
  static Which which() {
    static const Which chosen = [] {
      const char* value = std::getenv("PALVO_BENCH_CALLGRIND");
      const std::string_view v = value == nullptr ? "" : value;
      return v == "last" ? Which::Last : v == "other" ? Which::Other : v == "each" ? Which::Each : Which::None;
    }();
    return chosen;
  }
  static bool counts(bool last_key) {
    const Which w = which();
    return w != Which::None && (w == Which::Other ? !last_key : last_key);
  }
  static void toggle() {
#ifdef PALVO_BENCH_HAS_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
  }
  static void written_out(const std::string& label) {
#ifdef PALVO_BENCH_HAS_CALLGRIND
    if (which() == Which::Each) CALLGRIND_DUMP_STATS_AT(label.c_str());
#else
    (void)label;
#endif
  }
};

// The calling thread's processor time in microseconds: on a busy machine it leaves out the time the thread
// waited for a processor, which the wall-clock figures include.
double thread_cpu_us() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Each iteration types a fresh phrase of N syllables from the held-out text; the keys of its last syllable are
// timed one by one, so the figures are keystrokes made with N syllables in the buffer.
void time_keystrokes(benchmark::State& state, TypeSession& session,
                     const std::vector<std::vector<std::string>>& all = tl_syllables()) {
  const auto n = static_cast<std::size_t>(state.range(0));
  if (all.size() < n) {
    state.SkipWithError("evaluation.tsv holds too few syllables");
    return;
  }
  std::vector<double> samples;
  std::vector<double> cpu_samples;
  std::size_t offset = 0;
  for (auto _ : state) {
    press(session, {KeyKind::Escape, {}});
    if (offset + n > all.size()) offset = 0;
    double timed = 0;
    for (std::size_t s = 0; s < n; ++s) {
      const auto& keys = all[offset + s];
      for (std::size_t k = 0; k < keys.size(); ++k) {
        const bool counted = s + 1 == n && CallgrindKeys::counts(k + 1 == keys.size());
        const double cpu_start = thread_cpu_us();
        const auto start = Clock::now();
        if (counted) CallgrindKeys::toggle();
        press(session, {KeyKind::Text, keys[k]});
        if (counted) CallgrindKeys::toggle();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = thread_cpu_us() - cpu_start;
        if (s + 1 == n) {
          samples.push_back(seconds * 1e6);
          cpu_samples.push_back(cpu);
          timed += seconds;
          if (counted) CallgrindKeys::written_out(session.preedit());
        }
        AnswerLog::instance().write(session);
      }
    }
    offset += n;
    state.SetIterationTime(timed / static_cast<double>(all[offset - 1].size()));
  }
  state.counters["p50_us"] = percentile(samples, 0.50);
  state.counters["p99_us"] = percentile(samples, 0.99);
  state.counters["cpu_p50_us"] = percentile(cpu_samples, 0.50);
  state.counters["cpu_p99_us"] = percentile(cpu_samples, 0.99);
  state.counters["keys"] = static_cast<double>(samples.size());
}

void BM_Keystroke(benchmark::State& state) {
  auto session = user_session();
  time_keystrokes(state, *session);
}
BENCHMARK(BM_Keystroke)->DenseRange(1, 30, 1)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

// BM_Keystroke in phonetic-symbol input: the same held-out syllables, one symbol per key.
void BM_KeystrokeTps(benchmark::State& state) {
  auto session = user_session(palvo::type::InputMode::Tps);
  time_keystrokes(state, *session, tps_syllables());
}
BENCHMARK(BM_KeystrokeTps)->DenseRange(1, 30, 1)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A long session: the held-out syllables typed through in phrases of ten, every key timed, Escape between
// phrases. The per-length figures time a phrase's last syllable only; the rare slow key of a long session (a
// memo's bound reached, say) shows here, in the tail.
void time_session(benchmark::State& state, TypeSession& session, const std::vector<std::vector<std::string>>& all) {
  constexpr std::size_t kPhrase = 10;
  std::vector<double> samples;
  for (auto _ : state) {
    double timed = 0;
    for (std::size_t s = 0; s < all.size(); ++s) {
      if (s % kPhrase == 0) press(session, {KeyKind::Escape, {}});
      for (const std::string& key : all[s]) {
        const auto start = Clock::now();
        press(session, {KeyKind::Text, key});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        samples.push_back(seconds * 1e6);
        timed += seconds;
        AnswerLog::instance().write(session);
      }
    }
    state.SetIterationTime(timed);
  }
  state.counters["p50_us"] = percentile(samples, 0.50);
  state.counters["p99_us"] = percentile(samples, 0.99);
  state.counters["p999_us"] = percentile(samples, 0.999);
  state.counters["max_us"] = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
  state.counters["keys"] = static_cast<double>(samples.size());
}

void BM_Session(benchmark::State& state) {
  auto session = user_session();
  time_session(state, *session, tl_syllables());
}
BENCHMARK(BM_Session)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SessionTps(benchmark::State& state) {
  auto session = user_session(palvo::type::InputMode::Tps);
  time_session(state, *session, tps_syllables());
}
BENCHMARK(BM_SessionTps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A session whose user data already knows the user's words: the first 300 held-out sentences typed phrase by
// phrase and committed with Return. Its listings meet stored frequencies and learned phrases, and list a second
// time with them as a real session does.
TypeSession& session_with_history() {
  static const std::unique_ptr<TypeSession> session = [] {
    auto made = user_session();
    const auto sentences = palvo::bench::read_evaluation(dictionary_dir() / "evaluation.tsv");
    for (std::size_t i = 0; i < std::min<std::size_t>(300, sentences.size()); ++i) {
      for (const auto& phrase : sentences[i].phrases) {
        for (const char c : palvo::bench::typed_form(phrase.tl, true)) press(*made, {KeyKind::Text, std::string(1, c)});
        press(*made, {KeyKind::Return, {}});
      }
    }
    return made;
  }();
  return *session;
}

// BM_Keystroke over that session: the timed syllables come from the same held-out text, so the words typed are
// words the stores have seen.
void BM_KeystrokeWithHistory(benchmark::State& state) { time_keystrokes(state, session_with_history()); }
BENCHMARK(BM_KeystrokeWithHistory)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Arg(30)->Iterations(40)
    ->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LexiconInstall(benchmark::State& state) {
  palvo::type::EngineClient client;
  const fs::path dir = dictionary_dir();
  for (auto _ : state) {
    palvo::engine::Request install;
    auto& paths = *install.mutable_lexicon()->mutable_install();
    paths.set_trie_path(dir / "dictionary.fst");
    paths.set_dictionary_bin_path(dir / "dictionary.bin");
    paths.set_association_bin_path(dir / "association.bin");
    paths.set_syllable_inventory_path(dir / "syllables.fst");
    paths.set_dictionary_version(1);
    auto answer = client.call(std::move(install));
    if (!answer) {
      state.SkipWithError(answer.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(BM_LexiconInstall)->Unit(benchmark::kMillisecond);

// 1,000 keystrokes of held-out text, Return after each phrase; reports the process's peak resident set. Run it
// alone (--benchmark_filter=PeakMemory) for a figure that no other benchmark has inflated.
void BM_PeakMemory1000Keys(benchmark::State& state) {
  const auto sentences = palvo::bench::read_evaluation(dictionary_dir() / "evaluation.tsv");
  for (auto _ : state) {
    auto session = user_session();
    int keys = 0;
    for (const auto& sentence : sentences) {
      for (const auto& phrase : sentence.phrases) {
        for (const char c : palvo::bench::typed_form(phrase.tl, true)) {
          if (keys++ == 1000) break;
          press(*session, {KeyKind::Text, std::string(1, c)});
        }
        press(*session, {KeyKind::Return, {}});
        if (keys > 1000) break;
      }
      if (keys > 1000) break;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_PeakMemory1000Keys)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
