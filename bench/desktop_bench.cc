// The road of a key as the shell will take it, beside the engine's own road, in one process over the bundled
// dictionary: per-key p50 and p99 by the number of syllables in the buffer.
//   BM_EngineRoad:  palvo-type's session over `process_request_bytes` (append, then fetch at position).
//   BM_DesktopRoad: a key event through `desktop_request_bytes` (key translation, bindings, intent, the same two
//                   engine requests, the candidate cells and the session reply).
// The difference of the two at one length is what the desktop layer adds to a key; BM_DesktopRoad also times
// its engine exchanges and reports the rest of each key (`own_p50_us`, `own_p99_us`), the desktop layer's own
// work measured on the same keys.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/dictionary_dir.h"
#include "bench/evaluation_lines.h"
#include "desktop/core/engine/bridge.h"
#include "desktop_shell.pb.h"
#include "engine/ffi/palvo_core.h"
#include "shell/app/desktop_core_bridge.h"
#include "tools/palvo-type/type_session.h"

namespace {

namespace fs = std::filesystem;
using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::DesktopResponse;
using palvo::shell::DesktopCoreBridge;
using palvo::type::Key;
using palvo::type::KeyKind;
using palvo::type::TypeSession;
using Clock = std::chrono::steady_clock;

using palvo::bench::dictionary_dir;

// The held-out syllables, each as its TL letters and tone digit, one key per character.
const std::vector<std::vector<std::string>>& syllables() {
  static const auto all = [] {
    std::vector<std::vector<std::string>> keys;
    for (const std::string& syllable :
         palvo::bench::typed_syllables(palvo::bench::read_evaluation(dictionary_dir() / "evaluation.tsv"))) {
      std::vector<std::string> typed;
      for (const char c : syllable) typed.emplace_back(1, c);
      if (!typed.empty()) keys.push_back(std::move(typed));
    }
    return keys;
  }();
  return all;
}

double percentile(std::vector<double> samples, double share) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(at, samples.size() - 1)];
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "desktop_bench: %s\n", what.c_str());
  std::exit(1);
}

DesktopResponse desktop(const DesktopRequest& request, std::string& buffer) {
  buffer.clear();
  request.AppendToString(&buffer);
  const PalvoByteVector out = desktop_request_bytes(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size());
  DesktopResponse response;
  const bool decoded = response.ParseFromArray(out.ptr, static_cast<int>(out.len));
  palvo_byte_vector_free(out);
  if (!decoded || response.error() != palvo::engine::OK) fail("the desktop core refused a request");
  return response;
}

// The process's desktop core, configured over the bundled dictionary without user data, prepared, and owned by
// session 1; made once.
void desktop_ready() {
  static const bool ready = [] {
    std::string buffer;
    DesktopRequest configure;
    configure.mutable_configure()->set_dictionaries_directory(dictionary_dir().string());
    configure.mutable_configure()->set_dictionary_stamp(1);
    desktop(configure, buffer);
    DesktopRequest prepare;
    prepare.mutable_prepare();
    if (!desktop(prepare, buffer).prepare().has_lexicon()) fail("the dictionary did not install");
    DesktopRequest activate;
    activate.mutable_activate()->set_token(1);
    desktop(activate, buffer);
    return true;
  }();
  (void)ready;
}

// One keystroke on each road; `text` empty means Escape.
class Road {
 public:
  virtual ~Road() = default;
  virtual void press(const std::string& text) = 0;
  // Nanoseconds the last press spent in the engine, where the road can tell; else negative.
  virtual std::int64_t engine_ns() const { return -1; }
};

class EngineRoad final : public Road {
 public:
  EngineRoad() {
    auto session = TypeSession::open({palvo::type::InputMode::Tl, dictionary_dir(), std::nullopt});
    if (!session) fail(session.error());
    session_ = std::move(*session);
  }
  void press(const std::string& text) override {
    const Key key = text.empty() ? Key{KeyKind::Escape, {}} : Key{KeyKind::Text, text};
    if (auto done = session_->press(key); !done) fail(done.error());
  }

 private:
  std::unique_ptr<TypeSession> session_;
};

class DesktopRoad final : public Road {
 public:
  DesktopRoad() { desktop_ready(); }
  void press(const std::string& text) override {
    engine_ns_.store(0, std::memory_order_relaxed);
    palvo_desktop_core::engine::bridge::time_dispatcher_exchanges(&engine_ns_);
    press_timed(text);
    palvo_desktop_core::engine::bridge::time_dispatcher_exchanges(nullptr);
  }
  std::int64_t engine_ns() const override { return engine_ns_.load(std::memory_order_relaxed); }

 private:
  void press_timed(const std::string& text) {
    DesktopRequest request;
    auto* key = request.mutable_key();
    key->set_token(1);
    auto* event = key->mutable_event();
    if (text.empty()) {
      event->set_key_code(53);
      event->set_characters("\x1B");
      event->set_characters_ignoring_modifiers("\x1B");
    } else {
      event->set_characters(text);
      event->set_characters_ignoring_modifiers(text);
    }
    // The shell shows the list after the first key of a composition, so its panel says so.
    key->mutable_panel()->set_is_list_on_screen(listed_);
    if (listed_) key->mutable_panel()->set_selected_index(0);
    // The shell's own road: its encoding, the core's entry, its reading of the answer.
    const auto decoded = DesktopCoreBridge::sessionAnswer(std::move(request), settings_, "key", replies_);
    if (!decoded || (*decoded)->error != palvo::engine::OK) fail("the desktop core refused a key");
    const DesktopCoreBridge::SessionAnswer& answer = **decoded;
    listed_ = false;
    for (const auto& effect : answer.effects) {
      if (effect.kind == palvo::desktop_shell::Effect::kCandidatesChanged) listed_ = true;
    }
  }

  // The shell sends the settings the user stored with every key: here a chosen input mode and one switch.
  static palvo::desktop_shell::SettingsSnapshot stored_settings() {
    palvo::desktop_shell::SettingsSnapshot snapshot;
    auto* mode = snapshot.add_entries();
    mode->set_name("inputMode");
    mode->mutable_value()->set_text("tl");
    auto* swapped = snapshot.add_entries();
    swapped->set_name("isTranslateSwapped");
    swapped->mutable_value()->set_boolean(false);
    return snapshot;
  }

  const std::optional<palvo::desktop_shell::SettingsSnapshot> settings_ = stored_settings();
  DesktopCoreBridge::ReplyArena replies_;
  bool listed_ = false;
  std::atomic<std::int64_t> engine_ns_{0};
};

// Each iteration types a fresh phrase of N held-out syllables; the keys of its last syllable are timed one by
// one, so the figures are keystrokes made with N syllables in the buffer.
void time_keystrokes(benchmark::State& state, Road& road) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto& all = syllables();
  if (all.size() < n) {
    state.SkipWithError("evaluation.tsv holds too few syllables");
    return;
  }
  std::vector<double> samples;
  std::vector<double> own;  // the key less its engine exchanges, where the road times them
  std::size_t offset = 0;
  for (auto _ : state) {
    road.press({});
    if (offset + n > all.size()) offset = 0;
    double timed = 0;
    for (std::size_t s = 0; s < n; ++s) {
      for (const std::string& key : all[offset + s]) {
        const auto start = Clock::now();
        road.press(key);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (s + 1 == n) {
          samples.push_back(seconds * 1e6);
          const std::int64_t engine = road.engine_ns();
          if (engine >= 0) own.push_back(seconds * 1e6 - static_cast<double>(engine) / 1e3);
          timed += seconds;
        }
      }
    }
    offset += n;
    state.SetIterationTime(timed / static_cast<double>(all[offset - 1].size()));
  }
  road.press({});
  state.counters["p50_us"] = percentile(samples, 0.50);
  state.counters["p99_us"] = percentile(samples, 0.99);
  state.counters["keys"] = static_cast<double>(samples.size());
  if (!own.empty()) {
    state.counters["own_p50_us"] = percentile(own, 0.50);
    state.counters["own_p99_us"] = percentile(own, 0.99);
  }
}

// The first keys of a road load what the engine maps lazily; they are typed once before anything is timed.
template <class R>
R& warmed() {
  static R road;
  static const bool ready = [] {
    for (std::size_t s = 0; s < syllables().size() && s < 30; ++s) {
      for (const std::string& key : syllables()[s]) road.press(key);
    }
    road.press({});
    return true;
  }();
  (void)ready;
  return road;
}

void BM_EngineRoad(benchmark::State& state) {
  auto& road = warmed<EngineRoad>();
  time_keystrokes(state, road);
}

void BM_DesktopRoad(benchmark::State& state) {
  auto& road = warmed<DesktopRoad>();
  time_keystrokes(state, road);
}

// Interleaved by length, so that both roads at one length meet the same machine load. PALVO_BENCH_PHRASES sets
// the phrases typed per length (default 40); more give a steadier p99 on a busy machine.
void register_roads() {
  std::int64_t phrases = 40;
  if (const char* text = std::getenv("PALVO_BENCH_PHRASES"); text != nullptr && std::atoi(text) > 0) {
    phrases = std::atoi(text);
  }
  for (int n = 1; n <= 30; ++n) {
    benchmark::RegisterBenchmark("BM_EngineRoad", BM_EngineRoad)->Arg(n)->Iterations(phrases)->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_DesktopRoad", BM_DesktopRoad)->Arg(n)->Iterations(phrases)->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_roads();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
