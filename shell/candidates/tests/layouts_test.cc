/*
 * Checks two candidate windows that do not unfold: a vertical list that scrolls and a horizontal
 * one that turns pages. Both tie the slot keys to what is in view, so scrolling or paging moves
 * the labels as well as the cells. Page packing and the moves between pages are tested on plain
 * values first, then through panels. A panel gets its keys, then its metrics and cells, and is
 * presented at the size the cells came to.
 */
#include <gtest/gtest.h>

#include "shell/candidates/horizontal_panel.h"
#include "shell/candidates/tests/candidate_fixture.h"
#include "shell/candidates/vertical_panel.h"

namespace palvo::shell::candidates {
namespace {

using N = CandidateNavigation;
using testing::hanCells;

struct Panels : ::testing::Test {
  testing::FixedMeasure measure;
  CandidateMeasureCache cache{measure};
  platform::testing::FixedScreens screens;

  CandidateMetrics metrics(CandidateCellArrangement arrangement) {
    return CandidateMetrics(CandidateSizeChoice::standard, {}, arrangement, cache);
  }
  // Lays out and shows a list the way the presenter does.
  template <class P>
  std::unique_ptr<P> shown(std::vector<CandidateCellContent> cells, CandidateSlotKeySet keys = CandidateSlotKeySet::bareKeys,
                           CandidateCellArrangement arrangement = CandidateCellArrangement::inlined) {
    auto panel = std::make_unique<P>(CandidateWindowStyle::sequoia, metrics(arrangement), cache, screens,
                                     testing::recordingWindows());
    panel->slotKeySet = keys;
    panel->resolveMetrics(cells);
    const Size size = panel->updateCandidates(cells);
    EXPECT_TRUE(panel->present(size, {100, 100, 2, 20}, 0, std::nullopt, CandidateAppearance::automatic));
    return panel;
  }
};

// Vertical list. Item height 27, pitch 28.

TEST_F(Panels, VerticalRowsWithTheHalfRowPeek) {
  struct Case {
    std::size_t count;
    CandidateSlotKeySet keys;
    double height;
    std::size_t revealed;
  };
  // Rows of 27 with a gap of 1: nine rows and eight gaps make 251. Once there are more cells than
  // slot keys, half a row, 13.5, is added, so ten cells give 264.5, and nine cells with eight keys
  // give 236.5. The half row counts as revealed, although no key addresses it.
  const std::vector<Case> cases = {
      {9, CandidateSlotKeySet::bareKeys, 8 + 9 * 27, 9},
      {10, CandidateSlotKeySet::bareKeys, 8 + 9 * 27 + 13.5, 10},
      {9, CandidateSlotKeySet::bareKeysWithoutF, 7 + 8 * 27 + 13.5, 9},
      {3, CandidateSlotKeySet::digits, 2 + 3 * 27, 3},
  };
  for (const auto& c : cases) {
    auto panel = shown<VerticalCandidatePanel>(hanCells(c.count), c.keys);
    SCOPED_TRACE(c.count);
    EXPECT_EQ(panel->size().height, c.height);
    EXPECT_EQ(panel->revealedRows(), c.revealed);
    EXPECT_FALSE(panel->wantsPillCorners());
  }
  auto withoutF = shown<VerticalCandidatePanel>(hanCells(9), CandidateSlotKeySet::bareKeysWithoutF);
  EXPECT_EQ(withoutF->candidateIndex(7), 7u);
  EXPECT_EQ(withoutF->candidateIndex(8), std::nullopt);
  EXPECT_EQ(withoutF->labelOf(7), ";");
  EXPECT_EQ(withoutF->labelOf(8), "");
}

TEST_F(Panels, VerticalKeepsTwoHundredCellsAndNeverWraps) {
  auto panel = shown<VerticalCandidatePanel>(hanCells(250));
  panel->navigate(N::up);
  EXPECT_EQ(panel->selectedIndex, 0u);
  // The index is set directly, so it is the following move that scrolls. Of 250 cells the list
  // keeps 200, which makes 199 the last one; down leaves it selected but still brings it into
  // view.
  panel->selectedIndex = 199;
  panel->navigate(N::down);
  EXPECT_EQ(panel->selectedIndex, 199u);
  // The selection was scrolled into view with half a row below it, within the list.
  EXPECT_EQ(panel->scrollOffset(), panel->contentHeight() - panel->size().height);
}

TEST_F(Panels, VerticalPagingKeepsTheKeyedSlot) {
  auto panel = shown<VerticalCandidatePanel>(hanCells(20));
  panel->navigate(N::down);
  panel->navigate(N::down);
  ASSERT_EQ(panel->selectedIndex, 2u);
  struct Step {
    N move;
    std::size_t anchor, selected;
  };
  // A page is nine rows, and the selection keeps its distance from the anchor: 2 goes to 9 + 2 =
  // 11. On the last page the cut to 19 leaves a distance of 1, and paging back keeps that 1,
  // giving 10 and then 1. With nowhere left to page, the selection goes to the very first or last
  // cell. Left and right page as well.
  const std::vector<Step> steps = {
      {N::pageDown, 9, 11},
      {N::pageDown, 18, 19},  // the two-row last page starts at the top; 18 + 2 is cut to the last cell
      {N::pageDown, 18, 19},  // nothing beyond: the last cell, no further scroll
      {N::pageUp, 9, 10},
      {N::left, 0, 1},
      {N::left, 0, 0},  // already at the top: the first cell
      {N::right, 9, 9},
  };
  for (const auto& s : steps) {
    panel->navigate(s.move);
    EXPECT_EQ(panel->anchorRow(), s.anchor) << static_cast<int>(s.move);
    EXPECT_EQ(panel->selectedIndex, s.selected) << static_cast<int>(s.move);
    // The slot keys follow the anchor.
    EXPECT_EQ(panel->candidateIndex(0), s.anchor);
    EXPECT_EQ(panel->labelOf(s.anchor), "q");
  }
}

TEST_F(Panels, VerticalAnchorMovesPastHalfARow) {
  auto panel = shown<VerticalCandidatePanel>(hanCells(20));
  // Rows are 28 apart, so the anchor changes around 14: at 13 it is still row 0, at 15 it is row
  // 1. Slot 2 then addresses 1 + 2 = 3, and row 0 gives up its label.
  panel->scrollTo(13);
  EXPECT_EQ(panel->anchorRow(), 0u);
  panel->scrollTo(15);
  EXPECT_EQ(panel->anchorRow(), 1u);
  EXPECT_EQ(panel->candidateIndex(2), 3u);
  EXPECT_EQ(panel->labelOf(1), "q");
  EXPECT_EQ(panel->labelOf(0), "");
}

TEST_F(Panels, VerticalWidensAsLongerRowsAreRevealedAndNeverNarrows) {
  auto cells = hanCells(30);
  cells[25].text = "字字字字字字";
  auto panel = shown<VerticalCandidatePanel>(cells);
  const double narrow = panel->size().width;
  // An offset of 560 puts row 20 at the top and brings row 25 into view. That row has five
  // characters more than the others, each as wide as the font size, 17, so the window grows by 85.
  // Scrolling back keeps the wider size.
  panel->scrollTo(20 * 28);
  const double wide = panel->size().width;
  EXPECT_EQ(wide, narrow + 5 * 17);
  panel->scrollTo(0);
  EXPECT_EQ(panel->size().width, wide);
}

// The text of a scrolling list ends one padding before the scroll indicator (as it begins one padding after the
// leading edge), at every size; a list that does not scroll has no indicator and no lane.
TEST_F(Panels, VerticalTextKeepsClearOfTheScrollIndicator) {
  using S = CandidateSizeChoice;
  for (const auto size : {S::extraSmall, S::standard, S::extraLarge}) {
    for (const std::size_t count : {std::size_t{4}, std::size_t{20}}) {
      SCOPED_TRACE(std::string(rawValue(size)) + " " + std::to_string(count));
      auto cells = hanCells(count);
      for (auto& cell : cells) cell.annotation = "tâi-uân";
      auto panel = std::make_unique<VerticalCandidatePanel>(
          CandidateWindowStyle::sequoia, CandidateMetrics(size, {}, CandidateCellArrangement::inlined, cache), cache,
          screens, testing::recordingWindows());
      panel->resolveMetrics(cells);
      ASSERT_TRUE(panel->present(panel->updateCandidates(cells), {100, 100, 2, 20}, 0, std::nullopt,
                                 CandidateAppearance::automatic));
      const auto indicator = panel->decorations().scrollIndicator;
      EXPECT_EQ(indicator.has_value(), count > 9);
      const double padding = panel->metrics.horizontalPadding;
      for (const auto& cell : panel->visibleCells()) {
        // The clear edge is the indicator's left side in a scrolling list and the window's right
        // side otherwise. Four cells stay below the nine slots and twenty exceed them, so both
        // cases run at each size.
        const double textEnd = cell.frame.x + cell.frame.width - cell.trailingInset;
        const double clearEdge = indicator ? indicator->x : panel->size().width;
        EXPECT_GE(clearEdge - textEnd, padding) << "row " << cell.index;
        if (!indicator) {
          EXPECT_EQ(cell.trailingInset, padding);
        }
      }
    }
  }
}

TEST_F(Panels, VerticalScrollsWithinAWindowTheScreenCutShort) {
  // Set before the panel is presented, because presenting fits it to the screen: 264.5 is cut to
  // 200. Row 7 then ends at 7 * 28 + 27 = 223, and 223 + 13.5 - 200 gives an offset of 36.5.
  screens.list = {{{0, 0, 800, 200}, {0, 0, 800, 200}, 1}};
  auto panel = shown<VerticalCandidatePanel>(hanCells(20));
  ASSERT_EQ(panel->size().height, 200);
  for (int i = 0; i < 7; ++i) panel->navigate(N::down);
  // Row 7 ends at 223: scrolled up so that it shows with half a row below it.
  EXPECT_EQ(panel->scrollOffset(), 7 * 28 + 27 + 13.5 - 200);
}

TEST_F(Panels, VerticalRerenderClampsTheSelection) {
  auto panel = shown<VerticalCandidatePanel>(hanCells(20));
  panel->selectedIndex = 15;
  panel->rerenderCandidates(hanCells(5));
  EXPECT_EQ(panel->selectedIndex, 4u);
  EXPECT_EQ(panel->size().height, 4 + 5 * 27);
  // An empty list has no last index to clamp to, so the selection is left as it was.
  panel->rerenderCandidates({});
  EXPECT_EQ(panel->selectedIndex, 4u);
}

TEST_F(Panels, ClicksSelectUnlessTheWindowWasDragged) {
  auto panel = shown<VerticalCandidatePanel>(hanCells(5));
  const auto start = panel->window().frame();
  // The first point is inside the window, the second on the screen. Moving by 2 and back stays a
  // click on row 2, which covers 56 to 83. Moving by 4 becomes a drag: row 3 is not selected, and
  // the window follows so that the pointer, at 204, stays 10 from its left edge, which puts that
  // edge at 194.
  panel->mouseDown({10, 2 * 28 + 5}, {200, 300});
  panel->mouseDragged({202, 300});
  panel->mouseDragged({200, 300});
  panel->mouseUp({10, 2 * 28 + 5});
  EXPECT_EQ(panel->selectedIndex, 2u);
  EXPECT_EQ(panel->window().frame(), start);

  panel->mouseDown({10, 3 * 28 + 5}, {200, 300});
  panel->mouseDragged({204, 300});
  panel->mouseUp({10, 3 * 28 + 5});
  EXPECT_EQ(panel->selectedIndex, 2u);
  EXPECT_EQ(panel->window().frame().x, 204 - 10);
}

// Horizontal pages.

TEST(HorizontalPageLayout, PacksByBudgetAndPageSize) {
  struct Case {
    const char* what;
    std::vector<double> widths;
    double slot, cap;
    std::size_t pageSize;
    std::vector<std::size_t> pageSizes;
    double budget;
  };
  // The budget is the slot width times the page size, counted as at least four, and no more than
  // the cap: 9 * 50 = 450, but 3 * 50 is raised to 200. The page size limits a page separately, so
  // with three a page the fourth cell starts a new one although 200 would hold it.
  const std::vector<Case> cases = {
      {"nine slot-wide cells a page", std::vector<double>(20, 50), 50, 1000, 9, {9, 9, 2}, 450},
      {"eight without f", std::vector<double>(20, 50), 50, 1000, 8, {8, 8, 4}, 400},
      {"the budget is at least four slots", std::vector<double>(6, 50), 50, 1000, 3, {3, 3}, 200},
      {"a page size below 2 is one a page", std::vector<double>(3, 50), 50, 1000, 1, {1, 1, 1}, 200},
      {"the cap limits the budget", std::vector<double>(6, 50), 50, 120, 9, {2, 2, 2}, 120},
      {"wide cells are cut to the cap and stand alone", {50, 400, 50}, 50, 300, 9, {1, 1, 1}, 300},
      {"an empty list has no pages", {}, 50, 1000, 9, {}, 450},
  };
  for (const auto& c : cases) {
    const auto layout = HorizontalPageLayout::pack(c.widths, c.slot, c.cap, c.pageSize);
    std::vector<std::size_t> sizes;
    for (const auto& page : layout.pages) sizes.push_back(page.size());
    EXPECT_EQ(sizes, c.pageSizes) << c.what;
    EXPECT_EQ(layout.pageBudget, c.budget) << c.what;
  }
  // Widths are held between the slot width and the cap: 400 comes down to 300, and 10 goes up to
  // 50.
  const auto cut = HorizontalPageLayout::pack(std::vector<double>{50, 400, 10}, 50, 300, 9);
  EXPECT_EQ(cut.pages[1][0], (HorizontalPageLayout::Slot{1, 300}));
  EXPECT_EQ(cut.pages[2][0], (HorizontalPageLayout::Slot{2, 50}));
}

TEST(HorizontalPageLayout, TargetsAcrossPagesByOverlap) {
  // Page 0: [0:100][1:50][2:50]   Page 1: [3:60][4:60][5:60]   Page 2: [6:50]
  HorizontalPageLayout layout;
  layout.pages = {{{0, 100}, {1, 50}, {2, 50}}, {{3, 60}, {4, 60}, {5, 60}}, {{6, 50}}};
  layout.pageBudget = 200;
  struct Case {
    const char* what;
    N move;
    std::size_t from;
    std::optional<std::size_t> expected;
  };
  // Cells are compared by where they lie on their pages: 0 covers 0 to 100 and so overlaps 3 (0 to
  // 60) and 4 (60 to 120); down takes the left one. Up from 4 finds 0 and also 1, which starts at
  // 100, and takes the right one. Moves past either end give no target, so nothing wraps.
  const std::vector<Case> cases = {
      {"right at the end of a page goes to the next", N::right, 2, 3},
      {"right at the last cell stays", N::nextCandidate, 6, std::nullopt},
      {"left at the first cell stays", N::left, 0, std::nullopt},
      {"down from a wide cell takes the left of the two it covers", N::down, 0, 3},
      {"down from 1 (100…150) takes 4 (60…120), the first it overlaps", N::down, 1, 4},
      {"up from a cell that starts inside one and runs past it takes the next", N::up, 4, 1},
      {"up from the first cell of a page", N::up, 3, 0},
      {"down to a shorter page takes its last cell", N::pageDown, 5, 6},
      {"down on the last page does nothing", N::down, 6, std::nullopt},
      {"up on the first page does nothing", N::pageUp, 1, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(layout.target(c.move, c.from), c.expected) << c.what;
  EXPECT_EQ(layout.pageIndex(5), 1u);
  EXPECT_EQ(layout.pageIndex(7), std::nullopt);
}

TEST_F(Panels, HorizontalOnePageHasNoArrowsAndNoPill) {
  auto panel = shown<HorizontalCandidatePanel>(hanCells(3));
  EXPECT_EQ(panel->pageLayout().pages.size(), 1u);
  EXPECT_FALSE(panel->wantsPillCorners());
  EXPECT_FALSE(panel->decorations().pageArrows);
  EXPECT_EQ(panel->size().width, 3 * 51);
  // Without annotations the stacked window draws single-line cells.
  EXPECT_EQ(panel->size().height, 27);
}

TEST_F(Panels, HorizontalRepacksWithoutTheArrowWidthOnceThereAreTwoPages) {
  // Cells 100 wide; cap 640: a budget of min(640, 9 × 51) = 459 holds 4 cells; the arrow takes 29 off the cap.
  std::vector<CandidateCellContent> cells(10, CandidateCellContent{"字字字字字字字字", std::string("x")});
  // Stacked: 8 + 2 + 12 + 136 + 12 = 170 wide.
  auto panel = shown<HorizontalCandidatePanel>(cells, CandidateSlotKeySet::bareKeys, CandidateCellArrangement::stacked);
  ASSERT_GE(panel->pageLayout().pages.size(), 2u);
  EXPECT_TRUE(panel->wantsPillCorners());
  // The arrow's 29 comes off the maximum before the budget is formed: min(611, 459) is 459, so
  // here it changes nothing. Two cells of 170 fit, and the window is the budget plus the arrow,
  // 488. At a maximum of 360, 331 is left, too little for the 340 that two cells need.
  EXPECT_EQ(panel->pageLayout().pageBudget, std::min(640.0 - 29, 9 * 51.0));
  const auto arrows = panel->decorations().pageArrows;
  ASSERT_TRUE(arrows);
  EXPECT_EQ(arrows->width, 29);
  EXPECT_EQ(panel->size().width, std::max(2 * 170.0, panel->pageLayout().pageBudget) + 29);

  // Without the arrow taken off, a narrow maximum changes the packing.
  panel->maximumWindowWidth = 360;
  panel->updateCandidates(cells);
  EXPECT_EQ(panel->pageLayout().pageBudget, 331);
  EXPECT_EQ(panel->pageLayout().pages[0].size(), 1u);
}

TEST_F(Panels, HorizontalNavigationSwitchesPagesAndLabels) {
  auto panel = shown<HorizontalCandidatePanel>(hanCells(20));  // 9, 9, 2
  ASSERT_EQ(panel->pageLayout().pages.size(), 3u);
  for (int i = 0; i < 8; ++i) panel->navigate(N::right);
  EXPECT_EQ(panel->currentPage(), 0u);
  panel->navigate(N::right);
  EXPECT_EQ(panel->selectedIndex, 9u);
  EXPECT_EQ(panel->currentPage(), 1u);
  EXPECT_EQ(panel->candidateIndex(0), 9u);
  EXPECT_EQ(panel->labelOf(9), "q");
  EXPECT_TRUE(panel->decorations().canPageUp);
  panel->navigate(N::pageDown);
  EXPECT_EQ(panel->selectedIndex, 18u);
  EXPECT_FALSE(panel->decorations().canPageDown);
  panel->navigate(N::down);
  EXPECT_EQ(panel->selectedIndex, 18u);
  // A click on the upper half of the arrows pages up.
  const auto arrows = *panel->decorations().pageArrows;
  panel->selectAt({arrows.x + 5, 3});
  EXPECT_EQ(panel->currentPage(), 1u);
  panel->selectAt({arrows.x + 5, arrows.height - 3});
  EXPECT_EQ(panel->currentPage(), 2u);
  panel->selectAt({arrows.x + 5, arrows.height - 3});  // the last page: nothing
  EXPECT_EQ(panel->currentPage(), 2u);
  // The selection is on page 2, at 18 or later; twelve cells cut it to 11, and pages of nine and
  // three put that on page 1.
  panel->rerenderCandidates(hanCells(12));
  EXPECT_EQ(panel->selectedIndex, 11u);
  EXPECT_EQ(panel->currentPage(), 1u);
}

TEST_F(Panels, LabelsSkipTheUnkeyedLeadCellAndStopAtTheSlotCount) {
  auto panel = std::make_unique<HorizontalCandidatePanel>(CandidateWindowStyle::sequoia,
                                                          metrics(CandidateCellArrangement::stacked), cache, screens,
                                                          testing::recordingWindows());
  panel->slotKeySet = CandidateSlotKeySet::bareKeysWithoutF;
  panel->maximumWindowWidth = 2000;
  panel->updateCandidates(hanCells(12));
  // Eight slots a page: the ninth cell starts the next page and carries no label on this one.
  EXPECT_EQ(panel->labelOf(7), ";");
  EXPECT_EQ(panel->labelOf(8), "");

  // With an unkeyed lead cell the labels shift by one: cell 1 gets the first digit and cell 0
  // none. The flag and the keys are set before updateCandidates, so the new cells are laid out
  // with them.
  panel->leadCellIsUnkeyed = true;
  panel->slotKeySet = CandidateSlotKeySet::digits;
  panel->updateCandidates(hanCells(5));
  EXPECT_EQ(panel->labelOf(0), "");
  EXPECT_TRUE(panel->isLiteral(0));
  EXPECT_EQ(panel->labelOf(1), "1");
  EXPECT_EQ(panel->labelOf(4), "4");
}

}  // namespace
}  // namespace palvo::shell::candidates
