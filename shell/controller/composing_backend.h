// The shell's one user of the core's session requests: it sends them for the session that owns input, fills each
// request's panel state from what the candidate window shows, turns the core's wire effects into effects the
// controller replays, and brings the session back after an internal failure of the core. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "desktop_shell.pb.h"
#include "shell/app/desktop_core_bridge.h"
#include "shell/app/desktop_core_runtime.h"
#include "shell/app/key_event_snapshot.h"
#include "shell/controller/key_rules.h"
#include "shell/controller/session_coordinator.h"
#include "shell/platform/preference_store.h"

namespace palvo::shell {

// The context of one session request, built by the controller for every request it makes.
struct ComposingRequest {
  ComposingSessionToken token;
  platform::PreferenceStore* settings = nullptr;
  bool isListOnScreen = false;
  std::function<std::optional<std::int64_t>()> selectedIndex;
  std::function<std::optional<std::int64_t>(std::uint32_t slot)> candidateIndexForSlot;
  // Present only with an armed automatic-space caret: whether the space is still in place before it.
  std::function<bool()> isArmedSwapIntact;
};

struct CandidateCellContent {
  std::string text;
  std::optional<std::string> annotation;
  friend bool operator==(const CandidateCellContent&, const CandidateCellContent&) = default;
};

struct CandidateListUpdate {
  std::vector<CandidateCellContent> cells;
  bool leadsWithLiteralRoman = false;  // the first cell is the typed text itself and has no slot key
  std::int64_t anchorEndUTF16 = 0;     // client offset after which the window is anchored
  friend bool operator==(const CandidateListUpdate&, const CandidateListUpdate&) = default;
};

namespace effect {
struct SetMarkedText {
  std::string text;
  std::int64_t caretUTF16 = 0;
  friend bool operator==(const SetMarkedText&, const SetMarkedText&) = default;
};
struct InsertText {
  std::string text;
  friend bool operator==(const InsertText&, const InsertText&) = default;
};
struct SwapPrecedingSpace {
  std::string replacement;
  friend bool operator==(const SwapPrecedingSpace&, const SwapPrecedingSpace&) = default;
};
struct CandidatesChanged {
  CandidateListUpdate update;
  friend bool operator==(const CandidatesChanged&, const CandidatesChanged&) = default;
};
struct Navigate {
  CandidateNavigation direction;
  friend bool operator==(const Navigate&, const Navigate&) = default;
};
struct TpsKeyboardKeyTyped {
  std::int64_t row = 0;
  std::int64_t cap = 0;
  friend bool operator==(const TpsKeyboardKeyTyped&, const TpsKeyboardKeyTyped&) = default;
};
struct ClearMarkedText {
  friend bool operator==(const ClearMarkedText&, const ClearMarkedText&) = default;
};
struct ArmSwap {
  friend bool operator==(const ArmSwap&, const ArmSwap&) = default;
};
struct CandidatesClosed {
  friend bool operator==(const CandidatesClosed&, const CandidatesClosed&) = default;
};
}  // namespace effect

using ComposingEffect = std::variant<effect::SetMarkedText, effect::InsertText, effect::SwapPrecedingSpace,
                                     effect::CandidatesChanged, effect::Navigate, effect::TpsKeyboardKeyTyped,
                                     effect::ClearMarkedText, effect::ArmSwap, effect::CandidatesClosed>;

struct ComposingKeyReply {
  bool consumed = false;
  std::vector<ComposingEffect> effects;
  friend bool operator==(const ComposingKeyReply&, const ComposingKeyReply&) = default;
};

struct CandidateListRepresentation {
  enum class Kind { unchanged, closed, list };
  Kind kind = Kind::unchanged;
  std::optional<CandidateListUpdate> update;  // list
  static CandidateListRepresentation of(Kind kind, std::optional<CandidateListUpdate> update = std::nullopt) {
    CandidateListRepresentation representation;
    representation.kind = kind;
    representation.update = std::move(update);
    return representation;
  }
};

class ComposingBackend {
 public:
  using Runtime = std::function<std::shared_ptr<const DesktopCoreRuntime>()>;
  using PunctuationCheck = std::function<bool(std::string_view symbol)>;

  // The process's backend over the shared coordinator, the configured runtime and the core's byte entry.
  static ComposingBackend& shared();

  ComposingBackend(ComposingSessionCoordinator& coordinator, Runtime runtime, DesktopCoreBridge::Transport transport,
                   PunctuationCheck isAttachingPunctuation);

  void activate(ComposingSessionToken token, platform::PreferenceStore& settings);
  void release(ComposingSessionToken token, platform::PreferenceStore& settings);
  std::optional<ComposingKeyReply> key(const KeyEventSnapshot& snapshot, const ComposingRequest& request);
  std::optional<std::vector<ComposingEffect>> commitComposition(const ComposingRequest& request);
  std::optional<std::vector<ComposingEffect>> commitForSymbolPicker(const ComposingRequest& request);
  std::optional<std::vector<ComposingEffect>> insertSymbol(const std::string& symbol, const ComposingRequest& request);
  std::optional<std::vector<ComposingEffect>> tpsKeyboardPress(const std::string& glyph,
                                                               const ComposingRequest& request);
  std::optional<CandidateListRepresentation> represent(bool refetch, const ComposingRequest& request);
  // A cancel without settings; answers the effects that bring the client back.
  std::vector<ComposingEffect> recoverFromInternalFailure(ComposingSessionToken token);
  bool passThroughMaySwap(const KeyEventSnapshot& snapshot, const platform::PreferenceStore& settings);

  bool isOwnerComposing() const { return isOwnerComposing_; }
  ComposingSessionCoordinator& coordinator() const { return coordinator_; }

  // One effect of a session answer; none for an effect that has no meaning here.
  static std::optional<ComposingEffect> effectOf(const DesktopCoreBridge::SessionAnswer& answer,
                                                 const DesktopCoreBridge::SessionAnswer::Effect& wire);

 private:
  struct Outcome {
    enum class Kind { answered, notAnswered, internalFailure };
    Kind kind = Kind::notAnswered;
    bool handled = false;
    std::vector<ComposingEffect> effects;
    bool isComposing = false;
    static Outcome of(Kind kind) {
      Outcome outcome;
      outcome.kind = kind;
      return outcome;
    }
  };

  bool owns(ComposingSessionToken token) const { return coordinator_.currentOwner() == token; }
  std::optional<desktop_shell::SettingsSnapshot> snapshot(const platform::PreferenceStore& settings) const;
  Outcome exchange(desktop_shell::DesktopRequest request, const std::optional<desktop_shell::SettingsSnapshot>& settings,
                   std::string_view op);
  static desktop_shell::PanelState panel(const ComposingRequest& request, bool swapAvailable);
  std::optional<std::vector<ComposingEffect>> effectsOf(Outcome outcome, ComposingSessionToken token);

  ComposingSessionCoordinator& coordinator_;
  Runtime runtime_;
  DesktopCoreBridge::Transport transport_;
  PunctuationCheck isAttachingPunctuation_;
  // Every session answer is read here; `exchange` copies out what it keeps before it returns.
  DesktopCoreBridge::ReplyArena replies_;
  bool isOwnerComposing_ = false;
};

}  // namespace palvo::shell
