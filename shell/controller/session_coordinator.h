// Which controller session owns input, which sessions are live, and for whom the global shortcuts are armed.
// The core keeps its own owner; this is the shell's record, used on the main thread only (the token counter
// aside).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace palvo::shell {

struct ComposingSessionToken {
  std::uint64_t value = 0;

  // A process-wide counter under a lock: the first token is 1 and none is handed out twice.
  static ComposingSessionToken mint();

  friend bool operator==(const ComposingSessionToken&, const ComposingSessionToken&) = default;
};

// The global shortcut actions, in the order the settings list them.
enum class ShortcutAction {
  toggleRomanization,
  toggleTps,
  toggleTranslateSwapped,
  cycleCandidateDisplayMode,
  showSymbolPicker,
  showTelexGuide,
  showTpsKeyboard,
  openLastSettingsPane,
};

class ShortcutActionTarget {
 public:
  virtual ~ShortcutActionTarget() = default;
  virtual void performShortcutAction(ShortcutAction action) = 0;
};

class InputSessionTarget : public ShortcutActionTarget {
 public:
  virtual void takeInputOwnership() = 0;
};

class ComposingSessionCoordinator {
 public:
  // The process's coordinator, created on first use.
  static ComposingSessionCoordinator& shared();

  std::optional<ComposingSessionToken> currentOwner() const { return currentOwner_; }
  bool isOwnerLive() const;
  bool areShortcutsArmed() const { return areShortcutsArmed_; }
  std::shared_ptr<ShortcutActionTarget> shortcutTarget() const { return shortcutTarget_.lock(); }

  // Answers whether the owner changed; a change disarms the shortcuts.
  bool claim(ComposingSessionToken token);
  void release(ComposingSessionToken token);
  // Arms for `target` when `token` owns input; arming again calls the callback again.
  void armShortcuts(const std::shared_ptr<ShortcutActionTarget>& target, ComposingSessionToken token);
  void disarmShortcuts();

  void registerActiveSession(const std::shared_ptr<InputSessionTarget>& target, ComposingSessionToken token);
  void unregisterActiveSession(ComposingSessionToken token);
  // Gives input to the one live session left, when exactly one is left and the owner is gone.
  void resumeWaitingSession();

  // To the armed target; with none alive the action is dropped and the shortcuts disarmed.
  void performShortcutAction(ShortcutAction action);

  // Installed once at start-up: enables the hot keys on true, disables them on false.
  std::function<void(bool)> shortcutAvailabilityDidChange;

  // The live sessions' tokens, in registration order (for tests and diagnostics).
  std::vector<ComposingSessionToken> activeTokens() const;

 private:
  struct ActiveSession {
    ComposingSessionToken token;
    std::weak_ptr<InputSessionTarget> target;
  };
  void prune(std::optional<ComposingSessionToken> token);

  std::optional<ComposingSessionToken> currentOwner_;
  std::vector<ActiveSession> activeSessions_;
  std::weak_ptr<ShortcutActionTarget> shortcutTarget_;
  bool areShortcutsArmed_ = false;
};

}  // namespace palvo::shell
