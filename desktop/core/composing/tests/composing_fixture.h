// A composing manager and its candidate source over a scripted engine, with settings a test sets
// by name, and recorded effects written as short texts so that scenarios read as tables.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/core/composing/manager.h"
#include "desktop/core/composing/recording_surface.h"
#include "desktop/core/engine/testing/scripted_engine.h"
#include "desktop/core/snapshot_settings.h"

namespace palvo_desktop_core::composing::testing {

namespace wire = palvo::engine;
using engine::testing::Reply;
using engine::testing::ScriptedEngine;

class FixedClock final : public Clock {
 public:
  std::int64_t now_ms() const override { return now; }
  std::int64_t now = 1'700'000'000'000;
};

// "marked tâi|3", "clear", "insert 臺灣", "swap , ", "arm", "closed", "navigate 6", "cap 0/3", and a list as
// "list 臺灣(tâi-uân) tâi lead anchor=7": each cell's text with its annotation in brackets.
std::string describe(const palvo::desktop_shell::Effect& effect);
std::vector<std::string> describe(const std::vector<palvo::desktop_shell::Effect>& effects);

class ComposingRig {
 public:
  ComposingRig();

  // Stores one setting and installs the new document.
  void set(std::string_view name, bool value);
  void set(std::string_view name, std::string value);
  const SettingsDocument& document() const { return *settings->current(); }

  RecordingSurface surface(palvo::desktop_shell::PanelState panel = {}) const {
    return RecordingSurface(std::move(panel), candidates);
  }

  ScriptedEngine engine;
  EngineBridge bridge{engine};
  EngineNextWord next_word{bridge};
  FixedClock clock;
  std::shared_ptr<SnapshotSettings> settings = std::make_shared<SnapshotSettings>();
  ComposingManager manager{settings, next_word, clock, bridge};
  CandidateSource candidates;

 private:
  std::shared_ptr<SettingsDocument> building_ = std::make_shared<SettingsDocument>();
};

// A candidate as the engine lists it.
wire::CandidateMessage candidate(std::string roman, std::optional<std::string> hanji,
                                 wire::CellScript script = static_cast<wire::CellScript>(0),
                                 std::uint32_t consumed = 0);
// A fetch answer holding these candidates and this preedit.
wire::ComposingResponse listing(std::vector<wire::CandidateMessage> candidates, std::string raw,
                                std::string display, std::uint32_t caret);

palvo::desktop_shell::PanelState panel(std::optional<std::uint32_t> selected, bool swap_available = false,
                                       std::vector<std::pair<std::uint32_t, std::uint32_t>> slots = {});

}  // namespace palvo_desktop_core::composing::testing
