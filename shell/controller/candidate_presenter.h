// What the input controller drives: the candidate window (and the symbol picker's second window) and the typing
// aids beside it. The windows themselves live elsewhere; the controller sees only these interfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/engine_settings.h"
#include "shell/controller/composing_backend.h"
#include "shell/controller/key_rules.h"
#include "shell/controller/session_coordinator.h"
#include "shell/platform/geometry.h"
#include "shell/platform/text_input_client.h"

namespace palvo::shell {

// Every operation that names an owner acts only while that session owns the window.
class CandidatePresenter {
 public:
  virtual ~CandidatePresenter() = default;
  // Shows the cells next to the caret and makes `owner` the owner; when no screen holds the caret the window is
  // cleared and has no owner.
  virtual void present(const std::vector<CandidateCellContent>& cells, bool leadCellIsUnkeyed, CandidateSlotKeySet slotKeys,
                       platform::Rect caretRect, platform::TextInputClient& client, ComposingSessionToken owner) = 0;
  // Re-renders the shown window in place.
  virtual void updateCells(const std::vector<CandidateCellContent>& cells, CandidateSlotKeySet slotKeys,
                           bool leadCellIsUnkeyed, ComposingSessionToken owner) = 0;
  // The index of the candidate under slot key 0 to 8 (shifted past an unkeyed lead cell).
  virtual std::optional<std::int64_t> candidateIndex(std::uint32_t slot, ComposingSessionToken owner) const = 0;
  virtual void navigate(CandidateNavigation direction, ComposingSessionToken owner) = 0;
  virtual std::optional<std::int64_t> selectedIndex(ComposingSessionToken owner) const = 0;
  virtual bool isShowing(ComposingSessionToken owner) const = 0;
  // With no owner whoever's window is shown goes.
  virtual void dismiss(std::optional<ComposingSessionToken> owner) = 0;
  // The caret the shown window is anchored to moved: the window goes with it, keeping its cells. A presenter whose
  // window cannot move leaves it where it is.
  virtual void followCaret(platform::Rect /*caretRect*/, ComposingSessionToken /*owner*/) {}
};

class TpsKeyboardTarget {
 public:
  virtual ~TpsKeyboardTarget() = default;
  virtual void typeTpsKeyboardGlyph(const std::string& glyph, std::int64_t generation) = 0;
};

// The on-screen phonetic-symbol keyboard: one for the process; clicks go to its target with the generation given
// at show.
class TpsKeyboardPanel {
 public:
  virtual ~TpsKeyboardPanel() = default;
  virtual void show(ComposingSessionToken owner, std::weak_ptr<TpsKeyboardTarget> target, std::int64_t generation) = 0;
  virtual void hide() = 0;
  virtual void flash(std::int64_t row, std::int64_t cap, ComposingSessionToken owner) = 0;
  virtual std::optional<ComposingSessionToken> owner() const = 0;
};

// The tone-key guide.
class TelexGuidePanel {
 public:
  virtual ~TelexGuidePanel() = default;
  virtual void show(InputMode mode, ComposingSessionToken owner) = 0;
  virtual void hideNow() = 0;
  virtual std::optional<ComposingSessionToken> owner() const = 0;
};

}  // namespace palvo::shell
