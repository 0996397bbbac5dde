// One input controller per client: it takes input ownership, sends each key down the road (ownership, delivery,
// the symbol-picker chord, the open picker, the composing road), replays the core's effects into the client and
// the windows, keeps its session's panels and preferences in step, and ends its session without losing the
// composition. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/controller/candidate_presenter.h"
#include "shell/controller/composing_backend.h"
#include "shell/controller/key_rules.h"
#include "shell/controller/session_coordinator.h"
#include "shell/platform/key_event.h"
#include "shell/platform/preference_store.h"
#include "shell/platform/shortcut_registry.h"
#include "shell/platform/text_input_client.h"
#include "shell/settings/settings_store.h"
#include "shell/strings/display_language_store.h"

namespace palvo::shell {

// What every controller of the process shares: the coordinator, the backend, the windows and the preferences.
struct ControllerEnvironment {
  ComposingSessionCoordinator& coordinator;
  ComposingBackend& backend;
  KeyRules keyRules;
  platform::PreferenceStore& settings;
  CandidatePresenter& candidates;
  CandidatePresenter& symbolPicker;
  TpsKeyboardPanel& tpsKeyboard;
  TelexGuidePanel& telexGuide;
  platform::ShortcutRegistry* shortcuts = nullptr;    // none: no symbol-picker chord
  std::function<void(const std::string&)> modeFlash;  // the short mode notice
  // Asks the core where a mode switch leads; the settings store stores the answer.
  settings::InputModeSwitcher inputModeSwitcher;
  // The texts of the mode notice; none: the Han-character texts.
  strings::DisplayLanguageStore* displayLanguage = nullptr;
};

enum class KeyDelivery { ready, inactiveSession, missingClient };

// The global-shortcut entry whose chord opens the symbol picker in the focused client.
inline constexpr std::string_view kSymbolPickerShortcutName = "showSymbolPicker";

class PalvoInputController final : public InputSessionTarget,
                                   public TpsKeyboardTarget,
                                   public std::enable_shared_from_this<PalvoInputController> {
 public:
  static std::shared_ptr<PalvoInputController> create(ControllerEnvironment& environment);

  // Framework entry points. The client of the last activation must outlive the controller's use of it: the front
  // end ends the session (`close`) before the client goes.
  void activate(platform::TextInputClient* client);
  void deactivate(platform::TextInputClient* client) { endSession(client); }
  void close() { endSession(lastClient_); }
  // True when the key is consumed; anything but key-down is never consumed.
  bool handleEvent(const platform::KeyEvent& event, platform::TextInputClient* client);
  void commitComposition(platform::TextInputClient* client) { finishComposition(client); }
  // The client's caret moved: the windows this session shows follow it.
  void caretMoved(platform::TextInputClient* client);
  void hidePalettes();

  void takeInputOwnership() override;
  void performShortcutAction(ShortcutAction action) override;
  void typeTpsKeyboardGlyph(const std::string& glyph, std::int64_t generation) override;

  // Effect replay and candidate presentation.
  ComposingRequest request(platform::TextInputClient* client, std::optional<std::int64_t> armedSwap);
  void replay(const std::vector<ComposingEffect>& effects, platform::TextInputClient& client,
              std::optional<std::int64_t> armedSwap);
  void presentCandidates(const CandidateListUpdate& update, platform::TextInputClient& client);
  std::optional<platform::Rect> caretRect(platform::TextInputClient& client, std::int64_t anchorEnd) const;
  void dismissCandidates();
  void representCandidates(bool refetch);

  // The symbol picker.
  void openSymbolPicker(platform::TextInputClient& client);
  void dismissSymbolPicker();

  // Preferences and panels.
  void applyKeyboardLayout();
  void syncTpsKeyboard();
  void syncTelexGuide();
  void switchInputMode(InputModeSwitch change);
  void flash(std::string_view stringKey);

  ComposingSessionToken sessionToken() const { return sessionToken_; }
  bool ownsInput() const { return environment_.coordinator.currentOwner() == sessionToken_; }
  bool isSessionActive() const { return isSessionActive_; }
  bool isMarkedTextVisible() const { return isMarkedTextVisible_; }
  bool isCandidateListOnScreen() const { return isCandidateListOnScreen_; }
  bool isSymbolPickerOpen() const { return !symbolPickerCells_.empty(); }
  std::int64_t tenure() const { return tenure_; }
  std::optional<KeyDelivery> lastKeyDelivery() const { return lastKeyDelivery_; }
  std::optional<std::int64_t> armedAutoSpaceCaret() const { return armedAutoSpaceCaret_; }
  const std::vector<std::string>& symbolPickerCells() const { return symbolPickerCells_; }

 private:
  explicit PalvoInputController(ControllerEnvironment& environment);

  bool handle(const KeyEventSnapshot& snapshot, platform::TextInputClient* client);
  void endSession(platform::TextInputClient* client);
  void finishComposition(platform::TextInputClient* client);
  void clearMarkedText(platform::TextInputClient& client);
  void installObservers();
  void dropObservers();
  bool matchesSymbolPickerChord(const KeyEventSnapshot& snapshot) const;
  bool isTpsMode() const;

  void presentSymbolPicker(platform::TextInputClient& client);
  bool handleSymbolPickerKey(const KeyEventSnapshot& snapshot, platform::TextInputClient& client);
  void pickSymbolCell(std::optional<std::int64_t> index, platform::TextInputClient& client);
  // Answers whether the core put the symbol into the client.
  bool insertSymbol(const std::string& symbol, platform::TextInputClient& client);

  ControllerEnvironment& environment_;
  const ComposingSessionToken sessionToken_;
  bool isMarkedTextVisible_ = false;
  bool isCandidateListOnScreen_ = false;
  std::int64_t candidateAnchorUTF16_ = 0;      // where the list on screen is anchored
  std::int64_t symbolPickerAnchorUTF16_ = 0;   // where the symbol picker is anchored
  std::int64_t tenure_ = 0;
  bool isSessionActive_ = false;
  std::optional<KeyDelivery> lastKeyDelivery_;
  std::vector<std::string> symbolPickerCells_;
  bool isSymbolPickerPlaceholderMarked_ = false;
  std::optional<platform::Shortcut> symbolPickerShortcut_;
  std::optional<std::int64_t> armedAutoSpaceCaret_;
  platform::TextInputClient* lastClient_ = nullptr;
  std::optional<KeyboardLayout> appliedKeyboardLayout_;
  std::vector<platform::Observation> observations_;
};

}  // namespace palvo::shell
