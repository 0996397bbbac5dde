// A scripted input-method framework: named fake clients, one input controller each, over one coordinator,
// backend and set of windows. Tests activate and deactivate clients, send keys, and read each client's marked
// text, selection and committed text and the windows' calls.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/controller/input_controller.h"
#include "shell/controller/testing/recording_panels.h"
#include "shell/controller/testing/scripted_core.h"
#include "shell/platform/preference_shortcut_registry.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/platform/testing/test_text_client.h"

namespace palvo::shell::testing {

// Key events as the front end hands them over.
namespace keys {
platform::KeyEvent character(std::string text, std::uint64_t modifiers = 0);
platform::KeyEvent returnKey();
platform::KeyEvent space();
platform::KeyEvent escape();
platform::KeyEvent backspace();
platform::KeyEvent down();
platform::KeyEvent digit(int value);  // main-row digit with its key code
platform::KeyEvent keyUp(platform::KeyEvent event);
platform::KeyEvent flagsChanged(std::uint64_t modifiers);
}  // namespace keys

class FrameworkHarness {
 public:
  using Runtime = ComposingBackend::Runtime;

  // Over the scripted core, with a runtime that declares no settings.
  FrameworkHarness();
  // Over another core (the real one through its byte entry) and its configured runtime.
  FrameworkHarness(DesktopCoreBridge::Transport transport, Runtime runtime);
  // Over the scripted core, with another candidate window in place of the recording one (which is then unused).
  explicit FrameworkHarness(CandidatePresenter& candidateWindow);

  platform::testing::TestTextClient& addClient(const std::string& name, std::string text = {});
  platform::testing::TestTextClient& client(const std::string& name) { return *sessions_.at(name).client; }
  PalvoInputController& controller(const std::string& name) { return *sessions_.at(name).controller; }

  void activate(const std::string& name);
  void deactivate(const std::string& name);
  // The framework closes the controller; it is gone afterwards.
  void close(const std::string& name);
  void commitComposition(const std::string& name);
  bool key(const std::string& name, const platform::KeyEvent& event);
  // One character key per code point; answers whether every key was consumed.
  bool type(const std::string& name, std::string_view text);
  // Runs preference observers and other posted work.
  void runLoop() { loop.run_until_idle(); }

  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore preferences{loop};
  platform::PreferenceShortcutRegistry shortcuts{preferences};
  ScriptedCore core;
  ComposingSessionCoordinator coordinator;
  std::vector<bool> shortcutAvailability;  // every call of the coordinator's callback
  ComposingBackend backend;
  RecordingCandidatePresenter candidates;
  RecordingCandidatePresenter symbolPicker;
  RecordingTpsKeyboard tpsKeyboard;
  RecordingTelexGuide telexGuide;
  std::vector<std::string> flashes;
  ControllerEnvironment environment;

 private:
  FrameworkHarness(DesktopCoreBridge::Transport transport, Runtime runtime, CandidatePresenter* candidateWindow);

  struct Session {
    std::unique_ptr<platform::testing::TestTextClient> client;
    std::shared_ptr<PalvoInputController> controller;
  };
  std::map<std::string, Session> sessions_;
};

}  // namespace palvo::shell::testing
