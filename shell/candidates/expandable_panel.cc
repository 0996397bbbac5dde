/*
 * Shows one candidate list as a collapsed band or an expanded grid, along a row or a column axis,
 * and animates between the two. updateCandidates measures the cells and builds the band; the grid
 * is built by the first expand and kept until the list is rebuilt. Band and grid each have their
 * own item views, which visibleCells turns into cells to draw. expand and collapse lay out the end
 * state first, then apply it at once or record a transition that frameAnimationTick plays.
 * Navigation, clicks and scrolling are ignored while it runs.
 */
#include "shell/candidates/expandable_panel.h"

#include <algorithm>
#include <cmath>

namespace palvo::shell::candidates {

namespace {

Rect lerp(Rect a, Rect b, double e) {
  return {a.x + (b.x - a.x) * e, a.y + (b.y - a.y) * e, a.width + (b.width - a.width) * e,
          a.height + (b.height - a.height) * e};
}

double lerp(double a, double b, double e) { return a + (b - a) * e; }

}  // namespace

// ---- the grid ----

ExpandedGridLayout ExpandedGridLayout::compute(std::span<const double> widths, double columnWidth,
                                               std::size_t columnCount) {
  // Cells keep their order and fill each row from the left; one that does not fit starts the next
  // row. With 6 columns of width 50, widths 60, 210 and 40 span 2, 5 and 1 columns: 2 + 5 exceeds
  // 6, so the first cell stands alone and the other two share the second row.
  ExpandedGridLayout layout;
  layout.columnCount = std::max<std::size_t>(columnCount, 1);
  const auto c = layout.columnCount;
  std::vector<Cell> row;
  std::size_t used = 0;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // A width that is no number, or a column that is not positive, still gives one column.
    const double ratio = columnWidth > 0 ? std::ceil(widths[i] / columnWidth) : 1;
    // The ratio is limited to 1e6 before the cast, since converting a double too large for the
    // integer type is undefined. A cell wider than the whole grid takes one full row.
    const std::size_t span =
        std::isfinite(ratio) && ratio > 1 ? std::min(c, static_cast<std::size_t>(std::min(ratio, 1e6))) : 1;
    if (used + span > c && !row.empty()) {
      layout.rows.push_back(std::move(row));
      // A moved-from vector has unspecified contents, so it is emptied before it is filled again.
      row.clear();
      used = 0;
    }
    row.push_back({i, used, span});
    used += span;
  }
  if (!row.empty()) layout.rows.push_back(std::move(row));
  return layout;
}

std::optional<ExpandedGridLayout::Position> ExpandedGridLayout::position(std::size_t candidateIndex) const {
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (const auto& cell : rows[r])
      if (cell.candidateIndex == candidateIndex) return Position{r, cell};
  return std::nullopt;
}

std::optional<std::size_t> ExpandedGridLayout::verticalTarget(std::size_t from, int rowStep) const {
  const auto found = position(from);
  if (!found) return std::nullopt;
  // Signed arithmetic, because a step up from the first rows goes below zero.
  const auto r = static_cast<std::ptrdiff_t>(found->rowIndex);
  const auto count = static_cast<std::ptrdiff_t>(rows.size());
  std::ptrdiff_t t = 0;
  if (r + rowStep >= 0) {
    // A step past the last row stops at the last row. If the cell is already there, there is no
    // target and the caller keeps the selection.
    t = std::min<std::ptrdiff_t>(r + rowStep, count - 1);
    if (t == r) return std::nullopt;
  } else {
    if (r == 0) return std::nullopt;
    t = 0;
  }
  const auto& target = rows[static_cast<std::size_t>(t)];
  if (target.empty()) return std::nullopt;
  const std::size_t a = found->cell.columnStart, w = found->cell.columnSpan;
  for (std::size_t k = 0; k < target.size(); ++k) {
    const auto& cell = target[k];
    // Two cells count as above one another when their column ranges overlap, and the first
    // overlapping cell is the usual choice.
    if (cell.columnStart < a + w && a < cell.columnStart + cell.columnSpan) {
      // Going up, a cell that starts further left gives way to its right neighbour if that
      // overlaps too. From columns 2 to 3, with cells above at columns 0 to 2 and 3 to 5, up picks
      // the second; going down, the first would be taken.
      if (rowStep <= 0 && cell.columnStart < a && k + 1 < target.size() && target[k + 1].columnStart < a + w)
        return target[k + 1].candidateIndex;
      return cell.candidateIndex;
    }
  }
  // Nothing overlaps when the target row ends before the start cell's columns, as a short last row
  // can, so its last cell is taken.
  return target.back().candidateIndex;
}

// The cubic Bézier timing curve with control points (0.42, 0) and (0.58, 1). The curve gives both
// time and progress in terms of s, so Newton steps first find the s whose time is t, and the last
// line returns the progress there. t must lie in 0 to 1; 0.5 gives 0.5.
double easeInOut(double t) {
  constexpr double x1 = 0.42, x2 = 0.58;
  const auto x = [](double s) { return 3 * (1 - s) * (1 - s) * s * x1 + 3 * (1 - s) * s * s * x2 + s * s * s; };
  const auto dx = [](double s) {
    return 3 * x1 * (1 - s) * (1 - s) + 6 * (x2 - x1) * s * (1 - s) + 3 * (1 - x2) * s * s;
  };
  double s = t;
  for (int i = 0; i < 8; ++i) {
    const double err = x(s) - t;
    if (std::abs(err) < 1e-7) break;
    const double slope = dx(s);
    // A nearly flat slope would make the Newton step explode, so the current s is kept.
    if (std::abs(slope) < 1e-7) break;
    s -= err / slope;
  }
  return 3 * s * s - 2 * s * s * s;
}

std::size_t expandedColumnCount(double columnWidth, std::size_t cellCount, std::size_t slotCount,
                                double maximumWindowWidth, double chevronWidth) {
  // Picks one to three columns of slotCount cells. With 20 cells and 9 slots 3 columns are needed;
  // at width 200 a limit of 650 fits all three and no chevron room is taken. A limit of 590 fits
  // two, so the chevron's width is set aside (30, say, leaves 560) and the grid pages through 2
  // columns, 18 cells at a time.
  const std::size_t k = std::max<std::size_t>(slotCount, 1);
  const std::size_t needed = (cellCount + k - 1) / k;
  const auto fitting = [columnWidth](double room) -> std::size_t {
    // Avoids a division by zero; 3 is the most columns the grid ever uses.
    if (columnWidth <= 0) return 3;
    const double f = std::floor(room / columnWidth);
    return f <= 0 ? 0 : static_cast<std::size_t>(std::min(f, 1e6));
  };
  if (needed <= std::min<std::size_t>(fitting(maximumWindowWidth), 3)) return std::max<std::size_t>(needed, 1);
  const std::size_t besideChevron = fitting(maximumWindowWidth - chevronWidth);
  // One column is the least, even when a single column does not fit beside the chevron.
  if (besideChevron < 2) return 1;
  return besideChevron >= 3 && needed >= 3 ? 3 : 2;
}

// ---- the window ----

ExpandableCandidatePanel::ExpandableCandidatePanel(CandidateWindowStyle windowStyle, CandidateMetrics built,
                                                   CandidateMeasureCache& cache, const platform::Screens& screens,
                                                   const PanelWindowMaker& makeWindow, Axis axis)
    : CandidateBasePanel(windowStyle, std::move(built), cache, screens, makeWindow), axis_(axis) {}

// Stacked cells are as wide as the widest of their two lines, while inlined cells add the
// annotation and its gap to the text. The result depends on metrics, so widths measured before a
// change of metrics are stale.
double ExpandableCandidatePanel::naturalWidth(const CandidateCellContent& cell) const {
  const auto& m = metrics;
  const double text = m.measurePrimaryWidth(cell.text);
  const double annotation = m.annotationTextWidth(cell.annotation);
  const double lead = m.indexWidth + m.indexCandidateGap + m.horizontalPadding;
  if (m.cellArrangement == CandidateCellArrangement::stacked)
    return lead + std::max({m.primaryColumnFloor, text, annotation}) + m.horizontalPadding;
  const double a = cell.annotation && !cell.annotation->empty() ? annotation + m.candidateAnnotationGap : 0;
  return lead + std::max(m.primaryColumnFloor, text) + a + m.horizontalPadding;
}

std::pair<double, double> ExpandableCandidatePanel::alignedColumn(std::size_t begin, std::size_t end,
                                                                  double chrome) const {
  // Gives the cells from begin to end one common width, so that their texts and annotations line
  // up. chrome is the width to keep free for the chevron.
  const auto& m = metrics;
  double widestPrimary = 0, widestAnnotation = 0;
  for (std::size_t i = begin; i < end && i < cells_.size(); ++i) {
    widestPrimary = std::max(widestPrimary, m.measurePrimaryWidth(cells_[i].text));
    if (cells_[i].annotation && !cells_[i].annotation->empty())
      widestAnnotation =
          std::max(widestAnnotation, m.candidateAnnotationGap + m.annotationTextWidth(cells_[i].annotation));
  }
  const double width = m.inlineColumnWidth(widestPrimary, widestAnnotation, maximumWindowWidth - chrome);
  // The text column shrinks to the room left by the paddings and the key column, but not below one
  // font size. In a cell 200 wide with padding 12, key column 20 and gap 2, 154 is left, so a text
  // of 180 gets 154 and one of 100 keeps 100.
  const double primary = std::min(
      widestPrimary,
      std::max(m.candidateFontSize, width - 2 * m.horizontalPadding - m.indexWidth - m.indexCandidateGap));
  return {width, primary};
}

// Drops the plan without applying its end state. With isAnimating_ false, a tick that still
// arrives returns at once.
void ExpandableCandidatePanel::stopAnimation() {
  frameTimer_.reset();
  transition_.reset();
  isAnimating_ = false;
  animatedRightCorner_.reset();
}

Size ExpandableCandidatePanel::updateCandidates(const std::vector<CandidateCellContent>& cells) {
  // Cells beyond kMaximumCells are cut off here, so every later index refers to the shortened
  // list.
  cells_.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min(cells.size(), kMaximumCells)));
  measuredWidths_.clear();
  for (const auto& cell : cells_) measuredWidths_.push_back(naturalWidth(cell));
  selectedIndex = 0;
  return rebuildCollapsed();
}

// Starts again from cells_ and measuredWidths_, which the caller has just filled. selectedIndex is
// left alone, so callers set or clamp it themselves.
Size ExpandableCandidatePanel::rebuildCollapsed() {
  // No end state of a running animation is applied: every view is replaced.
  stopAnimation();
  displayMode_ = DisplayMode::collapsed;
  // The next expand then computes the grid from the new widths.
  isGridBuilt_ = false;
  removeAllItemViews();
  highlightBandAlpha_ = 0;
  collapsedSlots_.clear();
  if (cells_.empty()) {
    chevron_.hidden = true;
    containerSize_ = {};
    refreshCellDecorations();
    return {0, 0};
  }
  double primary = 0;
  if (axis_ == Axis::row) {
    collapsedSlots_ = packedCollapsedRow();
  } else {
    const std::size_t k = keyedSlots();
    const std::size_t n = std::min(k, cells_.size());
    // Chevron room is reserved only when there are more cells than keyed slots.
    const auto [width, primaryWidth] = alignedColumn(0, n, cells_.size() > k ? chevronWidth() : 0);
    primary = primaryWidth;
    for (std::size_t i = 0; i < n; ++i) collapsedSlots_.push_back({i, width});
  }
  for (const auto& slot : collapsedSlots_) {
    ItemView item{slot.candidateIndex};
    if (axis_ == Axis::column) item.primaryColumnWidth = std::max(metrics.candidateFontSize, primary);
    row0ItemViews_.push_back(item);
  }
  chevron_.glyphAlpha = 1;
  chevron_.alpha = 1;
  const Size size = rebuildCollapsedFrames();
  updateHighlights();
  verticalScroller_ = false;
  scrollY_ = 0;
  return size;
}

std::vector<HorizontalPageLayout::Slot> ExpandableCandidatePanel::packedCollapsedRow() {
  // The first packing assumes no chevron. More than one page means a chevron is needed, so the row
  // is packed again in the narrower width, and only its first page becomes the band.
  const double w0 = metrics.minimumCellWidth();
  auto layout = HorizontalPageLayout::pack(measuredWidths_, w0, maximumWindowWidth, keyedSlots());
  if (layout.pages.size() >= 2)
    layout = HorizontalPageLayout::pack(measuredWidths_, w0, maximumWindowWidth - chevronWidth(), keyedSlots());
  // rebuildCollapsedFrames uses this as the least width of a band that has a chevron.
  collapsedPageBudget_ = layout.pageBudget;
  if (layout.pages.empty()) return {};
  return layout.pages.front();
}

Size ExpandableCandidatePanel::rebuildCollapsedFrames() {
  // Places the band's views, separators and chevron, and hides the grid's views. It only moves
  // existing views, so collapse can use it without losing the grid.
  const double h = metrics.itemHeight, p = pitch();
  double x = 0;
  for (std::size_t i = 0; i < row0ItemViews_.size() && i < collapsedSlots_.size(); ++i) {
    auto& item = row0ItemViews_[i];
    const double w = collapsedSlots_[i].width;
    item.show(axis_ == Axis::row ? Rect{x, 0, w, h} : Rect{0, p * static_cast<double>(i), w, h});
    x += w;
  }
  for (auto& item : expandedItemViews_) item.hidden = true;
  Size band{};
  const std::size_t n = collapsedSlots_.size();
  if (axis_ == Axis::row) {
    // A full band is as wide as its cells; otherwise it is at least as wide as the page budget the
    // packing reported.
    band = {bandIsFull() ? x : std::max(collapsedPageBudget_, x), h};
    layoutSeparators(0, band.width);
  } else {
    band.width = n == 0 ? 0 : collapsedSlots_.front().width;
    // One point between rows is left for the separators: 9 cells of height 27 take 9 * 27 + 8 =
    // 251.
    band.height = n == 0 ? 0 : static_cast<double>(n) * h + static_cast<double>(n - 1);
    layoutSeparators(n == 0 ? 0 : n - 1, band.width);
  }
  Size size = band;
  if (bandIsFull()) {
    chevron_.hidden = true;
  } else {
    chevron_.hidden = false;
    chevron_.frame = {band.width, 0, chevronWidth(), band.height};
    size.width += chevronWidth();
  }
  containerSize_ = size;
  return size;
}

void ExpandableCandidatePanel::rerenderCandidates(const std::vector<CandidateCellContent>& cells) {
  // An empty update is ignored, so the shown list stays as it is.
  if (cells_.empty() || cells.empty()) return;
  const std::size_t remembered = selectedIndex;
  const bool wasExpanded = displayMode_ == DisplayMode::expanded;
  cells_.assign(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min(cells.size(), kMaximumCells)));
  measuredWidths_.clear();
  for (const auto& cell : cells_) measuredWidths_.push_back(naturalWidth(cell));
  const Size size = rebuildCollapsed();
  // The new list may be shorter: selection 12 becomes 7 in a list of 8.
  selectedIndex = std::min(cells_.size() - 1, remembered);
  // rebuildCollapsed has folded the list. A list that was expanded, or whose selection lies beyond
  // the band, is unfolded again without animation.
  if (!wasExpanded && selectedIndex < collapsedSlots_.size()) {
    replace(size);
    updateHighlights();
    window().update();
  } else {
    expand(false);
  }
}

void ExpandableCandidatePanel::clear() {
  stopAnimation();
  cells_.clear();
  measuredWidths_.clear();
  selectedIndex = 0;
  displayMode_ = DisplayMode::collapsed;
  collapsedSlots_.clear();
  isGridBuilt_ = false;
  removeAllItemViews();
  chevron_.hidden = true;
  highlightBand_.reset();
  highlightBandAlpha_ = 0;
  scrollY_ = 0;
  verticalScroller_ = false;
  hide();
}

void ExpandableCandidatePanel::removeAllItemViews() {
  row0ItemViews_.clear();
  expandedItemViews_.clear();
  separators_.clear();
  separatorHidden_.clear();
}

bool ExpandableCandidatePanel::wantsPillCorners() const {
  // Only the collapsed row that ends in a chevron has the pill end.
  return axis_ == Axis::row && displayMode_ == DisplayMode::collapsed && !bandIsFull();
}

CornerRadii ExpandableCandidatePanel::corners() const {
  // During an animation the right corner follows the value set by the last tick instead of the one
  // for the mode.
  if (animatedRightCorner_)
    return cappedRadii(size(), {kCornerRadius, *animatedRightCorner_});
  return CandidateBasePanel::corners();
}

// ---- selection and slots ----

void ExpandableCandidatePanel::select(std::size_t index) {
  // In the grid the page is switched first, because scrolling and highlighting look the selection
  // up in grid_. In the band, an index past its last cell unfolds the window, and expand redraws
  // it.
  if (index >= cells_.size()) return;
  selectedIndex = index;
  if (displayMode_ == DisplayMode::expanded) {
    showSelectedPage();
    ensureSelectedRowVisible();
    updateHighlights();
  } else if (index >= collapsedSlots_.size()) {
    expand(true);
    return;
  } else {
    updateHighlights();
  }
  window().update();
}

std::optional<std::size_t> ExpandableCandidatePanel::candidateIndex(std::size_t slot) const {
  // Collapsed, slots count along the band. Expanded, they key the selected row on the row axis and
  // the selected column on the column axis. On the first page with 9 slots and the selection in
  // column 1, slot 4 is row 4 of that column, candidate 13.
  if (displayMode_ == DisplayMode::collapsed) {
    if (slot >= collapsedSlots_.size()) return std::nullopt;
    return collapsedSlots_[slot].candidateIndex;
  }
  const auto found = grid_.position(selectedIndex);
  if (!found) return std::nullopt;
  if (axis_ == Axis::row) {
    const auto& row = grid_.rows[found->rowIndex];
    if (slot >= row.size()) return std::nullopt;
    return row[slot].candidateIndex;
  }
  if (slot >= grid_.rows.size()) return std::nullopt;
  for (const auto& cell : grid_.rows[slot])
    if (cell.columnStart == found->cell.columnStart) return cell.candidateIndex;
  return std::nullopt;
}

void ExpandableCandidatePanel::updateHighlights() {
  refreshCellDecorations();
  // Only the expanded sequoia window draws a band behind the keyed cells. While an animation runs,
  // the ticks own the band's opacity and it is not touched here.
  if (displayMode_ != DisplayMode::expanded || style != CandidateWindowStyle::sequoia) return;
  if (auto frame = keyedBandFrame()) {
    highlightBand_ = frame;
    if (!isAnimating_) highlightBandAlpha_ = 1;
  }
}

std::optional<Rect> ExpandableCandidatePanel::keyedBandFrame() const {
  // The band marks the cells the slot keys reach: the selected row over the full width, or the
  // selected column down to its last filled row. A column of 4 cells of height 27 gives 4 * 27 + 3
  // = 111.
  const auto found = grid_.position(selectedIndex);
  if (!found) return std::nullopt;
  const double h = metrics.itemHeight;
  if (axis_ == Axis::row)
    return Rect{0, pitch() * static_cast<double>(found->rowIndex), containerSize_.width, h};
  const std::size_t s = found->cell.columnStart;
  std::size_t n = 0;
  for (const auto& row : grid_.rows) {
    if (std::ranges::none_of(row, [s](const auto& cell) { return cell.columnStart == s; })) break;
    ++n;
  }
  const double count = static_cast<double>(n);
  return Rect{static_cast<double>(s) * expandedColumnWidth_, 0, expandedColumnWidth_,
              count * h + std::max(0.0, count - 1)};
}

// ---- navigation ----

void ExpandableCandidatePanel::navigate(CandidateNavigation navigation) {
  if (cells_.empty() || isAnimating_) return;
  if (displayMode_ == DisplayMode::collapsed)
    navigateCollapsed(navigation);
  else
    navigateExpanded(navigation);
}

void ExpandableCandidatePanel::navigateCollapsed(CandidateNavigation navigation) {
  using enum CandidateNavigation;
  const std::size_t s = selectedIndex, n = cells_.size();
  const bool row = axis_ == Axis::row;
  const auto next = [&] {
    // A step past the band's last cell unfolds the window, through select.
    if (s + 1 < n) select(s + 1);
  };
  const auto previous = [&] { select(s == 0 ? 0 : s - 1); };
  switch (navigation) {
    case nextCandidate: next(); break;
    case previousCandidate: previous(); break;
    case right:
      if (row) {
        next();
      } else if (!bandIsFull()) {
        // Moves one column to the right before unfolding, ending at the last cell if that column
        // is short: from 5 with 9 slots and 12 cells the selection becomes 11, not 14. It is set
        // directly so that expand opens with it in place.
        selectedIndex = std::min(n - 1, s + keyedSlots());
        expand(true);
      }
      break;
    case down:
      if (!row) {
        next();
      } else if (!bandIsFull()) {
        // Unfolds without moving the selection; the next press moves down in the grid.
        expand(true);
      }
      break;
    case left:
      if (row) previous();
      break;
    case up:
      if (!row) previous();
      break;
    case pageDown:
      if (!bandIsFull()) expand(true);
      break;
    case pageUp: break;
  }
}

void ExpandableCandidatePanel::navigateExpanded(CandidateNavigation navigation) {
  using enum CandidateNavigation;
  // The column axis steps by whole columns and pages; the rest of this method serves the row grid.
  if (axis_ == Axis::column && isGridBuilt_) {
    navigateExpandedColumns(navigation, expandedColumnCount_ * keyedSlots());
    return;
  }
  const std::size_t s = selectedIndex, n = cells_.size();
  switch (navigation) {
    case left:
      // Going left from the first candidate folds the window, as going up from the first row does
      // below.
      if (s == 0)
        collapse(true);
      else
        select(s - 1);
      break;
    case right:
    case nextCandidate:
      if (s + 1 < n) select(s + 1);
      break;
    case previousCandidate:
      if (s > 0) select(s - 1);
      break;
    case up:
      if (auto t = grid_.verticalTarget(s, -1)) {
        select(*t);
      } else if (auto found = grid_.position(s); found && found->rowIndex == 0) {
        collapse(true);
      }
      break;
    case down:
      if (auto t = grid_.verticalTarget(s, 1)) select(*t);
      break;
    case pageUp: pageViewport(false); break;
    case pageDown: pageViewport(true); break;
  }
}

void ExpandableCandidatePanel::navigateExpandedColumns(CandidateNavigation navigation, std::size_t pageSpan) {
  using enum CandidateNavigation;
  // Candidates run down the columns, so one column to the side is k candidates away and one page
  // is span away. Moves back from the first column or page fold the window.
  const std::size_t s = selectedIndex, n = cells_.size(), k = keyedSlots(), span = std::max<std::size_t>(pageSpan, 1);
  switch (navigation) {
    case left:
      if (s < k)
        collapse(true);
      else
        select(s - k);
      break;
    case right:
      // Allowed only when a further column has cells. With 9 slots and 12 cells, 2 and 7 both go
      // to 11, while 10 is already in the last column and stays.
      if ((s / k + 1) * k < n) select(std::min(n - 1, s + k));
      break;
    case up:
      if (s > 0)
        select(s - 1);
      else
        collapse(true);
      break;
    case down:
    case nextCandidate:
      if (s + 1 < n) select(s + 1);
      break;
    case previousCandidate:
      if (s > 0) select(s - 1);
      break;
    case pageUp:
      if (s < span)
        collapse(true);
      else
        select(s - span);
      break;
    case pageDown:
      if ((s / span + 1) * span < n) select(std::min(n - 1, s + span));
      break;
  }
}

bool ExpandableCandidatePanel::isPaged() const {
  return axis_ == Axis::column && isGridBuilt_ && expandedColumnCount_ * keyedSlots() < cells_.size();
}

bool ExpandableCandidatePanel::hasNextPage() const {
  if (axis_ != Axis::column || !isGridBuilt_) return false;
  // The maximum with 1 keeps the division below from dividing by zero.
  const std::size_t span = std::max<std::size_t>(expandedColumnCount_ * keyedSlots(), 1);
  // With a span of 18 and 40 cells, a selection of 20 is on the second page, which ends at 36, so
  // a third page follows; from 37 none does.
  return (selectedIndex / span + 1) * span < cells_.size();
}

void ExpandableCandidatePanel::pageViewport(bool forward) {
  // Moves the selection by five rows and keeps its distance from the top of the view. With row 3
  // at the top and row 4 selected the distance is 1, so paging forward selects row 9 and scrolls
  // row 8 to the top, if there are that many rows.
  const auto found = grid_.position(selectedIndex);
  if (!found) return;
  const std::size_t r = found->rowIndex, a = found->cell.columnStart, w = found->cell.columnSpan;
  const double p = pitch();
  // The row nearest the top edge; adding half a pitch rounds to the nearest instead of down.
  const auto q = static_cast<std::size_t>(std::floor((p / 2 + std::max(0.0, scrollY_)) / p));
  if (!forward && r == 0 && q == 0) {
    collapse(true);
    return;
  }
  const std::size_t d = r > q ? r - q : 0;
  const std::size_t last = grid_.rows.size() - 1;
  const std::size_t t = forward ? std::min(last, r + 5) : (r >= 5 ? r - 5 : 0);
  const auto& target = grid_.rows[t];
  if (target.empty()) return;
  std::optional<std::size_t> picked;
  for (std::size_t k = 0; k < target.size(); ++k) {
    const auto& cell = target[k];
    if (cell.columnStart < a + w && a < cell.columnStart + cell.columnSpan) {
      // The same choice between overlapping cells as verticalTarget, with paging back in the place
      // of going up.
      picked = !forward && cell.columnStart < a && k + 1 < target.size() && target[k + 1].columnStart < a + w
                   ? target[k + 1].candidateIndex
                   : cell.candidateIndex;
      break;
    }
  }
  // Scrolls before selecting, so that select adjusts the view only if the new row is still out of
  // sight.
  scrollRowToTop(t > d ? t - d : 0);
  select(picked.value_or(target.back().candidateIndex));
}

void ExpandableCandidatePanel::scrollRowToTop(std::size_t row) {
  // Keeps the content's end from rising above the bottom of the view.
  const double limit = std::max(0.0, containerSize_.height - viewportHeight_);
  scrollY_ = std::min(pitch() * static_cast<double>(row), limit);
}

void ExpandableCandidatePanel::ensureSelectedRowVisible() {
  if (displayMode_ != DisplayMode::expanded) return;
  const auto found = grid_.position(selectedIndex);
  if (!found) return;
  const double top = pitch() * static_cast<double>(found->rowIndex);
  // A row above the view is aligned to its top edge.
  if (top < scrollY_) {
    scrollY_ = top;
    return;
  }
  const double bottom = top + metrics.itemHeight;
  if (bottom > scrollY_ + viewportHeight_) {
    // The row grid leaves half a row visible below the selection as a hint of more. With item
    // height 27, a row whose top is at 168 ends at 195, so a view of 152.5 scrolls to 195 + 13.5 -
    // 152.5 = 56.
    const double y = bottom + (axis_ == Axis::row ? metrics.itemHeight / 2 : 0) - viewportHeight_;
    scrollY_ = std::max(0.0, std::min(y, containerSize_.height - viewportHeight_));
  }
}

void ExpandableCandidatePanel::showSelectedPage() {
  if (axis_ != Axis::column || !isGridBuilt_) return;
  // The column grid holds one page only, so a selection it lacks is on another page and the grid
  // and its views are replaced. The row grid holds all cells and needs no such step.
  if (grid_.position(selectedIndex)) return;
  expandedItemViews_.clear();
  grid_ = selectedPageGrid();
  buildGridItemViews();
  if (displayMode_ == DisplayMode::expanded) layoutExpanded();
}

void ExpandableCandidatePanel::chevronClicked() {
  if (isAnimating_) return;
  if (displayMode_ == DisplayMode::collapsed) {
    if (!bandIsFull()) expand(true);
  } else if (isPaged() && !cells_.empty()) {
    // On the column axis the chevron turns the page once the grid is open.
    navigateExpanded(CandidateNavigation::pageDown);
  }
}

// ---- the grid's geometry ----

double ExpandableCandidatePanel::resolvedExpandedColumnWidth() const {
  const double w0 = metrics.minimumCellWidth();
  const double room = maximumWindowWidth - kScrollerWidth;
  const double widest = measuredWidths_.empty() ? 0 : std::ranges::max(measuredWidths_);
  // The six columns share a total that is wide enough for the keyed slots at minimum width or for
  // the widest cell, within the room. With a minimum cell of 60, 9 slots, room 900 and widest cell
  // 300, the total is 540 and each column gets 90.
  const double g = std::min(std::max(6 * w0, room), std::max(static_cast<double>(keyedSlots()) * w0, widest));
  return g / 6;
}

void ExpandableCandidatePanel::buildGridIfNeeded() {
  if (isGridBuilt_) return;
  if (axis_ == Axis::column) {
    // Measures all cells, not just the page's, so the columns keep their width when the page
    // changes.
    const auto [width, primary] = alignedColumn(0, cells_.size(), chevronWidth());
    // Not narrower than the band's column, so the cells do not shrink when unfolding.
    const double l = std::max(width, collapsedSlots_.empty() ? 0 : collapsedSlots_.front().width);
    expandedColumnWidth_ = l;
    expandedColumnCount_ =
        candidates::expandedColumnCount(l, cells_.size(), keyedSlots(), maximumWindowWidth, chevronWidth());
    expandedPrimaryColumnWidth_ = primary;
    // Reads the column count stored just above, so it must come after it.
    grid_ = selectedPageGrid();
  } else {
    expandedColumnWidth_ = resolvedExpandedColumnWidth();
    expandedColumnCount_ = 6;
    expandedPrimaryColumnWidth_.reset();
    grid_ = ExpandedGridLayout::compute(measuredWidths_, expandedColumnWidth_, 6);
  }
  buildGridItemViews();
  isGridBuilt_ = true;
  updateHighlights();
}

ExpandedGridLayout ExpandableCandidatePanel::selectedPageGrid() const {
  const std::size_t c = std::max<std::size_t>(expandedColumnCount_, 1), k = keyedSlots(), n = cells_.size();
  // Pages hold c * k candidates and are filled column by column. With 3 columns, 9 slots and a
  // selection of 30, the page is 1 and its first row holds candidates 27, 36 and 45.
  const std::size_t page = selectedIndex / (c * k);
  ExpandedGridLayout layout;
  layout.columnCount = c;
  for (std::size_t i = 0; i < k; ++i) {
    std::vector<ExpandedGridLayout::Cell> row;
    for (std::size_t j = 0; j < c; ++j) {
      const std::size_t index = i + (c * page + j) * k;
      if (index < n) row.push_back({index, j, 1});
    }
    // If even the first column has no cell in this row, the rows below are empty too.
    if (row.empty()) break;
    layout.rows.push_back(std::move(row));
  }
  return layout;
}

void ExpandableCandidatePanel::buildGridItemViews() {
  std::vector<bool> inBand(cells_.size(), false);
  for (const auto& slot : collapsedSlots_) inBand[slot.candidateIndex] = true;
  for (std::size_t r = 0; r < grid_.rows.size(); ++r) {
    for (const auto& cell : grid_.rows[r]) {
      // Row 0 of the row grid is drawn with the band's views; a first-row candidate the band does not hold still
      // gets a view of its own, or a slot key could commit it unseen.
      if (axis_ == Axis::row && r == 0 && inBand[cell.candidateIndex]) continue;
      ItemView item{cell.candidateIndex};
      if (expandedPrimaryColumnWidth_)
        item.primaryColumnWidth = std::max(*expandedPrimaryColumnWidth_, metrics.candidateFontSize);
      // A new view has no frame yet; layoutExpanded shows it once it has a place.
      item.hidden = true;
      expandedItemViews_.push_back(item);
    }
  }
}

Size ExpandableCandidatePanel::layoutExpanded() {
  const double h = metrics.itemHeight, p = pitch(), w = expandedColumnWidth_;
  const std::size_t rows = grid_.rows.size();
  const auto frameOf = [&](std::size_t r, const ExpandedGridLayout::Cell& cell) {
    return Rect{static_cast<double>(cell.columnStart) * w, p * static_cast<double>(r),
                static_cast<double>(cell.columnSpan) * w, h};
  };
  for (auto& item : row0ItemViews_) {
    // Band views stay hidden unless their candidate is in the row grid's first row. The others
    // have a grid view of their own, and showing both would draw the candidate twice.
    item.hidden = true;
    if (axis_ != Axis::row || rows == 0) continue;
    for (const auto& cell : grid_.rows[0]) {
      if (cell.candidateIndex != item.index) continue;
      item.show(frameOf(0, cell));
    }
  }
  for (auto& item : expandedItemViews_) {
    if (auto found = grid_.position(item.index)) {
      item.show(frameOf(found->rowIndex, found->cell));
    }
  }
  const double contentColumns = static_cast<double>(expandedColumnCount_) * w;
  layoutSeparators(rows == 0 ? 0 : rows - 1, contentColumns);
  const double r = static_cast<double>(rows);
  const double contentHeight = r * h + std::max(0.0, r - 1);
  const double j = static_cast<double>(collapsedSlots_.size());
  // The row grid shows at most five and a half rows, so a cut row tells that more follow: 5 * 27 +
  // 4 + 13.5 = 152.5. The column grid is as high as the collapsed band, so it unfolds sideways
  // only.
  const double cap = axis_ == Axis::row ? 5 * h + 4 + h / 2 : j * h + std::max(0.0, j - 1);
  const bool scrolling = contentHeight > cap;
  const double viewport = scrolling ? cap : (axis_ == Axis::row ? contentHeight : cap);
  layoutExpandedChevron(viewport);
  const double contentWidth = contentColumns + (isPaged() ? chevronWidth() : 0);
  double windowWidth = contentWidth;
  if (scrolling) {
    windowWidth += kScrollerWidth;
    // The extra half row lets the last row of the row grid scroll up as far as
    // ensureSelectedRowVisible wants.
    containerSize_ = {contentWidth, contentHeight + (axis_ == Axis::row ? h / 2 : 0)};
  } else {
    containerSize_ = {contentWidth, std::max(contentHeight, viewport)};
  }
  // Only noted here; finishModeChange turns it into a visible scroller, which therefore does not
  // appear in the middle of unfolding.
  wantsScroller_ = scrolling;
  viewportHeight_ = viewport;
  return {windowWidth, viewport};
}

void ExpandableCandidatePanel::layoutSeparators(std::size_t count, double width) {
  // The two vectors grow together and do not shrink here; surplus separators are just hidden.
  while (separators_.size() < count) {
    separators_.push_back({});
    separatorHidden_.push_back(true);
  }
  const double h = metrics.itemHeight, p = pitch();
  const double inset = style == CandidateWindowStyle::tahoe ? metrics.tahoeSeparatorInset : 0;
  for (std::size_t i = 0; i < separators_.size(); ++i) {
    separatorHidden_[i] = i >= count;
    if (i < count) separators_[i].frame = {inset, p * static_cast<double>(i) + h, std::max(0.0, width - 2 * inset), 1};
  }
}

std::optional<Rect> ExpandableCandidatePanel::expandedChevronFrame(double height) const {
  if (axis_ != Axis::column || !isGridBuilt_ || expandedColumnCount_ * keyedSlots() >= cells_.size())
    return std::nullopt;
  return Rect{static_cast<double>(expandedColumnCount_) * expandedColumnWidth_, 0, chevronWidth(), height};
}

void ExpandableCandidatePanel::layoutExpandedChevron(double height) {
  const auto frame = expandedChevronFrame(height);
  if (!frame) {
    chevron_.hidden = true;
    return;
  }
  chevron_.hidden = false;
  chevron_.alpha = 1;
  chevron_.frame = *frame;
  // On the last page only the glyph goes. The strip stays, so the window keeps its width while
  // paging.
  chevron_.glyphAlpha = hasNextPage() ? 1 : 0;
}

// ---- unfolding and folding ----

bool ExpandableCandidatePanel::canAnimate(bool animated, Rect target) const {
  // Without a loop and a clock, or with a hidden window or an unchanged frame, the mode changes at
  // once.
  return animated && loop_ != nullptr && clock_ != nullptr && window().isVisible() && target != window().frame();
}

void ExpandableCandidatePanel::placeAtOnce(std::optional<Rect> target, Size size) {
  // A window that is not visible is not brought up here. Without an anchored frame the window
  // keeps its corner and only changes size.
  if (target) {
    if (window().isVisible()) window().showAt(*target);
  } else if (window().isVisible()) {
    const auto frame = window().frame();
    window().showAt({frame.x, frame.y, size.width, size.height});
  }
  finishModeChange();
  window().update();
}

void ExpandableCandidatePanel::expand(bool animated) {
  if (cells_.empty()) return;
  // Takes the band's frames, the chevron and the window's shape before anything is laid out,
  // because layoutExpanded moves the same views to their end places.
  Snapshot band;
  for (std::size_t i = 0; i < row0ItemViews_.size(); ++i) band.push_back({{false, i}, row0ItemViews_[i].frame});
  const Rect b = chevron_.frame;
  const double collapsedWidth = window().frame().width;
  const double cornerFrom = axis_ == Axis::row && displayMode_ == DisplayMode::collapsed && !bandIsFull()
                                ? window().frame().height / 2
                                : kCornerRadius;
  buildGridIfNeeded();
  showSelectedPage();
  displayMode_ = DisplayMode::expanded;
  const Size size = layoutExpanded();
  // Scrolling comes after the layout, which sets the viewport and content heights it is limited
  // by.
  scrollY_ = 0;
  ensureSelectedRowVisible();
  updateHighlights();
  const auto target = anchoredFrame(size);
  if (!target || !canAnimate(animated, *target)) {
    highlightBandAlpha_ = highlightBand_ ? 1 : 0;
    placeAtOnce(target, size);
    return;
  }
  Transition plan;
  plan.items = axis_ == Axis::column ? columnUnfoldAnimations(band) : rowUnfoldAnimations(band, collapsedWidth);
  // layoutExpanded has moved or hidden the chevron, so it is put back where the animation starts.
  chevron_.hidden = false;
  chevron_.alpha = 1;
  chevron_.glyphAlpha = 1;
  chevron_.frame = b;
  const double g = static_cast<double>(expandedColumnCount_) * expandedColumnWidth_;
  plan.chevronFrom = b;
  // Without a chevron in the grid, the old one travels to the grid's right edge, or stays if it is
  // already further right.
  plan.chevronTo = expandedChevronFrame(size.height).value_or(Rect{std::max(g - b.width, b.x), b.y, b.width, b.height});
  plan.chevronAlphaFrom = 1;
  plan.chevronAlphaTo = hasNextPage() ? 1 : 0;
  plan.highlightAlphaFrom = 0;
  plan.highlightAlphaTo = 1;
  plan.cornerFrom = cornerFrom;
  plan.cornerTo = kCornerRadius;
  plan.isExpanding = true;
  transition_ = std::move(plan);
  highlightBandAlpha_ = 0;
  isAnimating_ = true;
  animateFrame(*target);
}

void ExpandableCandidatePanel::collapse(bool animated) {
  if (cells_.empty()) return;
  // Only visible views are recorded, and before rebuildCollapsedFrames hides the grid's views and
  // moves the band's.
  Snapshot shown;
  for (std::size_t i = 0; i < row0ItemViews_.size(); ++i)
    if (!row0ItemViews_[i].hidden) shown.push_back({{false, i}, row0ItemViews_[i].frame});
  for (std::size_t i = 0; i < expandedItemViews_.size(); ++i)
    if (!expandedItemViews_[i].hidden) shown.push_back({{true, i}, expandedItemViews_[i].frame});
  // Asked before the selection is moved into the band, since the answer depends on it.
  const bool hadNextPage = hasNextPage();
  displayMode_ = DisplayMode::collapsed;
  // The selection stays on screen: the same row of the first column, or the band's last cell.
  if (axis_ == Axis::column) selectedIndex %= keyedSlots();
  // With 9 slots the column axis turns 20 into 2 (20 % 9). The row axis clamps instead: 20 in a
  // band of 7 cells becomes 6.
  if (selectedIndex >= collapsedSlots_.size()) selectedIndex = collapsedSlots_.empty() ? 0 : collapsedSlots_.size() - 1;
  verticalScroller_ = false;
  scrollY_ = 0;
  const Size size = rebuildCollapsedFrames();
  updateHighlights();
  const auto target = anchoredFrame(size);
  if (!target || !canAnimate(animated, *target)) {
    highlightBandAlpha_ = 0;
    placeAtOnce(target, size);
    return;
  }
  Transition plan;
  plan.items = axis_ == Axis::column ? columnFoldAnimations(shown) : rowFoldAnimations(shown, size.width);
  const bool full = bandIsFull();
  const double c = chevronWidth();
  const double bandWidth = size.width - (full ? 0 : c);
  const double g = static_cast<double>(expandedColumnCount_) * expandedColumnWidth_;
  plan.chevronFrom = expandedChevronFrame(size.height).value_or(Rect{std::max(bandWidth, g - c), 0, c, size.height});
  plan.chevronAlphaFrom = hadNextPage ? 1 : 0;
  // A full band has no chevron, and rebuildCollapsedFrames has already hidden it.
  if (!full) {
    chevron_.hidden = false;
    chevron_.alpha = 1;
    chevron_.glyphAlpha = plan.chevronAlphaFrom;
    chevron_.frame = plan.chevronFrom;
  }
  plan.chevronTo = {bandWidth, 0, c, size.height};
  plan.chevronAlphaTo = full ? 0 : 1;
  plan.highlightAlphaFrom = 1;
  plan.highlightAlphaTo = 0;
  plan.cornerFrom = kCornerRadius;
  plan.cornerTo = axis_ == Axis::row && !full ? size.height / 2 : kCornerRadius;
  plan.isExpanding = false;
  transition_ = std::move(plan);
  isAnimating_ = true;
  animateFrame(*target);
}

std::vector<bool> ExpandableCandidatePanel::wrappedCandidates() const {
  // Marks the candidates that change rows between the modes: in the band but not in the grid's
  // first row. If the band holds 0 to 8 and that row 0 to 5, then 6, 7 and 8 are marked.
  std::vector<bool> wrapped(cells_.size(), false);
  for (const auto& slot : collapsedSlots_) wrapped[slot.candidateIndex] = true;
  if (!grid_.rows.empty())
    for (const auto& cell : grid_.rows.front()) wrapped[cell.candidateIndex] = false;
  return wrapped;
}

std::vector<ExpandableCandidatePanel::ItemAnimation> ExpandableCandidatePanel::rowUnfoldAnimations(
    const Snapshot& band, double collapsedWidth) {
  const auto wrapped = wrappedCandidates();
  std::vector<ItemAnimation> items;
  for (const auto& [ref, f] : band) {
    auto& item = view(ref);
    if (wrapped[item.index]) {
      // Slides to the collapsed window's right edge and fades out.
      item.show(f);
      items.push_back({ref, f, {collapsedWidth, f.y, f.width, f.height}, 1, 0});
    } else {
      // The view already has its end frame from the layout, so that is recorded before the start
      // frame replaces it.
      items.push_back({ref, f, item.frame, 1, 1});
      item.frame = f;
    }
  }
  for (std::size_t i = 0; i < expandedItemViews_.size(); ++i) {
    auto& item = expandedItemViews_[i];
    // Grid cells that were not in the band do not move; the growing window uncovers them.
    if (item.hidden || !wrapped[item.index]) continue;
    // Enters from beyond the left edge into its row.
    const Rect g = item.frame;
    const Rect start{-(g.x + g.width), g.y, g.width, g.height};
    item.alpha = 0;
    item.frame = start;
    items.push_back({{true, i}, start, g, 0, 1});
  }
  return items;
}

std::vector<ExpandableCandidatePanel::ItemAnimation> ExpandableCandidatePanel::columnUnfoldAnimations(
    const Snapshot& band) {
  // Each candidate is cross-faded by two views on the same path: the band's view fades out on its
  // way to the grid place while the grid's view fades in from the band place. A candidate with no
  // counterpart fades where it is.
  std::vector<std::optional<Rect>> bandFrames(cells_.size()), gridFrames(cells_.size());
  for (const auto& [ref, f] : band) bandFrames[view(ref).index] = f;
  for (const auto& item : expandedItemViews_) gridFrames[item.index] = item.frame;
  std::vector<ItemAnimation> items;
  for (const auto& [ref, f] : band) {
    auto& item = view(ref);
    item.show(f);
    const bool onPage = std::ranges::any_of(expandedItemViews_, [&](const auto& g) { return g.index == item.index; });
    items.push_back({ref, f, onPage ? gridFrames[item.index].value_or(f) : f, 1, 0});
  }
  for (std::size_t i = 0; i < expandedItemViews_.size(); ++i) {
    auto& item = expandedItemViews_[i];
    if (item.hidden) continue;
    const Rect g = item.frame;
    const Rect start = bandFrames[item.index].value_or(g);
    item.alpha = 0;
    item.frame = start;
    items.push_back({{true, i}, start, g, 0, 1});
  }
  return items;
}

std::vector<ExpandableCandidatePanel::ItemAnimation> ExpandableCandidatePanel::rowFoldAnimations(
    const Snapshot& shown, double collapsedWidth) {
  // The reverse of rowUnfoldAnimations: marked candidates come into the band from the right while
  // their grid views leave to the left, and the others slide from their place in the first row.
  const auto wrapped = wrappedCandidates();
  std::vector<ItemAnimation> items;
  for (std::size_t i = 0; i < row0ItemViews_.size(); ++i) {
    auto& item = row0ItemViews_[i];
    const Rect f = item.frame;
    if (wrapped[item.index]) {
      const Rect start{collapsedWidth, f.y, f.width, f.height};
      item.show(start, 0);
      items.push_back({{false, i}, start, f, 0, 1});
      continue;
    }
    for (const auto& [ref, e] : shown) {
      // Band views are matched by position. One that was not on screen before has no entry and is
      // already at its end frame.
      if (ref.grid || ref.position != i) continue;
      item.frame = e;
      items.push_back({{false, i}, e, f, 1, 1});
    }
  }
  for (const auto& [ref, e] : shown) {
    if (!ref.grid) continue;
    auto& item = view(ref);
    // rebuildCollapsedFrames has hidden the grid views; they are shown again for the length of the
    // folding, and frameAnimationDidFinish hides them.
    item.show(e);
    if (wrapped[item.index]) items.push_back({ref, e, {-(e.x + e.width), e.y, e.width, e.height}, 1, 0});
  }
  return items;
}

std::vector<ExpandableCandidatePanel::ItemAnimation> ExpandableCandidatePanel::columnFoldAnimations(
    const Snapshot& shown) {
  // The reverse of columnUnfoldAnimations: band views fade in from the grid places while the grid
  // views fade out towards the band.
  std::vector<std::optional<Rect>> expandedFrames(cells_.size()), bandFrames(cells_.size());
  for (const auto& [ref, e] : shown)
    if (ref.grid) expandedFrames[view(ref).index] = e;
  for (const auto& item : row0ItemViews_) bandFrames[item.index] = item.frame;
  std::vector<ItemAnimation> items;
  for (std::size_t i = 0; i < row0ItemViews_.size(); ++i) {
    auto& item = row0ItemViews_[i];
    const Rect f = item.frame;
    const Rect start = expandedFrames[item.index].value_or(f);
    item.alpha = 0;
    item.frame = start;
    items.push_back({{false, i}, start, f, 0, 1});
  }
  for (const auto& [ref, e] : shown) {
    if (!ref.grid) continue;
    auto& item = view(ref);
    item.show(e);
    items.push_back({ref, e, bandFrames[item.index].value_or(e), 1, 0});
  }
  return items;
}

void ExpandableCandidatePanel::animateFrame(Rect target) {
  frameTimer_.reset();
  // With nothing to animate the end state is applied straight away, so the recorded transition is
  // still completed.
  if (target == window().frame() || loop_ == nullptr || clock_ == nullptr) {
    if (target != window().frame()) window().showAt(target);
    frameAnimationDidFinish();
    return;
  }
  frameAnimationFrom_ = window().frame();
  frameAnimationTo_ = target;
  frameAnimationStart_ = clock_->continuous_now();
  frameTimer_ = loop_->start_timer({kFrameInterval, kFrameInterval}, [this] { frameAnimationTick(); });
  window().update();
}

void ExpandableCandidatePanel::frameAnimationTick() {
  if (!isAnimating_ || clock_ == nullptr) return;
  const auto elapsed = clock_->continuous_now() - frameAnimationStart_;
  // Progress comes from the elapsed time, not from the number of ticks, so late ticks make the
  // motion coarser but not longer.
  const double t = std::min(1.0, std::chrono::duration<double>(elapsed) / kAnimationDuration);
  const double e = easeInOut(std::max(0.0, t));
  // The last tick uses the exact target, free of rounding from the interpolation.
  const Rect frame = t >= 1 ? frameAnimationTo_ : lerp(frameAnimationFrom_, frameAnimationTo_, e);
  window().showAt(frame);
  if (transition_) {
    if (style == CandidateWindowStyle::sequoia && frame.width > 0 && frame.height > 0)
      animatedRightCorner_ = lerp(transition_->cornerFrom, transition_->cornerTo, e);
    for (const auto& step : transition_->items) {
      auto& item = view(step.view);
      item.frame = lerp(step.from, step.to, e);
      item.alpha = lerp(step.fromAlpha, step.toAlpha, e);
    }
    chevron_.frame = lerp(transition_->chevronFrom, transition_->chevronTo, e);
    chevron_.glyphAlpha = lerp(transition_->chevronAlphaFrom, transition_->chevronAlphaTo, e);
    if (highlightBand_) highlightBandAlpha_ = lerp(transition_->highlightAlphaFrom, transition_->highlightAlphaTo, e);
  }
  if (t >= 1) {
    frameTimer_.reset();
    frameAnimationDidFinish();
    return;
  }
  window().update();
}

void ExpandableCandidatePanel::frameAnimationDidFinish() {
  if (transition_) {
    if (transition_->isExpanding) {
      for (const auto& step : transition_->items)
        if (step.toAlpha == 0) view(step.view).hidden = true;
      if (!isPaged()) chevron_.hidden = true;
    } else {
      for (auto& item : expandedItemViews_) item.hidden = true;
    }
  }
  transition_.reset();
  // Must be cleared before updateHighlights, which sets the band to full opacity only when no
  // animation runs.
  isAnimating_ = false;
  finishModeChange();
  updateHighlights();
  window().update();
}

void ExpandableCandidatePanel::finishModeChange() {
  animatedRightCorner_.reset();
  // The scroller needs all three: the grid open, a layout that asked for it and content higher
  // than the view.
  verticalScroller_ = displayMode_ == DisplayMode::expanded && wantsScroller_ && viewportHeight_ < containerSize_.height;
}

// ---- drawing and the mouse ----

std::vector<VisibleCell> ExpandableCandidatePanel::visibleCells() const {
  std::vector<VisibleCell> shown;
  const auto add = [&](const ItemView& item) {
    if (item.hidden || item.alpha <= 0 || item.index >= cells_.size()) return;
    Rect frame = item.frame;
    // Frames are kept in content coordinates and the scroll offset is taken off only here and in
    // decorations, so scrolling does not touch the views.
    frame.y -= scrollY_;
    shown.push_back({item.index, frame, &cells_[item.index], labelOf(item.index), item.index == selectedIndex,
                     isLiteral(item.index), metrics.horizontalPadding, item.primaryColumnWidth, item.alpha});
  };
  for (const auto& item : row0ItemViews_) add(item);
  for (const auto& item : expandedItemViews_) add(item);
  return shown;
}

PanelDecorations ExpandableCandidatePanel::decorations() const {
  PanelDecorations d;
  for (std::size_t i = 0; i < separators_.size(); ++i) {
    if (separatorHidden_[i]) continue;
    auto separator = separators_[i];
    separator.frame.y -= scrollY_;
    d.separators.push_back(separator);
  }
  if (!chevron_.hidden && chevron_.alpha > 0) {
    Rect frame = chevron_.frame;
    frame.y -= scrollY_;
    d.chevron = frame;
    d.chevronPointsRight = axis_ == Axis::column;
    d.chevronGlyphAlpha = chevron_.glyphAlpha;
  }
  if (highlightBand_ && highlightBandAlpha_ > 0 && displayMode_ == DisplayMode::expanded) {
    Rect frame = *highlightBand_;
    frame.y -= scrollY_;
    d.keyedBand = frame;
    d.keyedBandAlpha = highlightBandAlpha_;
  }
  if (verticalScroller_ && containerSize_.height > 0) {
    const double visible = viewportHeight_;
    // The knob shows the visible share of the content, at least 16 high. With 150 of 300 visible
    // it is 75; scrolled by 50 it moves 50 / 150 * 75 = 25, and with the 2-point margins it is
    // drawn at 27 with height 71.
    const double knob = std::max(visible * visible / containerSize_.height, 16.0);
    const double range = std::max(0.0, containerSize_.height - visible);
    const double y = range > 0 ? scrollY_ / range * (visible - knob) : 0;
    d.scrollIndicator = Rect{size().width - 5, y + 2, 3, std::max(0.0, knob - 4)};
  }
  return d;
}

void ExpandableCandidatePanel::selectAt(Point p) {
  if (isAnimating_) return;
  // Both tests use the scrolled frames that are drawn, so the point needs no conversion. The
  // chevron is asked first and takes the click where it overlaps a cell.
  if (auto d = decorations(); d.chevron && d.chevron->contains(p)) {
    chevronClicked();
    return;
  }
  for (const auto& cell : visibleCells()) {
    if (cell.frame.contains(p)) {
      select(cell.index);
      return;
    }
  }
}

void ExpandableCandidatePanel::scrollBy(double points) {
  if (isAnimating_ || displayMode_ != DisplayMode::expanded || !verticalScroller_) return;
  // Limited to the content, so scrolling stops at its first and last row.
  scrollY_ = std::clamp(scrollY_ + points, 0.0, std::max(0.0, containerSize_.height - viewportHeight_));
  window().update();
}

}  // namespace palvo::shell::candidates
