/*
 * Checks a candidate window that starts as a band of keyed cells and unfolds into a grid: first
 * its pure layout functions, then whole panels, and last the facade that picks a panel. The panel
 * tests share a fixture with a manual clock and loop, so animation time passes just when a test
 * advances it. A panel is laid out, presented and then moved. It drops moves and clicks while it
 * folds or unfolds, so tests settle it before the next move that has to count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/candidates/expandable_panel.h"
#include "shell/candidates/tests/candidate_fixture.h"

namespace palvo::shell::candidates {
namespace {

using N = CandidateNavigation;
using Axis = ExpandableCandidatePanel::Axis;
using Mode = ExpandableCandidatePanel::DisplayMode;
using Cell = ExpandedGridLayout::Cell;
using testing::hanCells;
using namespace std::chrono_literals;

// ---- the grid as a value ----

TEST(ExpandedGrid, ComputePacksRowsBySpan) {
  // A Cell reads index, first column, span. In columns of 40, a width of 50 needs two and 200
  // needs five. The first two cells take four of six columns, so the third opens row 1; 5 + 2 is
  // more than 6, so the fourth opens row 2. A width of 1000 would need 25 and is cut to six.
  struct Case {
    const char* name;
    std::vector<double> widths;
    double columnWidth;
    std::vector<std::vector<Cell>> rows;
  };
  // Converting a NaN to an integer is undefined in C++, so the span of such a width has to be
  // settled before any conversion; it falls back to one column.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"a wide cell starts a row, the next does not fit beside it",
       {50, 50, 200, 50},
       40,
       {{{0, 0, 2}, {1, 2, 2}}, {{2, 0, 5}}, {{3, 0, 2}}}},
      {"zero width spans one column", {0, 0}, 40, {{{0, 0, 1}, {1, 1, 1}}}},
      {"wider than the grid spans it alone", {10, 1000, 10}, 40, {{{0, 0, 1}}, {{1, 0, 6}}, {{2, 0, 1}}}},
      {"a width that is no number spans one column", {nan, 10}, 40, {{{0, 0, 1}, {1, 1, 1}}}},
      {"no widths, no rows", {}, 40, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto grid = ExpandedGridLayout::compute(c.widths, c.columnWidth, 6);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.columnCount, 6u);
  }
}

TEST(ExpandedGrid, VerticalTargetPrefersLeftGoingDownAndRightGoingUp) {
  // Row 0: 0 spans 0-2, 1 spans 3-5. Row 1: 2 spans 0-1, 3 spans 2-3. Row 2: 4 spans 0-2, 5 spans 3-5.
  // Row 3: 6 spans 0 only.
  ExpandedGridLayout grid;
  grid.columnCount = 6;
  grid.rows = {{{0, 0, 3}, {1, 3, 3}}, {{2, 0, 2}, {3, 2, 2}}, {{4, 0, 3}, {5, 3, 3}}, {{6, 0, 1}}};
  struct Case {
    std::size_t from;
    int step;
    std::optional<std::size_t> to;
  };
  // When two cells overlap the columns of the start, the direction decides: from 3, down takes the
  // left one, 4, and up takes the right one, 1. A step too far up is cut to row 0, so 6 with -5
  // reaches 0, but a start already in row 0 yields no target instead of itself.
  const std::vector<Case> cases = {
      {3, 1, 4},              // down from columns 2-3 onto 0-2 / 3-5: the first overlapping
      {3, -1, 1},             // up onto 0-2 / 3-5: 0 starts left of column 2 and 1 starts before 4
      {2, -1, 0},             // up from 0-1: only 0 overlaps
      {0, -1, std::nullopt},  // up from row 0
      {6, 1, std::nullopt},   // down from the last row
      {5, 1, 6},              // onto a shorter row with no overlap: its last cell
      {6, -5, 0},             // past the top lands on row 0
      {42, 1, std::nullopt},  // not in the grid
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " step " << c.step);
    EXPECT_EQ(grid.verticalTarget(c.from, c.step), c.to);
  }
  EXPECT_EQ(grid.position(3), (ExpandedGridLayout::Position{1, {3, 2, 2}}));
  EXPECT_EQ(grid.position(9), std::nullopt);
}

// The curve is symmetric: the values at t and 1 - t add up to 1, as 0.129162 and 0.870838 do. The
// table has six decimals, so the tolerance is half a unit of the last one. The animation tests
// below compute their midpoints with easeInOut itself, so the curve is pinned here.
TEST(ExpandedGrid, EaseInOutFollowsTheCurve) {
  const std::vector<std::pair<double, double>> cases = {{0, 0},           {0.1, 0.019722}, {0.25, 0.129162},
                                                        {0.5, 0.5},       {0.75, 0.870838}, {0.9, 0.980278},
                                                        {1, 1}};
  for (const auto& [t, e] : cases) EXPECT_NEAR(easeInOut(t), e, 5e-7) << t;
}

// Nine slots make a column, so 20 cells need three and 30 need four. Past three columns the grid
// pages, and the chevron comes off the width first: (400 - 20) / 100 gives three whole columns,
// (300 - 20) / 100 gives two. The count is at least one, even for an empty list or a window
// narrower than a column.
TEST(ExpandedGrid, ColumnCountOfAPagedColumnGrid) {
  struct Case {
    std::size_t cells;
    double maxWidth;
    std::size_t count;
  };
  // Columns 100 wide, chevron 20, nine slots.
  const std::vector<Case> cases = {
      {20, 300, 3},  // three columns fit: no paging
      {30, 400, 3},  // four needed: pages, three beside the chevron
      {30, 300, 2},  // only two fit beside the chevron
      {30, 220, 2},
      {30, 150, 1},  // not even two
      {5, 90, 1},    // one short column, even when it does not fit
      {0, 300, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cells << " cells in " << c.maxWidth);
    EXPECT_EQ(expandedColumnCount(100, c.cells, 9, c.maxWidth, 20), c.count);
  }
}

// ---- the window ----

struct Expandable : ::testing::Test {
  // The order of these members matters: the loop runs on the clock and the cache reads the
  // measure. Panels belong to the test bodies, so they are gone before the members they were
  // given.
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  testing::FixedMeasure measure;
  CandidateMeasureCache cache{measure};
  platform::testing::FixedScreens screens;
  const Rect caret{200, 200, 2, 20};

  // Returns a collapsed panel with candidate 0 selected. Keys and maximum width are set before
  // updateCandidates because they decide how many cells the band holds, and the size it returns is
  // what present needs. A failed present is recorded but does not stop the test, since a fatal
  // assertion needs a void function.
  std::unique_ptr<ExpandableCandidatePanel> shown(Axis axis, std::vector<CandidateCellContent> cells,
                                                  CandidateSlotKeySet keys = CandidateSlotKeySet::bareKeys,
                                                  double maxWidth = 1200,
                                                  CandidateWindowStyle style = CandidateWindowStyle::sequoia) {
    const auto arrangement = axis == Axis::column ? CandidateCellArrangement::inlined : CandidateCellArrangement::stacked;
    auto panel = std::make_unique<ExpandableCandidatePanel>(
        style, CandidateMetrics(CandidateSizeChoice::standard, {}, arrangement, cache), cache, screens,
        testing::recordingWindows(), axis);
    panel->setAnimationDriver(loop, clock);
    panel->slotKeySet = keys;
    panel->maximumWindowWidth = maxWidth;
    panel->resolveMetrics(cells);
    const Size size = panel->updateCandidates(cells);
    EXPECT_TRUE(panel->present(size, caret, 0, std::nullopt, CandidateAppearance::automatic));
    return panel;
  }
  // Lets a running fold or unfold finish.
  void settle() { loop.advance(200ms); }
  static bool visible(const ExpandableCandidatePanel& panel, std::size_t index) {
    for (const auto& cell : panel.visibleCells())
      if (cell.index == index && cell.alpha > 0) return true;
    return false;
  }
  // A candidate can have a view in the band and another in the grid, so the count matters: a
  // highlight left on in both, or on the old selection during a fold, would show as two. 999 is no
  // index used here, so finding none also fails the caller's comparison.
  static std::size_t highlighted(const ExpandableCandidatePanel& panel) {
    std::size_t found = 999, count = 0;
    for (const auto& cell : panel.visibleCells())
      if (cell.highlighted) {
        found = cell.index;
        ++count;
      }
    EXPECT_EQ(count, 1u);
    return found;
  }
};

// Eight slots split twelve cells into columns of eight and four, and the band shows the first.
// Right adds eight, so 2 goes to 10; down from the band's last cell goes on to 8, the head of the
// second column. Either move leaves the band and so unfolds the window.
TEST_F(Expandable, ColumnBandAndItsMovesIntoTheGrid) {
  auto panel = shown(Axis::column, hanCells(12), CandidateSlotKeySet::bareKeysWithoutF);
  ASSERT_EQ(panel->collapsedSlots().size(), 8u);
  EXPECT_FALSE(panel->chevron().hidden);
  EXPECT_FALSE(panel->wantsPillCorners());
  const double h = panel->metrics.itemHeight;
  EXPECT_EQ(panel->size().height, 8 * h + 7);
  EXPECT_EQ(panel->size().width, panel->collapsedSlots()[0].width + panel->chevronWidth());
  EXPECT_EQ(panel->candidateIndex(7), 7u);
  EXPECT_EQ(panel->candidateIndex(8), std::nullopt);

  panel->select(2);
  panel->navigate(N::right);
  EXPECT_EQ(panel->selectedIndex, 10u);
  EXPECT_EQ(panel->displayMode(), Mode::expanded);
  EXPECT_TRUE(panel->isAnimating());
  settle();

  auto other = shown(Axis::column, hanCells(12), CandidateSlotKeySet::bareKeysWithoutF);
  other->select(7);
  other->navigate(N::down);
  EXPECT_EQ(other->selectedIndex, 8u);
  EXPECT_EQ(other->displayMode(), Mode::expanded);
  settle();
  // Two columns side by side, as tall as the band; slot keys follow the selected column.
  EXPECT_EQ(other->expandedColumnCount(), 2u);
  EXPECT_EQ(other->size().height, 8 * h + 7);
  // With 8 selected the keys address the second column, so slot 3 is 8 + 3 = 11. The first column
  // gives up its labels, which keeps a key from naming two candidates.
  EXPECT_EQ(other->candidateIndex(0), 8u);
  EXPECT_EQ(other->candidateIndex(3), 11u);
  EXPECT_EQ(other->candidateIndex(4), std::nullopt);  // the short column ends
  EXPECT_EQ(other->labelOf(8), "q");
  EXPECT_EQ(other->labelOf(0), "");
}

// Thirty cells need four columns of nine, and three go on a page, so page 1 starts at 27. Paging
// moves by 27 and is cut to the last cell: 5 + 27 = 32 becomes 29. The way back counts from there,
// 29 - 27 = 2, so the row it started from is not remembered.
TEST_F(Expandable, ColumnPagesOfThreeColumns) {
  auto panel = shown(Axis::column, hanCells(30));
  panel->select(5);
  panel->navigate(N::right);  // 14, unfolds
  settle();
  ASSERT_EQ(panel->expandedColumnCount(), 3u);
  ASSERT_TRUE(panel->isPaged());
  panel->select(5);

  struct Step {
    N move;
    std::size_t selected;
    Mode mode;
  };
  // The steps run on one panel, each from where the last one ended. Up and down follow candidate
  // order across column edges, so 9 goes up to 8, while right jumps by nine. Left from the first
  // column has nowhere to go and folds the window, keeping 8, which the band also holds.
  const std::vector<Step> steps = {
      {N::pageDown, 29, Mode::expanded},  // page 1
      {N::pageDown, 29, Mode::expanded},  // no later page
      {N::pageUp, 2, Mode::expanded},     // back on page 0
      {N::down, 3, Mode::expanded},
      {N::right, 12, Mode::expanded},
      {N::up, 11, Mode::expanded},
      {N::up, 10, Mode::expanded},
      {N::up, 9, Mode::expanded},
      {N::up, 8, Mode::expanded},  // bottom of column 0
      {N::left, 8, Mode::collapsed},
  };
  for (const auto& step : steps) {
    panel->navigate(step.move);
    settle();
    SCOPED_TRACE(static_cast<int>(step.move));
    EXPECT_EQ(panel->selectedIndex, step.selected);
    EXPECT_EQ(panel->displayMode(), step.mode);
  }

  // Page 1 holds 27, 28, 29 down column 0; the chevron strip stays, blank on the last page.
  panel->select(29);
  settle();
  ASSERT_EQ(panel->selectedIndex, 29u);
  // grid() holds the current page alone, as rows: three rows of one cell each. The column count
  // stays at three although one column is filled, in line with the unchanged window width checked
  // below.
  const ExpandedGridLayout page1{{{{27, 0, 1}}, {{28, 0, 1}}, {{29, 0, 1}}}, 3};
  EXPECT_EQ(panel->grid(), page1);
  EXPECT_FALSE(panel->hasNextPage());
  EXPECT_FALSE(panel->chevron().hidden);
  EXPECT_EQ(panel->decorations().chevronGlyphAlpha, 0);
  EXPECT_EQ(panel->candidateIndex(2), 29u);
  EXPECT_EQ(panel->candidateIndex(3), std::nullopt);
  // Same size on every page: three columns and the chevron.
  EXPECT_EQ(panel->size().width, 3 * panel->expandedColumnWidth() + panel->chevronWidth());

  // Folding from page 1 with the selection on 28 keeps its row in the band.
  panel->navigate(N::pageUp);  // 28 - 27 = 1... from 29: 2
  settle();
  panel->navigate(N::pageUp);
  settle();
  EXPECT_EQ(panel->displayMode(), Mode::collapsed);
  EXPECT_EQ(panel->selectedIndex, 2u);
}

// The band holds just the first candidates, so a selection further on has to move when the window
// folds. A column keeps the row: page 1 starts at 27, 31 is its row 4, so 4 is taken. The
// selection changes as the fold starts, not when it ends. A row band takes its last cell instead.
TEST_F(Expandable, FoldingMovesTheSelectionIntoTheBand) {
  // Axis column, nine slots, selection 31 on page 1: the same row of the first column.
  auto column = shown(Axis::column, hanCells(60));
  column->select(31);
  settle();
  ASSERT_EQ(column->displayMode(), Mode::expanded);
  column->collapse(true);
  EXPECT_EQ(column->selectedIndex, 4u);
  // What a confirm would commit is what is highlighted, during and after the fold.
  loop.advance(32ms);
  ASSERT_TRUE(column->isAnimating());
  EXPECT_EQ(highlighted(*column), 4u);
  settle();
  EXPECT_EQ(highlighted(*column), 4u);
  EXPECT_EQ(column->candidateIndex(4), 4u);

  // Axis row, a band of seven: the band's last.
  std::vector<CandidateCellContent> cells;
  for (int i = 0; i < 30; ++i) cells.push_back({"字字字", std::nullopt});
  auto row = shown(Axis::row, cells, CandidateSlotKeySet::bareKeys, 640);
  const std::size_t band = row->collapsedSlots().size();
  ASSERT_LT(band, 12u);
  row->select(12);
  settle();
  row->collapse(true);
  EXPECT_EQ(row->selectedIndex, band - 1);
  settle();
  EXPECT_EQ(highlighted(*row), band - 1);
}

TEST_F(Expandable, RowBandChevronAndPillEnds) {
  auto few = shown(Axis::row, hanCells(3));
  EXPECT_TRUE(few->chevron().hidden);
  EXPECT_FALSE(few->wantsPillCorners());
  few->navigate(N::pageDown);
  few->navigate(N::down);
  EXPECT_EQ(few->displayMode(), Mode::collapsed);
  few->navigate(N::right);
  few->navigate(N::right);
  few->navigate(N::right);
  EXPECT_EQ(few->selectedIndex, 2u);  // never wraps

  auto many = shown(Axis::row, hanCells(40));
  ASSERT_LT(many->collapsedSlots().size(), 40u);
  EXPECT_TRUE(many->wantsPillCorners());
  double x = 0;
  for (const auto& slot : many->collapsedSlots()) x += slot.width;
  // The band is at least as wide as its page budget, even when its cells fill less, and the
  // chevron begins where the band ends.
  const double bandWidth = std::max(x, many->collapsedPageBudget());
  EXPECT_EQ(many->chevron().frame.x, bandWidth);
  EXPECT_EQ(many->size().width, bandWidth + many->chevronWidth());
  EXPECT_EQ(many->corners().right, many->size().height / 2);
}

// Short candidates take one of six columns each, so forty make six full rows and one of four. The
// first down only unfolds and leaves 0 selected; the next goes to 6, the cell below it. Page down
// then moves five rows, from row 1 to row 6, whose first cell is 36.
TEST_F(Expandable, RowGridOfFortyShortCandidatesScrolls) {
  auto panel = shown(Axis::row, hanCells(40));
  panel->navigate(N::down);
  settle();
  ASSERT_EQ(panel->displayMode(), Mode::expanded);
  const double h = panel->metrics.itemHeight;
  EXPECT_EQ(panel->grid().rows.size(), 7u);
  for (const auto& row : panel->grid().rows) EXPECT_LE(row.size(), 6u);
  EXPECT_TRUE(panel->showsVerticalScroller());
  EXPECT_EQ(panel->size().height, 5.5 * h + 4);
  EXPECT_EQ(panel->size().width, 6 * panel->expandedColumnWidth() + ExpandableCandidatePanel::kScrollerWidth);
  EXPECT_EQ(panel->containerSize().height, 7 * h + 6 + h / 2);
  // Slot keys address the selection's row; the keyed band sits behind it.
  EXPECT_EQ(panel->candidateIndex(0), 0u);
  EXPECT_EQ(panel->candidateIndex(5), 5u);
  EXPECT_EQ(panel->candidateIndex(6), std::nullopt);
  panel->navigate(N::down);
  EXPECT_EQ(panel->selectedIndex, 6u);
  EXPECT_EQ(panel->candidateIndex(0), 6u);
  EXPECT_EQ(panel->highlightBandFrame(), (Rect{0, panel->pitch(), panel->containerSize().width, h}));
  EXPECT_EQ(panel->highlightBandAlpha(), 1);
  // Five rows down; the selection keeps its row in the viewport.
  panel->navigate(N::pageDown);
  EXPECT_EQ(panel->selectedIndex, 36u);
  EXPECT_GT(panel->scrollOffset(), 0);
  const double top = panel->pitch() * 6 - panel->scrollOffset();
  EXPECT_GE(top, 0);
  EXPECT_LE(top + h, panel->size().height);
}

// Whether the grid folds depends on the move, not just on the place: at candidate 0 left folds but
// previousCandidate stays. Up and page up from row 0 fold and keep the selection, which the band
// holds as well. From 7, in the second column of row 1, up lands on 1.
TEST_F(Expandable, RowExpandedEndsFoldOrStay) {
  struct Case {
    const char* name;
    std::size_t from;
    N move;
    std::size_t selected;
    Mode mode;
  };
  const std::vector<Case> cases = {
      {"left at the first candidate folds", 0, N::left, 0, Mode::collapsed},
      {"previous at the first candidate stays", 0, N::previousCandidate, 0, Mode::expanded},
      {"up from row 0 folds", 3, N::up, 3, Mode::collapsed},
      {"down from the last row stays", 39, N::down, 39, Mode::expanded},
      {"right at the last candidate stays", 39, N::right, 39, Mode::expanded},
      {"page up at the top folds", 2, N::pageUp, 2, Mode::collapsed},
      {"up from row 1 goes to row 0", 7, N::up, 1, Mode::expanded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new panel for each case, because some cases fold the window and the next would then start
    // from the band.
    auto panel = shown(Axis::row, hanCells(40));
    panel->navigate(N::down);
    settle();
    panel->select(c.from);
    panel->navigate(c.move);
    settle();
    EXPECT_EQ(panel->selectedIndex, c.selected);
    EXPECT_EQ(panel->displayMode(), c.mode);
  }
}

// A slot key must not address a candidate that cannot be seen. The sixth cell, index 5, is the one
// at risk: row 0 of the grid holds it and slot 5 names it, but the band has no view for it, so the
// grid has to supply one.
TEST_F(Expandable, EveryAddressableCandidateHasAView) {
  // Cells a little wider than the narrowest, in a window just wide enough for six of them: the grid's first row
  // holds six, the band (which leaves room for the chevron) five.
  const CandidateMetrics m(CandidateSizeChoice::standard, {}, CandidateCellArrangement::inlined, cache);
  const double natural = m.indexWidth + m.indexCandidateGap + 2 * m.horizontalPadding +
                         std::max(m.primaryColumnFloor, m.measurePrimaryWidth("aaa"));
  ASSERT_GT(natural, m.minimumCellWidth());
  std::vector<CandidateCellContent> cells(20, {"aaa", std::nullopt});
  auto panel = shown(Axis::row, cells, CandidateSlotKeySet::bareKeys, 6 * natural + 1);
  panel->navigate(N::pageDown);
  settle();
  ASSERT_EQ(panel->displayMode(), Mode::expanded);
  ASSERT_GT(panel->grid().rows.front().size(), panel->collapsedSlots().size());
  for (std::size_t slot = 0; slot < 9; ++slot) {
    const auto index = panel->candidateIndex(slot);
    if (!index) continue;
    SCOPED_TRACE(*index);
    EXPECT_TRUE(visible(*panel, *index));
    EXPECT_EQ(panel->labelOf(*index), slotLabel(CandidateSlotKeySet::bareKeys, slot));
  }
  // And it leaves with the grid when the window folds.
  panel->collapse(true);
  settle();
  EXPECT_FALSE(visible(*panel, panel->collapsedSlots().size()));
}

// A value in motion is start + (end - start) * e, with e the eased share of 130 ms. At 64 ms t is
// about 0.49, so e is just under one half. Height, corner radius and band opacity are read at the
// same moment and have to agree on that e. displayMode says expanded from the start; isAnimating
// tells a running unfold from a finished one.
TEST_F(Expandable, UnfoldGlidesOverThirteenHundredthsOfASecond) {
  auto panel = shown(Axis::row, hanCells(40));
  const Rect collapsed = panel->window().frame();
  const double cornerFrom = collapsed.height / 2;
  panel->navigate(N::down);
  ASSERT_TRUE(panel->isAnimating());
  const auto target = panel->anchoredFrame({6 * panel->expandedColumnWidth(), 5.5 * panel->metrics.itemHeight + 4});
  ASSERT_TRUE(target);

  // Input is ignored while it runs: moves, clicks on cells and on the chevron.
  panel->navigate(N::right);
  panel->selectAt({5, 5});
  panel->chevronClicked();
  EXPECT_EQ(panel->selectedIndex, 0u);
  EXPECT_EQ(panel->displayMode(), Mode::expanded);

  loop.advance(64ms);  // four ticks: t = 64 / 130
  const double e = easeInOut(64.0 / 130);
  const Rect mid = panel->window().frame();
  EXPECT_NEAR(mid.height, collapsed.height + (target->height - collapsed.height) * e, 1e-9);
  EXPECT_NEAR(panel->corners().right, cornerFrom + (6 - cornerFrom) * e, 1e-9);
  EXPECT_NEAR(panel->highlightBandAlpha(), e, 1e-9);
  EXPECT_TRUE(panel->isAnimating());

  loop.advance(200ms);
  EXPECT_FALSE(panel->isAnimating());
  EXPECT_EQ(panel->window().frame(), *target);
  EXPECT_EQ(panel->corners().right, 6);
  EXPECT_EQ(panel->highlightBandAlpha(), 1);
  EXPECT_TRUE(panel->chevron().hidden);
  // The finished animation has to take its timer off the loop, or an idle window would keep
  // ticking.
  EXPECT_TRUE(loop.armed_timers().empty());
  // Now moves count again.
  panel->navigate(N::right);
  EXPECT_EQ(panel->selectedIndex, 1u);
}

// The band packs nine narrow cells side by side, but the grid gives candidates whole columns and
// holds fewer in row 0. A cell that wraps to a later row exists twice during the animation, in
// bandViews and in gridViews, and one fades out as the other fades in. A cell that row 0 also
// holds stays opaque.
TEST_F(Expandable, RowTweensSlideWrappedCellsOutRightAndInFromTheLeft) {
  // A band wider than the grid's first row: the wrapped band cells leave to the right while their grid views
  // enter from beyond the left edge of a later row.
  std::vector<CandidateCellContent> cells = hanCells(9);
  for (int i = 0; i < 20; ++i) cells.push_back({"字字字字字字", std::nullopt});
  auto panel = shown(Axis::row, cells);
  const double collapsedWidth = panel->size().width;
  const double collapsedHeight = panel->size().height;
  // Copied before the unfold, because the views themselves move during it. These frames are the
  // start points of the slide and, at the end, the places the band must return to exactly.
  const auto bandFrames = [&] {
    std::vector<Rect> frames;
    for (const auto& item : panel->bandViews()) frames.push_back(item.frame);
    return frames;
  }();
  panel->navigate(N::pageDown);
  const auto& row0 = panel->grid().rows.front();
  ASSERT_LT(row0.size(), panel->collapsedSlots().size());
  const std::size_t wrapped = row0.size();  // the first band cell the grid's row 0 cannot hold

  loop.advance(64ms);
  const double e = easeInOut(64.0 / 130);
  const auto& leaving = panel->bandViews()[wrapped];
  const Rect f = bandFrames[wrapped];
  EXPECT_NEAR(leaving.frame.x, f.x + (collapsedWidth - f.x) * e, 1e-9);
  EXPECT_NEAR(leaving.alpha, 1 - e, 1e-9);
  const auto& staying = panel->bandViews()[0];
  EXPECT_EQ(staying.alpha, 1);

  const auto twin = std::ranges::find_if(panel->gridViews(), [&](const auto& v) { return v.index == wrapped; });
  ASSERT_NE(twin, panel->gridViews().end());
  const auto place = panel->grid().position(wrapped);
  ASSERT_TRUE(place && place->rowIndex > 0);
  // The first cell that row 0 cannot hold opens row 1, so its first column is 0 and gx is 0. The
  // twin therefore starts at -gw, just outside the left edge, and ends at 0.
  const double gx = static_cast<double>(place->cell.columnStart) * panel->expandedColumnWidth();
  const double gw = static_cast<double>(place->cell.columnSpan) * panel->expandedColumnWidth();
  EXPECT_NEAR(twin->frame.x, -(gx + gw) + (gx + gw) * e, 1e-9);
  EXPECT_NEAR(twin->alpha, e, 1e-9);

  settle();
  EXPECT_TRUE(panel->bandViews()[wrapped].hidden);
  EXPECT_EQ(twin->frame.x, gx);

  // Folding reverses both.
  panel->collapse(true);
  loop.advance(64ms);
  EXPECT_NEAR(panel->bandViews()[wrapped].alpha, e, 1e-9);
  EXPECT_NEAR(twin->alpha, 1 - e, 1e-9);
  EXPECT_NEAR(panel->corners().right, 6 + (collapsedHeight / 2 - 6) * e, 1e-9);
  settle();
  EXPECT_EQ(panel->bandViews()[wrapped].frame, bandFrames[wrapped]);
  EXPECT_TRUE(std::ranges::all_of(panel->gridViews(), [](const auto& v) { return v.hidden; }));
}

// A band cell and its grid twin share a place in a column window, so a fold only has to exchange
// them: at each moment their opacities add up to 1. Selecting 12 is enough to unfold, since the
// nine slots of the band end at 8.
TEST_F(Expandable, ColumnTweensCrossFadeBandAndGridTwins) {
  auto panel = shown(Axis::column, hanCells(20));
  const Rect band3 = panel->bandViews()[3].frame;
  panel->select(12);  // unfolds
  ASSERT_TRUE(panel->isAnimating());
  loop.advance(64ms);
  const double e = easeInOut(64.0 / 130);
  const auto twin = std::ranges::find_if(panel->gridViews(), [](const auto& v) { return v.index == 3; });
  ASSERT_NE(twin, panel->gridViews().end());
  settle();
  const Rect grid3 = twin->frame;
  // Column 0 of the grid is where the band was, both at the same place: the twins meet there.
  EXPECT_EQ(grid3.y, band3.y);
  panel->collapse(true);
  loop.advance(64ms);
  EXPECT_NEAR(panel->bandViews()[3].alpha, e, 1e-9);
  EXPECT_NEAR(twin->alpha, 1 - e, 1e-9);
  settle();
  EXPECT_EQ(panel->bandViews()[3].alpha, 1);
  EXPECT_TRUE(twin->hidden);
}

// A new list or a clear ends a running animation in the collapsed state and takes its timer off
// the loop; a later tick would move views of a list that is gone. The band must not stay partly
// faded either, so its opacities are back at 1 along with the mode.
TEST_F(Expandable, NewListsAndClearsEndAnAnimationAtOnce) {
  auto panel = shown(Axis::column, hanCells(20));
  const Size collapsed = panel->size();
  panel->select(12);
  loop.advance(32ms);
  ASSERT_TRUE(panel->isAnimating());
  const Size size = panel->updateCandidates(hanCells(20));
  EXPECT_EQ(size, collapsed);
  EXPECT_FALSE(panel->isAnimating());
  EXPECT_EQ(panel->displayMode(), Mode::collapsed);
  EXPECT_TRUE(loop.armed_timers().empty());
  for (const auto& item : panel->bandViews()) EXPECT_EQ(item.alpha, 1);
  EXPECT_TRUE(panel->gridViews().empty());

  panel->select(12);
  panel->clear();
  EXPECT_FALSE(panel->isAnimating());
  EXPECT_FALSE(panel->window().isVisible());
  EXPECT_TRUE(loop.armed_timers().empty());
  panel->navigate(N::down);  // nothing to move
  EXPECT_EQ(panel->selectedIndex, 0u);
}

// Unlike updateCandidates, a rerender leaves the grid unfolded and keeps the selection where it
// can: 30 is cut to 9, the last of ten cells. It does so at once, without an animation. On a
// cleared panel it does nothing, so it cannot bring a list back.
TEST_F(Expandable, RerenderKeepsTheModeAndClampsTheSelection) {
  auto panel = shown(Axis::row, hanCells(40));
  panel->navigate(N::down);
  settle();
  panel->select(30);
  panel->rerenderCandidates(hanCells(10));
  EXPECT_EQ(panel->displayMode(), Mode::expanded);
  EXPECT_FALSE(panel->isAnimating());
  EXPECT_EQ(panel->selectedIndex, 9u);
  EXPECT_EQ(panel->highlightBandAlpha(), 1);
  EXPECT_EQ(highlighted(*panel), 9u);

  panel->clear();
  panel->rerenderCandidates(hanCells(10));  // no cells: nothing
  EXPECT_TRUE(panel->isEmpty());
}

TEST_F(Expandable, TahoeHasNoKeyedBand) {
  auto panel = shown(Axis::row, hanCells(40), CandidateSlotKeySet::bareKeys, 1200, CandidateWindowStyle::tahoe);
  panel->navigate(N::down);
  settle();
  EXPECT_EQ(panel->displayMode(), Mode::expanded);
  EXPECT_FALSE(panel->decorations().keyedBand);
  EXPECT_EQ(highlighted(*panel), 0u);
}

// No driver is set, so mode, selection and window frame have to be final when navigate returns.
// Twenty cells make three columns of nine slots, which need no paging, so the width has no chevron
// in it.
TEST_F(Expandable, WithoutADriverTheModeChangesAtOnce) {
  auto panel = std::make_unique<ExpandableCandidatePanel>(
      CandidateWindowStyle::sequoia,
      CandidateMetrics(CandidateSizeChoice::standard, {}, CandidateCellArrangement::inlined, cache), cache, screens,
      testing::recordingWindows(), Axis::column);
  const Size size = panel->updateCandidates(hanCells(20));
  ASSERT_TRUE(panel->present(size, caret, 0, std::nullopt, CandidateAppearance::automatic));
  panel->navigate(N::right);
  EXPECT_FALSE(panel->isAnimating());
  EXPECT_EQ(panel->displayMode(), Mode::expanded);
  EXPECT_EQ(panel->selectedIndex, 9u);
  EXPECT_EQ(panel->window().frame().width, 3 * panel->expandedColumnWidth());
}

// ---- through the facade ----

TEST(ExpandableFacade, ConfirmAfterFoldingCommitsTheHighlightedCandidate) {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore preferences{loop};
  platform::testing::FixedScreens screens;
  testing::FixedMeasure measure;
  CandidateMeasureCache cache{measure};
  CandidatePanel facade{preferences, screens, cache, testing::recordingWindows()};
  facade.setAnimationDriver(loop, clock);
  preferences.set("candidateLayout", "verticalExpandable");
  const CandidateOwner owner{7};
  facade.present({hanCells(40), CandidateSlotKeySet::bareKeys, false}, {300, 300, 2, 20}, 0, std::nullopt, owner);
  auto* panel = dynamic_cast<ExpandableCandidatePanel*>(facade.current());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->axis(), Axis::column);
  facade.navigate(N::right, owner);  // 9
  loop.advance(200ms);
  facade.navigate(N::down, owner);   // 10
  facade.navigate(N::right, owner);  // 19
  facade.navigate(N::right, owner);  // 28
  ASSERT_EQ(facade.selectedIndex(owner), 28u);
  // 28 is 27 + 1, row 1 in the first column of page 1, so a page back leads to candidate 1. The
  // selection, the candidate of slot 1 and the highlighted cell have to agree on it, or a confirm
  // would commit something other than what is lit.
  facade.navigate(N::pageUp, owner);  // first page: folds onto row 1 of the band
  EXPECT_EQ(facade.selectedIndex(owner), 1u);
  EXPECT_EQ(facade.candidateIndex(1, owner), 1u);
  loop.advance(200ms);
  EXPECT_EQ(facade.selectedIndex(owner), 1u);
  std::size_t lit = 999;
  for (const auto& cell : panel->visibleCells())
    if (cell.highlighted) lit = cell.index;
  EXPECT_EQ(lit, 1u);

  preferences.set("candidateLayout", "expandable");
  facade.present({hanCells(40), CandidateSlotKeySet::bareKeys, false}, {300, 300, 2, 20}, 0, std::nullopt, owner);
  // The panel is fetched again after the layout change; the pointer taken earlier belongs to the
  // panel of the previous layout and is not used from here on.
  auto* row = dynamic_cast<ExpandableCandidatePanel*>(facade.current());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->axis(), Axis::row);
  EXPECT_EQ(row->metrics.cellArrangement, CandidateCellArrangement::inlined);  // no annotations: inline cells
}

}  // namespace
}  // namespace palvo::shell::candidates
