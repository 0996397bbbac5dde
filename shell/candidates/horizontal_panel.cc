/*
 * Packs a candidate list into one-row pages and shows one page at a time. Cells are measured into
 * widths, the widths are packed into pages, and the current page gives the window size, the cell
 * frames and the mapping from key slots to candidates. Navigation asks the layout for a target
 * index and hands it to select, which turns the page when the target lies on another one. Cells,
 * layout, selected index and current page must change together, because frames and lookups reach
 * the cells through the layout.
 */
#include "shell/candidates/horizontal_panel.h"

#include <algorithm>
#include <cmath>

namespace palvo::shell::candidates {

// Greedy packing in candidate order: each width is clamped between one slot and the cap, and a new
// page starts when the current one is full or the next width would pass the budget. With slotWidth
// 40, maxCellWidth 300 and pageSize 9 the budget is min(300, 360) = 300, so widths 120, 150 and 60
// give a page of 270 and a second page holding the 60.
HorizontalPageLayout HorizontalPageLayout::pack(std::span<const double> widths, double slotWidth, double maxCellWidth,
                                                std::size_t pageSize) {
  HorizontalPageLayout layout;
  const double cap = std::max(slotWidth, maxCellWidth);
  const double m = pageSize < 5 ? 4 : static_cast<double>(pageSize);
  layout.pageBudget = std::min(cap, slotWidth * m);
  const std::size_t perPage = pageSize < 2 ? 1 : pageSize;
  double running = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    const double width = std::max(slotWidth, std::min(cap, widths[i]));
    // The empty-list test must come first, because back() needs a page. A slot wider than the
    // budget is still placed, alone on its page, and a page is opened only right before a slot
    // goes in, so none is ever empty.
    if (layout.pages.empty() || layout.pages.back().size() >= perPage ||
        (!layout.pages.back().empty() && running + width > layout.pageBudget)) {
      layout.pages.emplace_back();
      running = 0;
    }
    layout.pages.back().push_back({i, width});
    running += width;
  }
  return layout;
}

std::size_t HorizontalPageLayout::slotCount() const {
  std::size_t count = 0;
  for (const auto& page : pages) count += page.size();
  return count;
}

// Adding up slot counts is enough because pack keeps the candidates in order and skips none.
std::optional<std::size_t> HorizontalPageLayout::pageIndex(std::size_t candidateIndex) const {
  std::size_t first = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (candidateIndex < first + pages[p].size()) return p;
    first += pages[p].size();
  }
  return std::nullopt;
}

std::optional<std::size_t> HorizontalPageLayout::target(CandidateNavigation navigation, std::size_t from) const {
  switch (navigation) {
    case CandidateNavigation::left:
    case CandidateNavigation::previousCandidate:
      if (from == 0) return std::nullopt;
      return from - 1;
    case CandidateNavigation::right:
    case CandidateNavigation::nextCandidate:
      if (from + 1 >= slotCount()) return std::nullopt;
      return from + 1;
    case CandidateNavigation::up:
    case CandidateNavigation::pageUp: return pagedTarget(from, -1);
    case CandidateNavigation::down:
    case CandidateNavigation::pageDown: return pagedTarget(from, +1);
  }
  return std::nullopt;
}

// f to g is the source slot's extent, h to l that of the slot being tried on the neighbouring
// page. For a source at 50 to 130 against slots at 0 to 60 and 60 to 120, going down picks the
// first; going up picks the second, since the source starts right of the first and reaches past
// its end.
std::optional<std::size_t> HorizontalPageLayout::pagedTarget(std::size_t from, int step) const {
  const auto p = pageIndex(from);
  if (!p) return std::nullopt;
  if ((step < 0 && *p == 0) || (step > 0 && *p + 1 >= pages.size())) return std::nullopt;
  const std::size_t q = step < 0 ? *p - 1 : *p + 1;
  double f = 0, g = 0;
  for (const auto& slot : pages[*p]) {
    if (slot.candidateIndex == from) {
      g = f + slot.width;
      break;
    }
    f += slot.width;
  }
  const auto& target = pages[q];
  double h = 0;
  for (std::size_t k = 0; k < target.size(); ++k) {
    const double l = h + target[k].width;
    if (g > h && l > f) {
      if (step < 0 && f > h && g > l && k + 1 < target.size()) return target[k + 1].candidateIndex;
      return target[k].candidateIndex;
    }
    h = l;
  }
  // Nothing overlapped: the neighbouring page ends left of the source, so its last slot is the
  // nearest.
  return target.back().candidateIndex;
}

HorizontalPageLayout HorizontalCandidatePanel::packed() const {
  std::vector<double> widths;
  widths.reserve(cells_.size());
  const auto& m = metrics;
  for (const auto& cell : cells_) {
    const double text = m.measurePrimaryWidth(cell.text);
    const double annotation = m.annotationTextWidth(cell.annotation);
    const double lead = m.indexWidth + m.indexCandidateGap + m.horizontalPadding;
    if (m.cellArrangement == CandidateCellArrangement::stacked) {
      widths.push_back(lead + std::max({m.primaryColumnFloor, text, annotation}) + m.horizontalPadding);
    } else {
      const double a = cell.annotation && !cell.annotation->empty() ? annotation + m.candidateAnnotationGap : 0;
      widths.push_back(lead + std::max(m.primaryColumnFloor, text) + a + m.horizontalPadding);
    }
  }
  const double slotWidth = m.minimumCellWidth();
  auto layout = HorizontalPageLayout::pack(widths, slotWidth, maximumWindowWidth, keyedSlots());
  // The arrow strip takes room only when there are several pages, so the first pass runs without
  // it and this one packs again into the narrower width.
  if (layout.pages.size() >= 2)
    layout =
        HorizontalPageLayout::pack(widths, slotWidth, maximumWindowWidth - pageArrowMetrics(m).width(), keyedSlots());
  return layout;
}

Size HorizontalCandidatePanel::updateCandidates(const std::vector<CandidateCellContent>& cells) {
  cells_.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min(cells.size(), kMaximumCells)));
  pageLayout_ = packed();
  selectedIndex = 0;
  currentPage_ = 0;
  return rebuildVisiblePage();
}

void HorizontalCandidatePanel::rerenderCandidates(const std::vector<CandidateCellContent>& cells) {
  // Neither list may be empty here: clamping the remembered selection below subtracts one from the
  // size.
  if (cells_.empty() || cells.empty()) return;
  const std::size_t remembered = selectedIndex;
  cells_.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min(cells.size(), kMaximumCells)));
  pageLayout_ = packed();
  selectedIndex = std::min(cells_.size() - 1, remembered);
  currentPage_ = pageLayout_.pageIndex(selectedIndex).value_or(0);
  replace(rebuildVisiblePage());
  window().update();
}

void HorizontalCandidatePanel::clear() {
  cells_.clear();
  pageLayout_ = {};
  selectedIndex = 0;
  currentPage_ = 0;
  arrows_.reset();
  hide();
}

std::optional<std::size_t> HorizontalCandidatePanel::candidateIndex(std::size_t slot) const {
  if (currentPage_ >= pageLayout_.pages.size()) return std::nullopt;
  const auto& page = pageLayout_.pages[currentPage_];
  if (slot >= page.size()) return std::nullopt;
  return page[slot].candidateIndex;
}

Size HorizontalCandidatePanel::rebuildVisiblePage() {
  arrows_.reset();
  if (currentPage_ >= pageLayout_.pages.size()) {
    refreshCellDecorations();
    return {0, 0};
  }
  double x = 0;
  for (const auto& slot : pageLayout_.pages[currentPage_]) x += slot.width;
  refreshCellDecorations();
  if (pageLayout_.pages.size() < 2) return {x, metrics.itemHeight};
  // The strip stands at the budget rather than at the row's end, so it keeps its place while
  // paging: with a budget of 160, a row of 100 puts it at 160, and only a lone slot wider than
  // that, say 250, pushes it out to 250.
  const double w = std::max(x, pageLayout_.pageBudget);
  const double arrowWidth = pageArrowMetrics(metrics).width();
  arrows_ = Rect{w, 0, arrowWidth, metrics.itemHeight};
  return {w + arrowWidth, metrics.itemHeight};
}

void HorizontalCandidatePanel::select(std::size_t index) {
  const auto page = pageLayout_.pageIndex(index);
  if (index >= cells_.size() || !page) return;
  selectedIndex = index;
  if (*page != currentPage_) {
    currentPage_ = *page;
    replace(rebuildVisiblePage());
  }
  window().update();
}

void HorizontalCandidatePanel::navigate(CandidateNavigation navigation) {
  if (cells_.empty()) return;
  if (auto target = pageLayout_.target(navigation, selectedIndex)) select(*target);
}

void HorizontalCandidatePanel::pageArrowClicked(bool upperHalf) {
  if (!arrows_) return;
  const bool canUp = currentPage_ > 0, canDown = currentPage_ + 1 < pageLayout_.pages.size();
  if (upperHalf) {
    if (canUp) navigate(CandidateNavigation::pageUp);
  } else if (canDown) {
    navigate(CandidateNavigation::pageDown);
  }
}

void HorizontalCandidatePanel::selectAt(Point p) {
  // The strip begins at or beyond the last cell's right edge, so any x from there on counts as the
  // arrows.
  if (arrows_ && p.x >= arrows_->x) {
    pageArrowClicked(p.y < arrows_->y + arrows_->height / 2);
    return;
  }
  for (const auto& cell : visibleCells()) {
    if (cell.frame.contains(p)) {
      select(cell.index);
      return;
    }
  }
}

// Each entry points into cells_, so the result holds only until the next update, rerender or
// clear.
std::vector<VisibleCell> HorizontalCandidatePanel::visibleCells() const {
  std::vector<VisibleCell> shown;
  if (currentPage_ >= pageLayout_.pages.size()) return shown;
  double x = 0;
  for (const auto& slot : pageLayout_.pages[currentPage_]) {
    shown.push_back({slot.candidateIndex,
                     {x, 0, slot.width, metrics.itemHeight},
                     &cells_[slot.candidateIndex],
                     labelOf(slot.candidateIndex),
                     slot.candidateIndex == selectedIndex,
                     isLiteral(slot.candidateIndex),
                     metrics.horizontalPadding,
                     0});
    x += slot.width;
  }
  return shown;
}

PanelDecorations HorizontalCandidatePanel::decorations() const {
  PanelDecorations d;
  d.pageArrows = arrows_;
  d.canPageUp = currentPage_ > 0;
  d.canPageDown = currentPage_ + 1 < pageLayout_.pages.size();
  return d;
}

}  // namespace palvo::shell::candidates
