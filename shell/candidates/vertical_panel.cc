/*
 * Lays out and scrolls a single-column candidate list. A new list goes through rebuild(), which
 * measures the rows and works out the heights and widths; from then on navigation, clicks and
 * scrolling change selectedIndex and scrollY_. Scroll changes pass through didScroll(), which
 * trims the content height, widens the window for newly revealed rows and moves the key labels.
 * anchorRow_ is the row that holds the first key, so labels and candidateIndex() agree while the
 * list scrolls. visibleCells() and decorations() turn this state into what is drawn.
 */
#include "shell/candidates/vertical_panel.h"

#include <algorithm>
#include <cmath>

namespace palvo::shell::candidates {

// Starts a new list at its first row and returns the size it wants. It neither moves nor repaints
// the window, so the caller has to place it.
Size VerticalCandidatePanel::updateCandidates(const std::vector<CandidateCellContent>& cells) {
  cells_.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min(cells.size(), kMaximumCells)));
  selectedIndex = 0;
  return rebuild();
}

// Changes the cells of a list already in use and keeps the highlighted row, clamped if the list
// became shorter. rebuild() resets the scroll position and the anchor, so ensureSelectionVisible()
// must run afterwards to bring the highlight back into view. An empty list on either side changes
// nothing; clear() is the way to empty the panel.
void VerticalCandidatePanel::rerenderCandidates(const std::vector<CandidateCellContent>& cells) {
  if (cells_.empty() || cells.empty()) return;
  const std::size_t remembered = selectedIndex;
  cells_.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min(cells.size(), kMaximumCells)));
  const Size fitted = rebuild();
  replace(fitted);
  selectedIndex = std::min(remembered, cells_.size() - 1);
  ensureSelectionVisible();
  window().update();
}

void VerticalCandidatePanel::clear() {
  cells_.clear();
  primaryWidths_.clear();
  annotationWidths_.clear();
  revealedRows_ = 0;
  selectedIndex = 0;
  anchorRow_ = 0;
  scrollY_ = 0;
  containerHeight_ = naturalContentHeight_ = visibleHeight_ = 0;
  hide();
}

Size VerticalCandidatePanel::rebuild() {
  anchorRow_ = 0;
  scrollY_ = 0;
  const std::size_t n = cells_.size();
  // An empty list has to leave here, because n - 1 below would wrap around for an unsigned zero.
  if (n == 0) {
    refreshCellDecorations();
    return {0, 0};
  }
  const std::size_t k = keyedSlots();
  const double item = metrics.itemHeight;
  const double v = static_cast<double>(std::min(n, k));
  // Half a row shows below the keyed rows as a hint that more follow. With 12 cells, 9 keys and a
  // height of 27, the visible height is 8 + 243 + 13.5 = 264.5 and the content height 11 + 324 +
  // 13.5 = 348.5, counting one unit between rows.
  const double peek = n > k ? item / 2 : 0;
  visibleHeight_ = (v - 1) + v * item + peek;
  naturalContentHeight_ = static_cast<double>(n - 1) + static_cast<double>(n) * item + peek;
  primaryWidths_.clear();
  annotationWidths_.clear();
  for (const auto& cell : cells_) {
    primaryWidths_.push_back(metrics.measurePrimaryWidth(cell.text));
    // The gap is counted as part of the annotation, so a list without annotations reserves no room
    // for it.
    annotationWidths_.push_back(cell.annotation && !cell.annotation->empty()
                                    ? metrics.candidateAnnotationGap + metrics.annotationTextWidth(cell.annotation)
                                    : 0);
  }
  // Rounding up counts the half-shown row too, so its text is included in the first width.
  revealedRows_ = std::min(n, static_cast<std::size_t>(std::ceil(visibleHeight_ / pitch())));
  const auto widths = resolveWidth();
  windowWidth_ = widths.window;
  rowWidth_ = widths.row;
  trailingInset_ = widths.trailingInset;
  primaryColumnWidth_ = widths.primaryColumn;
  containerHeight_ = naturalContentHeight_;
  refreshCellDecorations();
  return {windowWidth_, visibleHeight_};
}

// Fits the width to the rows revealed so far, so a long entry far down does not widen the window
// before it is reached. The scroller lane is taken off the budget first and added back afterwards,
// which keeps the sum within maximumWindowWidth unless the cell's minimum is larger.
VerticalCandidatePanel::Widths VerticalCandidatePanel::resolveWidth() const {
  const auto revealed = static_cast<std::ptrdiff_t>(std::min(revealedRows_, primaryWidths_.size()));
  const double widestPrimary =
      revealed == 0 ? 0 : *std::max_element(primaryWidths_.begin(), primaryWidths_.begin() + revealed);
  const double widestAnnotation =
      revealed == 0 ? 0 : *std::max_element(annotationWidths_.begin(), annotationWidths_.begin() + revealed);
  // A list that scrolls keeps the indicator's lane clear of text: the rows end one padding before it, as they
  // begin one padding after the window's leading edge.
  const bool scrolls = cells_.size() > keyedSlots();
  const double gutter = scrolls ? kScrollerLane : 0;
  const double cell = metrics.inlineColumnWidth(widestPrimary, widestAnnotation, maximumWindowWidth - gutter);
  Widths w;
  w.window = gutter + cell;
  w.row = scrolls ? gutter + cell : cell;
  w.trailingInset = scrolls ? metrics.horizontalPadding + gutter : metrics.horizontalPadding;
  // The text column gets what the index and padding leave, but no more than the widest text needs.
  // With padding 12, index and gap 10 and no scroller, a row of 200 leaves 166 for a text of 300.
  w.primaryColumn = std::min(
      std::max(w.row - metrics.horizontalPadding - (metrics.indexWidth + metrics.indexCandidateGap) - w.trailingInset,
               metrics.candidateFontSize),
      widestPrimary);
  return w;
}

void VerticalCandidatePanel::scrollTo(double y) {
  if (cells_.empty()) return;
  // The inner maximum keeps the upper bound from going below zero when the content is shorter than
  // the clip; std::clamp requires ordered bounds.
  scrollY_ = std::clamp(y, 0.0, std::max(0.0, containerHeight_ - clipHeight()));
  didScroll();
}

void VerticalCandidatePanel::didScroll() {
  // scrollRowToTop() may have stretched the content past its natural height. The surplus is given
  // back as it scrolls out of view; this step only ever shrinks the container.
  const double target = std::max(naturalContentHeight_, scrollY_ + clipHeight());
  if (containerHeight_ > target) containerHeight_ = target;
  widenForRevealedRows();
  renumber();
  window().update();
}

void VerticalCandidatePanel::widenForRevealedRows() {
  const double height = std::max(clipHeight(), pitch() * static_cast<double>(keyedSlots()));
  const auto revealed = std::min(cells_.size(), static_cast<std::size_t>(std::ceil((height + scrollY_) / pitch())));
  // revealedRows_ grows only until the next rebuild(), so scrolling back up does not make the
  // window narrower again.
  if (revealed <= revealedRows_) return;
  revealedRows_ = revealed;
  const auto widths = resolveWidth();
  if (widths.row == rowWidth_ && widths.primaryColumn == primaryColumnWidth_) return;
  rowWidth_ = widths.row;
  trailingInset_ = widths.trailingInset;
  primaryColumnWidth_ = widths.primaryColumn;
  windowWidth_ = widths.window;
  replace({windowWidth_, size().height});
}

void VerticalCandidatePanel::renumber() {
  // Picks the row whose top is nearest the upper edge. With rows 28 apart, an offset of 13 still
  // gives row 0 and 14 gives row 1.
  const auto anchor = static_cast<std::size_t>(std::floor((pitch() / 2 + std::max(0.0, scrollY_)) / pitch()));
  if (anchor == anchorRow_) return;
  anchorRow_ = anchor;
  refreshCellDecorations();
}

void VerticalCandidatePanel::ensureSelectionVisible() {
  const double top = pitch() * static_cast<double>(selectedIndex);
  const double bottom = top + metrics.itemHeight;
  if (scrollY_ > top) {
    scrollY_ = top;
    didScroll();
  } else if (bottom > scrollY_ + clipHeight()) {
    // Leaves half a row visible below the selection. With height 27, rows 28 apart and a clip of
    // 264.5, selecting row 9 scrolls to 279 + 13.5 - 264.5 = 28, so row 1 becomes the anchor and
    // row 9 takes the ninth key.
    scrollY_ = std::max(0.0, std::min(containerHeight_ - clipHeight(), bottom + metrics.itemHeight / 2 - clipHeight()));
    didScroll();
  }
  renumber();
}

// Stretches the content with blank space when the row is too near the end to reach the top
// otherwise. A short last page can then still start at the first key.
void VerticalCandidatePanel::scrollRowToTop(std::size_t row) {
  const double y = pitch() * static_cast<double>(row);
  if (containerHeight_ < clipHeight() + y) containerHeight_ = clipHeight() + y;
  scrollY_ = y;
  didScroll();
}

void VerticalCandidatePanel::jumpPage(int step) {
  const std::size_t n = cells_.size();
  const std::size_t k = keyedSlots();
  // Must be read before scrollRowToTop(), which moves anchorRow_ through didScroll() and
  // renumber().
  const std::size_t offset = selectedIndex > anchorRow_ ? selectedIndex - anchorRow_ : 0;
  const auto target = static_cast<std::ptrdiff_t>(anchorRow_) + static_cast<std::ptrdiff_t>(k) * step;
  // With 12 cells, 9 keys and row 2 selected on the first page, paging down puts row 9 at the top
  // and selects row 11. An offset of 5 would give 14 and is cut to 11.
  if (target >= 0 && static_cast<std::size_t>(target) < n) {
    scrollRowToTop(static_cast<std::size_t>(target));
    selectedIndex = std::min(n - 1, static_cast<std::size_t>(target) + offset);
  } else if (step < 0 && anchorRow_ > 0) {
    scrollRowToTop(0);
    selectedIndex = std::min(n - 1, offset);
  } else {
    selectedIndex = step > 0 ? n - 1 : 0;
  }
  ensureSelectionVisible();
}

void VerticalCandidatePanel::navigate(CandidateNavigation navigation) {
  const std::size_t n = cells_.size();
  if (n == 0) return;
  // Rows run downwards, so left and right are free to turn pages. Single steps stop at the ends
  // and do not wrap.
  switch (navigation) {
    case CandidateNavigation::left:
    case CandidateNavigation::pageUp: jumpPage(-1); break;
    case CandidateNavigation::right:
    case CandidateNavigation::pageDown: jumpPage(+1); break;
    case CandidateNavigation::up:
    case CandidateNavigation::previousCandidate:
      if (selectedIndex >= n) return;
      selectedIndex = selectedIndex == 0 ? 0 : selectedIndex - 1;
      ensureSelectionVisible();
      break;
    case CandidateNavigation::down:
    case CandidateNavigation::nextCandidate:
      selectedIndex = std::min(n - 1, selectedIndex + 1);
      ensureSelectionVisible();
      break;
  }
  window().update();
}

// Counts from the anchor and not from the first row partly in view, so a key picks the row that
// carries its label. With the anchor at 9 and 12 cells, slot 2 gives row 11 and slot 3 gives
// nothing.
std::optional<std::size_t> VerticalCandidatePanel::candidateIndex(std::size_t slot) const {
  if (slot >= keyedSlots()) return std::nullopt;
  const std::size_t index = anchorRow_ + slot;
  if (index >= cells_.size()) return std::nullopt;
  return index;
}

// Frames are relative to the visible area, with the scroll offset already subtracted. The returned
// cells point into cells_, so they must not be kept once the list is replaced.
std::vector<VisibleCell> VerticalCandidatePanel::visibleCells() const {
  std::vector<VisibleCell> shown;
  if (cells_.empty()) return shown;
  const auto first = static_cast<std::size_t>(std::floor(scrollY_ / pitch()));
  const auto last =
      std::min(cells_.size() - 1, static_cast<std::size_t>(std::floor((scrollY_ + clipHeight()) / pitch())));
  for (std::size_t r = first; r <= last; ++r) {
    shown.push_back({r,
                     {0, pitch() * static_cast<double>(r) - scrollY_, rowWidth_, metrics.itemHeight},
                     &cells_[r],
                     labelOf(r),
                     r == selectedIndex,
                     isLiteral(r),
                     trailingInset_,
                     primaryColumnWidth_});
  }
  return shown;
}

PanelDecorations VerticalCandidatePanel::decorations() const {
  PanelDecorations d;
  if (cells_.empty()) return d;
  const double inset = style == CandidateWindowStyle::tahoe ? metrics.tahoeSeparatorInset : 0;
  for (const auto& cell : visibleCells()) {
    if (cell.index + 1 >= cells_.size()) continue;
    double alpha = 1;
    // In the tahoe style the lines directly above and below the highlight are hidden. They keep
    // their entry with zero alpha instead of being left out.
    if (style == CandidateWindowStyle::tahoe && (cell.index == selectedIndex || cell.index + 1 == selectedIndex))
      alpha = 0;
    d.separators.push_back({{inset, cell.frame.y + metrics.itemHeight, rowWidth_ - 2 * inset, 1}, alpha});
  }
  if (cells_.size() > keyedSlots() && containerHeight_ > 0) {
    const double clip = clipHeight();
    // The indicator's share of the clip equals the clip's share of the content, but at least 16. A
    // clip of 264.5 over 348.5 gives about 200.7; at the end of the list y would be about 63.7 and
    // is held 2 short of the edge, at about 61.7.
    const double length = std::max(16.0, clip * clip / containerHeight_);
    const double y = (clip - length) * (scrollY_ / std::max(1.0, containerHeight_ - clip));
    d.scrollIndicator =
        Rect{windowWidth_ - kScrollerLane, std::clamp(y, 2.0, clip - length - 2), kScrollerWidth - 2, length};
  }
  return d;
}

void VerticalCandidatePanel::selectAt(Point p) {
  for (const auto& cell : visibleCells()) {
    if (cell.frame.contains(p)) {
      selectedIndex = cell.index;
      ensureSelectionVisible();
      window().update();
      // Stops at the first hit, since the selection may have scrolled the list and the frames
      // collected before no longer apply. A point outside the row frames leaves the selection as
      // it was.
      return;
    }
  }
}

}  // namespace palvo::shell::candidates
