// Stateless queries on two threads while a third configures and sends snapshots on the locked lane. Run under
// ThreadSanitizer this shows the lanes share nothing unguarded; under the other builds it checks every answer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "desktop/ffi/answer.h"
#include "desktop/ffi/runtime.h"
#include "engine/common/tests/log_capture.h"

namespace palvo_macos_ffi {
namespace {

using palvo::desktop_shell::DesktopRequest;
using palvo::desktop_shell::DesktopResponse;
using palvo::desktop_shell::SettingsSnapshot;
using runtime::Shell;

constexpr int kRounds = 400;

DesktopResponse exchange(Shell& shell, const DesktopRequest& request) {
  const std::string bytes = request.SerializeAsString();
  const auto out = answer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), shell);
  DesktopResponse response;
  EXPECT_TRUE(response.ParseFromArray(out.data(), static_cast<int>(out.size())));
  return response;
}

SettingsSnapshot snapshot(int round) {
  SettingsSnapshot s;
  auto* mode = s.add_entries();
  mode->set_name("inputMode");
  mode->mutable_value()->set_text(round % 3 == 0 ? "tl" : round % 3 == 1 ? "poj" : "tps");
  auto* swapped = s.add_entries();
  swapped->set_name("isTranslateSwapped");
  swapped->mutable_value()->set_boolean(round % 2 == 0);
  return s;
}

TEST(ShellConcurrency, QueriesRunBesideTheLockedLane) {
  Shell shell;
  palvo::test_log::Capture logs;  // refusals are logged from every thread; the sink only ever is tried
  std::atomic<bool> configured_seen{false};
  std::atomic<int> failures{0};

  const auto queries = [&](int seed) {
    for (int round = 0; round < kRounds; ++round) {
      DesktopRequest to_tps;
      to_tps.mutable_switch_input_mode()->set_input_mode(seed % 2 == 0 ? "tl" : "poj");
      to_tps.mutable_switch_input_mode()->set_toggle_tps(true);
      if (exchange(shell, to_tps).switch_input_mode().input_mode() != "tps") ++failures;

      DesktopRequest shortcuts;
      shortcuts.mutable_composing_shortcuts();
      *shortcuts.mutable_settings() = snapshot(round + seed);
      // Each query reads its own snapshot, whatever the locked lane has in force.
      const DesktopResponse table = exchange(shell, shortcuts);
      const bool tps = (round + seed) % 3 == 2;
      if (table.composing_shortcuts().actions_size() != 7 ||
          table.composing_shortcuts().slot_keys() != (tps ? "1–9, Num 1–9" : "qwdfzxvy;")) {
        ++failures;
      }

      // The built-in symbol table is loaded once, by whichever thread comes first.
      DesktopRequest symbols;
      symbols.mutable_symbol_picker_symbols()->add_recent_symbols("→");
      const DesktopResponse listed = exchange(shell, symbols);
      if (listed.symbol_picker_symbols().symbols_size() != 123 || listed.symbol_picker_symbols().symbols(0) != "→") {
        ++failures;
      }

      DesktopRequest search;
      search.mutable_dictionary_search()->set_query("tai");
      *search.mutable_settings() = snapshot(round);
      const bool was_configured = configured_seen.load();
      // Refused until configure is seen, served from then on: the runtime is read safely beside its writer.
      const auto searched = exchange(shell, search).error();
      if (was_configured ? searched != palvo::engine::OK
                         : searched != palvo::engine::OK && searched != palvo::engine::FAIL_INVARIANT) {
        ++failures;
      }
      if (was_configured && shell.runtime() == nullptr) ++failures;

      // A reader of the document in force, as the engine requests of a search will be.
      const auto in_force = shell.current_settings();
      (void)in_force->engine_settings();
    }
  };
  const auto locked = [&] {
    DesktopRequest configure;
    configure.mutable_configure()->set_data_directory("/data");
    for (int round = 0; round < kRounds; ++round) {
      if (round == kRounds / 4) {
        if (!exchange(shell, configure).has_configure()) ++failures;
        configured_seen = true;
      }
      DesktopRequest version;
      version.mutable_version();
      *version.mutable_settings() = snapshot(round);
      if (exchange(shell, version).version().version() != "3.9.0") ++failures;
      DesktopRequest key;
      key.mutable_key()->set_token(1);
      *key.mutable_settings() = snapshot(round + 1);
      if (exchange(shell, key).error() != palvo::engine::FAIL_INVARIANT) ++failures;  // refused: document put back
    }
  };

  std::vector<std::thread> threads;
  threads.emplace_back(queries, 0);
  threads.emplace_back(queries, 1);
  threads.emplace_back(locked);
  for (auto& t : threads) t.join();

  EXPECT_EQ(failures.load(), 0);
  // The last version request's snapshot stays in force; every refused key put its predecessor back.
  const auto in_force = shell.current_settings();
  EXPECT_EQ(in_force->text("inputMode"), snapshot(kRounds - 1).entries(0).value().text());
}

}  // namespace
}  // namespace palvo_macos_ffi
