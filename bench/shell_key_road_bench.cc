// The key road inside the shell, over the real core, the bundled dictionary and user data populated with 300
// held-out sentences: from the IBus key event (key symbol, hardware code, state) through the key translation,
// the global-shortcut check, the input controller and the core, to the preedit or commit written for the input
// context. BM_CoreKey times the same keys through the composing backend alone (one session request to the
// core and its answer), the core's own figure in this process. Counters p50_us and p99_us per key with N
// syllables in the composition; core_p99_us and shell_p99_us split the same keys into the time inside the core's
// byte entry and the rest, which stays fair when the machine is busy.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <ibus.h>

#include "bench/dictionary_dir.h"
#include "bench/evaluation_lines.h"
#include "shell/app/desktop_core_bridge.h"
#include "shell/app/desktop_core_runtime.h"
#include "shell/app/engine_bridge.h"
#include "shell/controller/composing_backend.h"
#include "shell/frontend/controller_session.h"
#include "shell/frontend/global_shortcuts.h"
#include "shell/frontend/headless_panels.h"
#include "shell/platform/ibus/ibus_text_client.h"
#include "shell/platform/ibus/key_translation.h"
#include "shell/platform/preference_shortcut_registry.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/settings/input_mode_switch.h"

namespace {

namespace fs = std::filesystem;
using namespace palvo::shell;
using Clock = std::chrono::steady_clock;

using palvo::bench::dictionary_dir;

struct NullWrites final : platform::ibus::IbusWrites {
  void updatePreedit(const std::string& text, std::uint32_t, bool) override { benchmark::DoNotOptimize(text.data()); }
  void commit(const std::string& text) override { benchmark::DoNotOptimize(text.data()); }
  void deleteSurrounding(std::int32_t, std::uint32_t) override {}
};

// Everything palvo-shell puts together, without the daemon and the windows.
struct Shell {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore preferences{loop};
  platform::PreferenceShortcutRegistry shortcuts{preferences};
  ComposingSessionCoordinator coordinator;
  // Time spent inside the core's byte entry, summed, so each key's shell share can be told from the core's.
  double coreSeconds = 0;
  ComposingBackend backend{coordinator, [] { return DesktopCoreRuntime::configured(); },
                           [this](std::span<const std::uint8_t> request) {
                             const auto start = Clock::now();
                             auto answer = DesktopCoreBridge::send(request);
                             coreSeconds += std::chrono::duration<double>(Clock::now() - start).count();
                             return answer;
                           },
                           [](std::string_view symbol) { return EngineBridge::shared().isAttachingPunctuation(symbol); }};
  HeadlessCandidatePresenter candidates, symbolPicker;
  HeadlessTpsKeyboard tpsKeyboard;
  HeadlessTelexGuide telexGuide;
  ControllerEnvironment environment{coordinator, backend, KeyRules(), preferences, candidates, symbolPicker,
                                    tpsKeyboard, telexGuide, &shortcuts, [](const std::string&) {},
                                    settings::coreInputModeSwitcher(), nullptr};
  GlobalShortcutKeyRoad road{shortcuts};
  std::vector<platform::Observation> hotkeys;
  NullWrites writes;
  platform::ibus::IbusTextClient client{"bench"};
  std::unique_ptr<ControllerSession> session;

  Shell() {
    char pattern[] = "/tmp/palvo-shell-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::exit(1);
    EngineBridge::installLoggerSink();
    DesktopCoreRuntime::Configuration configuration;
    configuration.dataDirectory = fs::path(pattern) / "user";
    fs::create_directories(*configuration.dataDirectory);
    configuration.dictionariesDirectory = dictionary_dir();
    configuration.systemLocale = "en-US";
    const auto runtime = DesktopCoreRuntime::configure(configuration, preferences);
    if (!runtime) {
      std::fprintf(stderr, "shell_key_road_bench: the core was not configured\n");
      std::exit(1);
    }
    palvo::desktop_shell::DesktopRequest prepare;
    prepare.mutable_prepare();
    DesktopCoreBridge::roundtrip(prepare, DesktopCoreRuntime::settingsSnapshot(runtime->settings, preferences),
                                 "prepare", palvo::desktop_shell::DesktopResponse::kPrepare);
    declareShortcuts(shortcuts);
    hotkeys = ShortcutHotkeys::registerHandlers(shortcuts, coordinator, {});
    coordinator.shortcutAvailabilityDidChange = [this](bool on) { shortcuts.setEnabled(ShortcutHotkeys::allNames(), on); };
    client.attach(&writes);
    client.setCaret(platform::Rect{100, 100, 2, 18});
    session = std::make_unique<ControllerSession>(environment);
    session->activate(client);
  }

  // One key as IBus hands it over, down and up; only the key-down is what the benchmark times.
  bool down(std::uint32_t keyval, std::uint32_t state = 0) {
    const auto event = platform::ibus::translateKey(keyval, 0, state);
    if (road.take(event)) return true;
    return session->handle(event, client);
  }
  void up(std::uint32_t keyval, std::uint32_t state = 0) {
    const auto event = platform::ibus::translateKey(keyval, 0, state | IBUS_RELEASE_MASK);
    if (!road.take(event)) session->handle(event, client);
  }
  void press(std::uint32_t keyval) {
    down(keyval);
    up(keyval);
  }
};

Shell& shell() {
  static Shell* made = [] {
    auto* s = new Shell();
    // Populated user data: 300 held-out sentences typed and committed phrase by phrase.
    const auto sentences = palvo::bench::read_evaluation(dictionary_dir() / "evaluation.tsv");
    for (std::size_t i = 0; i < std::min<std::size_t>(300, sentences.size()); ++i) {
      for (const auto& phrase : sentences[i].phrases) {
        for (const char c : palvo::bench::typed_form(phrase.tl, true)) s->press(static_cast<unsigned char>(c));
        s->press(IBUS_KEY_Return);
      }
    }
    return s;
  }();
  return *made;
}

const std::vector<std::string>& syllables() {
  static const auto all = palvo::bench::typed_syllables(palvo::bench::read_evaluation(dictionary_dir() / "evaluation.tsv"));
  return all;
}

double percentile(std::vector<double> samples, double share) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(at, samples.size() - 1)];
}

// Each iteration types a fresh phrase of N held-out syllables; the keys of its last syllable are timed.
template <class TimedKey>
void time_keys(benchmark::State& state, TimedKey timedKey) {
  Shell& s = shell();
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto& all = syllables();
  if (all.size() < n) {
    state.SkipWithError("evaluation.tsv holds too few syllables");
    return;
  }
  std::vector<double> samples, coreSamples, shellSamples;
  std::size_t offset = 0;
  for (auto _ : state) {
    s.press(IBUS_KEY_Escape);
    if (offset + n > all.size()) offset = 0;
    double timed = 0;
    for (std::size_t i = 0; i < n; ++i) {
      for (const char c : all[offset + i]) {
        const auto keyval = static_cast<unsigned char>(c);
        if (i + 1 < n) {
          s.press(keyval);
          continue;
        }
        const double coreBefore = s.coreSeconds;
        const auto start = Clock::now();
        timedKey(s, keyval);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double core = s.coreSeconds - coreBefore;
        s.up(keyval);
        samples.push_back(seconds * 1e6);
        coreSamples.push_back(core * 1e6);
        shellSamples.push_back((seconds - core) * 1e6);
        timed += seconds;
      }
    }
    state.SetIterationTime(timed / static_cast<double>(all[offset + n - 1].size()));
    offset += n;
  }
  state.counters["p50_us"] = percentile(samples, 0.50);
  state.counters["p99_us"] = percentile(samples, 0.99);
  // Of the same keys: the time inside the core's byte entry, and the rest (the shell's share).
  state.counters["core_p99_us"] = percentile(coreSamples, 0.99);
  state.counters["shell_p99_us"] = percentile(shellSamples, 0.99);
  state.counters["keys"] = static_cast<double>(samples.size());
}

void BM_ShellKeyRoad(benchmark::State& state) {
  time_keys(state, [](Shell& s, std::uint32_t keyval) { benchmark::DoNotOptimize(s.down(keyval)); });
}
BENCHMARK(BM_ShellKeyRoad)->DenseRange(1, 30, 1)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The same keys through the composing backend alone: the controller, the key road and the replay left out.
void BM_CoreKey(benchmark::State& state) {
  time_keys(state, [](Shell& s, std::uint32_t keyval) {
    auto& controller = s.session->controller();
    const auto reply = s.backend.key(snapshotOf(platform::ibus::translateKey(keyval, 0, 0)),
                                     controller.request(&s.client, std::nullopt));
    benchmark::DoNotOptimize(reply);
  });
}
BENCHMARK(BM_CoreKey)->DenseRange(1, 30, 1)->Iterations(40)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
