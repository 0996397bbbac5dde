/*
 * Keeps the state of the candidate window, the keyboard and the guide in plain fields and appends
 * a line to calls for state-changing requests. The line is written before ownership is checked, so
 * calls also holds requests that were then refused. In the candidate presenter, present() takes
 * ownership without asking. After it, updateCells(), navigate() and followCaret() take effect only
 * for the token that owns the window, and the queries answer only that token. The keyboard also
 * holds a weak target, through which click() sends a glyph back.
 */
#include "shell/controller/testing/recording_panels.h"

namespace palvo::shell::testing {
namespace {

std::string name(CandidateNavigation direction) {
  // Indexed by the enumerator's value, so the names must stand in the order of
  // CandidateNavigation, and a new direction needs a name here or the read runs past the array.
  constexpr const char* kNames[] = {"left", "right", "up", "down", "pageUp", "pageDown", "next", "previous"};
  return kNames[static_cast<int>(direction)];
}

std::string texts(const std::vector<CandidateCellContent>& cells) {
  std::string out;
  // The space depends on what has been joined so far, so cells "A" and "B" give "A B", while an
  // empty first cell leaves no leading space.
  for (const auto& cell : cells) out += (out.empty() ? "" : " ") + cell.text;
  return out;
}

}  // namespace

void RecordingCandidatePresenter::present(const std::vector<CandidateCellContent>& shownCells, bool leadUnkeyed,
                                          CandidateSlotKeySet, platform::Rect caretRect, platform::TextInputClient&,
                                          ComposingSessionToken token) {
  calls.push_back("present(" + texts(shownCells) + ", " + std::to_string(token.value) + ")");
  lastCaretRect = caretRect;
  // The caret rectangle is already stored here, so a test can see where the window was asked to go
  // although nothing is shown.
  if (!placeable) {
    owner.reset();
    cells.clear();
    highlighted.reset();
    return;
  }
  owner = token;
  cells = shownCells;
  leadCellIsUnkeyed = leadUnkeyed;
  // A new list starts with its first cell highlighted, even when that lead cell has no slot key.
  highlighted = cells.empty() ? std::nullopt : std::optional<std::int64_t>(0);
}

void RecordingCandidatePresenter::updateCells(const std::vector<CandidateCellContent>& newCells, CandidateSlotKeySet,
                                              bool leadUnkeyed, ComposingSessionToken token) {
  calls.push_back("updateCells(" + texts(newCells) + ", " + std::to_string(token.value) + ")");
  // Unlike present(), an update leaves the highlight and the caret rectangle as they were.
  if (owner != token) return;
  cells = newCells;
  leadCellIsUnkeyed = leadUnkeyed;
}

std::optional<std::int64_t> RecordingCandidatePresenter::candidateIndex(std::uint32_t slot,
                                                                        ComposingSessionToken token) const {
  if (owner != token) return std::nullopt;
  // An unkeyed lead cell shifts the slots by one: with three cells, slots 0 and 1 give cells 1 and
  // 2, and slot 2 gives 3, which is out of range. Widening before the addition keeps a large slot
  // from wrapping.
  const auto index = static_cast<std::int64_t>(slot) + (leadCellIsUnkeyed ? 1 : 0);
  if (index >= static_cast<std::int64_t>(cells.size())) return std::nullopt;
  return index;
}

void RecordingCandidatePresenter::navigate(CandidateNavigation direction, ComposingSessionToken token) {
  calls.push_back("navigate(" + name(direction) + ", " + std::to_string(token.value) + ")");
  if (owner != token || cells.empty() || !highlighted) return;
  const auto last = static_cast<std::int64_t>(cells.size()) - 1;
  switch (direction) {
    case CandidateNavigation::down:
    case CandidateNavigation::right:
    case CandidateNavigation::nextCandidate:
      // Movement stops at the ends instead of wrapping: with three cells, down from 2 stays at 2
      // and up from 0 stays at 0.
      highlighted = std::min(*highlighted + 1, last);
      break;
    case CandidateNavigation::up:
    case CandidateNavigation::left:
    case CandidateNavigation::previousCandidate:
      highlighted = std::max<std::int64_t>(*highlighted - 1, 0);
      break;
    // Page moves are logged but leave the highlight alone.
    default:
      break;
  }
}

std::optional<std::int64_t> RecordingCandidatePresenter::selectedIndex(ComposingSessionToken token) const {
  if (!isShowing(token)) return std::nullopt;
  return highlighted;
}

bool RecordingCandidatePresenter::isShowing(ComposingSessionToken token) const {
  // An owner with an empty list does not count as showing, so present() with no cells gives false
  // here.
  return owner == token && !cells.empty();
}

void RecordingCandidatePresenter::dismiss(std::optional<ComposingSessionToken> token) {
  calls.push_back("dismiss(" + (token ? std::to_string(token->value) : std::string("any")) + ")");
  // No token closes the window whoever owns it; a token that is not the owner's changes nothing.
  if (token && owner != *token) return;
  owner.reset();
  cells.clear();
  highlighted.reset();
}

void RecordingCandidatePresenter::followCaret(platform::Rect caretRect, ComposingSessionToken token) {
  calls.push_back("followCaret(" + std::to_string(token.value) + ")");
  if (owner == token) lastCaretRect = caretRect;
}

std::string RecordingCandidatePresenter::shown() const { return texts(cells); }

void RecordingTpsKeyboard::show(ComposingSessionToken token, std::weak_ptr<TpsKeyboardTarget> target,
                                std::int64_t shownGeneration) {
  calls.push_back("show(" + std::to_string(token.value) + ", " + std::to_string(shownGeneration) + ")");
  owner_ = token;
  target_ = std::move(target);
  generation = shownGeneration;
  visible = true;
}

void RecordingTpsKeyboard::hide() {
  calls.push_back("hide");
  owner_.reset();
  target_.reset();
  // The generation is kept, but with the target gone a later click() does nothing.
  visible = false;
}

void RecordingTpsKeyboard::flash(std::int64_t row, std::int64_t cap, ComposingSessionToken token) {
  calls.push_back("flash(" + std::to_string(row) + ", " + std::to_string(cap) + ", " + std::to_string(token.value) + ")");
}

void RecordingTpsKeyboard::click(const std::string& glyph) {
  // The target may have been destroyed since show(), hence the lock; the glyph goes out with the
  // generation of the last show().
  if (auto target = target_.lock()) target->typeTpsKeyboardGlyph(glyph, generation);
}

void RecordingTelexGuide::show(InputMode shownMode, ComposingSessionToken token) {
  calls.push_back("show(" + std::string(kInputModes.rawValue(shownMode)) + ", " + std::to_string(token.value) + ")");
  owner_ = token;
  mode = shownMode;
  visible = true;
}

void RecordingTelexGuide::hideNow() {
  calls.push_back("hideNow");
  owner_.reset();
  // The mode stays readable after hiding, so visible, not mode, tells whether the guide is up.
  visible = false;
}

}  // namespace palvo::shell::testing
