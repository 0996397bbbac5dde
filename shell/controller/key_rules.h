// The key questions the shell asks the core outside the composing road: what the shortcut recorder records,
// how a chord reads, where a mode switch leads, what a key means while the symbol picker is open, and the
// picker's symbols. The shell keeps no key tables of its own; each operation builds one request, sends it and
// maps the reply, and answers nothing on any failure (diagnostics go to the debug logger only).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/app/desktop_core_bridge.h"
#include "shell/app/desktop_core_runtime.h"
#include "shell/app/engine_settings.h"
#include "shell/app/key_event_snapshot.h"
#include "shell/platform/key_event.h"
#include "shell/platform/preference_store.h"
#include "shell/settings/settings_store.h"

namespace palvo::shell {

// The value copy of a platform key event: the key code and the repeat flag only from key-down and key-up
// events, the unmodified characters falling back to the characters.
KeyEventSnapshot snapshotOf(const platform::KeyEvent& event);

enum class CandidateNavigation { left, right, up, down, pageUp, pageDown, nextCandidate, previousCandidate };
// Wire values 1 to 8 in this order; 0 and unknown values give none.
std::optional<CandidateNavigation> candidateNavigationFromWire(int value);

struct ComposingKeyChord {
  enum class Rejection { typesRomanization, reservedKey, noKey, takenBySystem, notAGlobalKey, belongsToHost };
  // Wire values 1 to 6; 0 and unknown values give none.
  static std::optional<Rejection> rejectionFromWire(int value);

  std::string rawValue;
  std::string display;  // takes no part in equality

  friend bool operator==(const ComposingKeyChord& a, const ComposingKeyChord& b) { return a.rawValue == b.rawValue; }
};

struct KeyPress {
  enum class Kind { recorded, refused, blur, blank };
  Kind kind = Kind::blank;
  std::optional<ComposingKeyChord> chord;                   // recorded
  std::optional<ComposingKeyChord::Rejection> rejection;   // refused
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// The settings store's: it stores what the core answers.
using settings::InputModeSwitch;
using settings::InputModeSwitchAnswer;

// What a key means while the symbol picker is open.
struct SymbolPickerIntent {
  enum class Kind { navigate, pickSlot, close, confirm, closeAndPassThrough };
  Kind kind = Kind::close;
  CandidateNavigation direction = CandidateNavigation::down;  // navigate
  std::uint32_t slot = 0;                                     // pickSlot
  friend bool operator==(const SymbolPickerIntent&, const SymbolPickerIntent&) = default;
};

class KeyRules {
 public:
  using Runtime = std::function<std::shared_ptr<const DesktopCoreRuntime>()>;

  explicit KeyRules(DesktopCoreBridge::Transport transport = DesktopCoreBridge::send,
                    Runtime runtime = DesktopCoreRuntime::configured)
      : transport_(std::move(transport)), runtime_(std::move(runtime)) {}

  std::optional<KeyPress> press(const KeyEventSnapshot& snapshot) const;
  std::optional<std::variant<ComposingKeyChord, ComposingKeyChord::Rejection>> chord(
      const std::optional<std::string>& key, std::uint64_t modifiers) const;
  // The stored texts go as they are (absent as the empty text).
  std::optional<InputModeSwitchAnswer> switchInputMode(InputModeSwitch change, const std::optional<std::string>& inputMode,
                                                       const std::optional<std::string>& lastRomanizationMode) const;
  std::optional<std::vector<std::string>> symbolPickerSymbols(const std::vector<std::string>& recentSymbols) const;
  // Needs the configured runtime for its settings snapshot; without one it sends nothing.
  std::optional<SymbolPickerIntent> symbolPickerIntent(const KeyEventSnapshot& snapshot,
                                                       const platform::PreferenceStore& store) const;
  // The new list when the core says it changed; nothing otherwise.
  std::optional<std::vector<std::string>> notingRecentSymbol(const std::string& symbol,
                                                             const std::vector<std::string>& recentSymbols) const;

 private:
  DesktopCoreBridge::Transport transport_;
  Runtime runtime_;
};

}  // namespace palvo::shell
