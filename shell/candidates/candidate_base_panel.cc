/*
 * Places a candidate window beside the text caret and keeps the state its layouts share. present
 * records the caret; replace, follow and anchoredFrame work from that record until hide clears it,
 * so an empty lastCaretRect means there is no anchor. Layouts use resolveMetrics and
 * refreshCellDecorations to settle the cell arrangement and slot labels. The mouse handlers
 * separate a drag, which moves the window, from a click, which goes to selectAt.
 */
#include "shell/candidates/candidate_base_panel.h"

#include <algorithm>

namespace palvo::shell::candidates {

// makeWindow receives a panel still under construction: labels_, the drag state and the derived
// layout do not exist yet. The maker may keep the reference but must not ask for cells.
CandidateBasePanel::CandidateBasePanel(CandidateWindowStyle windowStyle, CandidateMetrics built,
                                       CandidateMeasureCache& cache, const platform::Screens& screens,
                                       const PanelWindowMaker& makeWindow)
    : style(windowStyle),
      configuredMetrics(built),
      metrics(built),
      cache_(cache),
      screens_(screens),
      window_(makeWindow(*this)) {}

bool CandidateBasePanel::present(Size size, Rect caret, std::int32_t hostWindowLevel,
                                 std::optional<std::string> hostBundle, CandidateAppearance forced) {
  // Looked up before anything is stored, so a false return leaves the previous caret, appearance
  // and window as they were.
  const auto screen = screenContaining(screens_.screens(), {caret.x, caret.y});
  if (!screen) return false;
  lastCaretRect = caret;
  hostBundleIdentifier = std::move(hostBundle);
  appearance = forced;
  windowLevel = levelAbove(hostWindowLevel);
  window_->showAt(candidatePanelFrame(caret, size, screen->visibleFrame));
  window_->update();
  return true;
}

void CandidateBasePanel::replace(Size size) {
  // size() is the frame on show, which candidatePanelFrame may have cut to fit the screen; this->
  // is needed because the parameter hides the method.
  if (size == this->size()) return;
  if (!window_->isVisible() || lastCaretRect == Rect{}) return;
  const auto screen = screenContaining(screens_.screens(), {lastCaretRect.x, lastCaretRect.y});
  if (!screen) return;
  window_->showAt(candidatePanelFrame(lastCaretRect, size, screen->visibleFrame));
  window_->update();
}

void CandidateBasePanel::follow(Rect caret) {
  if (!window_->isVisible() || lastCaretRect == Rect{} || caret == lastCaretRect) return;
  const auto screen = screenContaining(screens_.screens(), {caret.x, caret.y});
  if (!screen) return;
  lastCaretRect = caret;
  window_->showAt(candidatePanelFrame(caret, size(), screen->visibleFrame));
}

std::optional<Rect> CandidateBasePanel::anchoredFrame(Size size) const {
  if (lastCaretRect == Rect{}) return std::nullopt;
  const auto screen = screenContaining(screens_.screens(), {lastCaretRect.x, lastCaretRect.y});
  if (!screen) return std::nullopt;
  return candidatePanelFrame(lastCaretRect, size, screen->visibleFrame);
}

void CandidateBasePanel::hide() {
  window_->hide();
  lastCaretRect = {};
}

// Starts from configuredMetrics, not from metrics, so the change is reversible: stacked cells
// become inlined while no cell has an annotation and return to stacked once one does.
void CandidateBasePanel::resolveMetrics(const std::vector<CandidateCellContent>& cells) {
  const bool annotated = std::ranges::any_of(cells, [](const auto& cell) { return cell.annotation.has_value(); });
  if (!annotated && configuredMetrics.cellArrangement == CandidateCellArrangement::stacked) {
    metrics = CandidateMetrics(configuredMetrics.size, configuredMetrics.fontSelection,
                               CandidateCellArrangement::inlined, cache_);
  } else {
    metrics = configuredMetrics;
  }
}

void CandidateBasePanel::refreshCellDecorations() {
  // Set before the labels, because it shifts them. With an unkeyed lead cell in slot 0, the first
  // key labels slot 1; once slot 0 shows another index, say 5, the shift is 0 and the first key
  // labels 5.
  literalShown_ = leadCellIsUnkeyed && candidateIndex(0) == std::optional<std::size_t>{0};
  const std::size_t shift = literalShown_ ? 1 : 0;
  labels_.clear();
  for (std::size_t slot = 0; slot < keyedSlots(); ++slot) {
    if (auto index = candidateIndex(slot + shift)) labels_[*index] = slotLabel(slotKeySet, slot);
  }
}

std::string_view CandidateBasePanel::labelOf(std::size_t index) const {
  auto it = labels_.find(index);
  return it == labels_.end() ? std::string_view{} : it->second;
}

CornerRadii CandidateBasePanel::corners() const { return windowCorners(style, metrics, size(), wantsPillCorners()); }

void CandidateBasePanel::mouseDown(Point inWindow, Point onScreen) {
  dragOffset_ = inWindow;
  dragStart_ = onScreen;
  didDrag = false;
}

void CandidateBasePanel::mouseDragged(Point onScreen) {
  if (!didDrag) {
    const double dx = onScreen.x - dragStart_.x, dy = onScreen.y - dragStart_.y;
    // Compares squares to avoid a root: a move of (3, 0) gives 9 and is still a click, (3, 1)
    // gives 10 and starts a drag. From then on didDrag holds until the next mouseDown, even if the
    // pointer returns.
    if (dx * dx + dy * dy <= 9) return;
    didDrag = true;
  }
  const auto frame = window_->frame();
  // Keeps the grabbed point under the pointer: grabbed at (10, 5) with the pointer now at (200,
  // 100), the window goes to (190, 95).
  window_->showAt({onScreen.x - dragOffset_.x, onScreen.y - dragOffset_.y, frame.width, frame.height});
}

void CandidateBasePanel::mouseUp(Point inWindow) {
  if (didDrag) return;
  selectAt(inWindow);
}

}  // namespace palvo::shell::candidates
