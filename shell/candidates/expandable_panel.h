// The expandable layouts: a compact band of candidates (one row, or one column of the keyed slots) with a chevron
// when more exist, unfolding into a grid. Axis row: six equal columns, a wide candidate spanning several, scrolled
// past five and a half rows. Axis column: columns of the keyed slots, up to three side by side, paged.
// Folding and unfolding glide over 0.13 seconds, driven by a timer on the main loop and read off the continuous
// clock, so tests move time by hand.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "shell/candidates/horizontal_panel.h"
#include "shell/platform/clock.h"
#include "shell/platform/scheduler.h"

namespace palvo::shell::candidates {

struct ExpandedGridLayout {
  struct Cell {
    std::size_t candidateIndex = 0;
    std::size_t columnStart = 0;
    std::size_t columnSpan = 1;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  struct Position {
    std::size_t rowIndex = 0;
    Cell cell;
    friend bool operator==(const Position&, const Position&) = default;
  };

  std::vector<std::vector<Cell>> rows;
  std::size_t columnCount = 1;

  // Rows fill from the left; a cell spans ceil(width / column width) columns, 1 … count, and a cell that does not
  // fit beside the row's others starts a new row.
  static ExpandedGridLayout compute(std::span<const double> widths, double columnWidth, std::size_t columnCount);
  std::optional<Position> position(std::size_t candidateIndex) const;
  // The candidate one row up (negative step) or down: the first cell overlapping the source's columns; going up,
  // the next one when the first starts left of the source and the next still overlaps; a shorter row's last cell.
  std::optional<std::size_t> verticalTarget(std::size_t from, int rowStep) const;
  friend bool operator==(const ExpandedGridLayout&, const ExpandedGridLayout&) = default;
};

// The ease-in-ease-out timing curve, control points (0.42, 0) and (0.58, 1), for progress 0 … 1.
double easeInOut(double t);

// How many columns of width L a paged column grid shows side by side: all of them (at most three) when they fit,
// else one to three beside the chevron.
std::size_t expandedColumnCount(double columnWidth, std::size_t cellCount, std::size_t slotCount,
                                double maximumWindowWidth, double chevronWidth);

class ExpandableCandidatePanel final : public CandidateBasePanel {
 public:
  enum class Axis { row, column };
  enum class DisplayMode { collapsed, expanded };

  static constexpr std::chrono::milliseconds kAnimationDuration{130};
  static constexpr std::chrono::milliseconds kFrameInterval{16};
  static constexpr double kCornerRadius = 6;
  // The overlay scroll indicator floats over the grid's trailing edge and takes no width.
  static constexpr double kScrollerWidth = 0;

  // A cell's view: where it stands in the rows container (y grows downwards), how opaque, whether shown.
  struct ItemView {
    std::size_t index = 0;
    Rect frame{};
    double alpha = 1;
    bool hidden = false;
    double primaryColumnWidth = 0;  // the common text column of an aligned column, 0 for the text's own width

    void show(Rect at, double opacity = 1) {
      hidden = false;
      alpha = opacity;
      frame = at;
    }
  };
  struct ChevronView {
    Rect frame{};
    bool hidden = true;
    double alpha = 1;
    double glyphAlpha = 1;  // its separator line and image
  };

  ExpandableCandidatePanel(CandidateWindowStyle style, CandidateMetrics metrics, CandidateMeasureCache& cache,
                           const platform::Screens& screens, const PanelWindowMaker& makeWindow, Axis axis);

  // The loop and clock that drive folding and unfolding; without them every change of mode is immediate.
  void setAnimationDriver(platform::Scheduler& loop, const platform::Clock& clock) {
    loop_ = &loop;
    clock_ = &clock;
  }

  Size updateCandidates(const std::vector<CandidateCellContent>& cells) override;
  void rerenderCandidates(const std::vector<CandidateCellContent>& cells) override;
  void navigate(CandidateNavigation navigation) override;
  std::optional<std::size_t> candidateIndex(std::size_t slot) const override;
  bool isEmpty() const override { return cells_.empty(); }
  void clear() override;
  bool wantsPillCorners() const override;
  CornerRadii corners() const override;
  std::vector<VisibleCell> visibleCells() const override;
  PanelDecorations decorations() const override;
  void selectAt(Point inWindow) override;
  void scrollBy(double points) override;

  // A click selects (never commits); a candidate beyond the band unfolds the window.
  void select(std::size_t index);
  void chevronClicked();
  void expand(bool animated);
  void collapse(bool animated);

  Axis axis() const { return axis_; }
  DisplayMode displayMode() const { return displayMode_; }
  bool isAnimating() const { return isAnimating_; }
  bool isGridBuilt() const { return isGridBuilt_; }
  bool isPaged() const;
  bool hasNextPage() const;
  bool bandIsFull() const { return collapsedSlots_.size() >= cells_.size(); }
  const std::vector<HorizontalPageLayout::Slot>& collapsedSlots() const { return collapsedSlots_; }
  double collapsedPageBudget() const { return collapsedPageBudget_; }
  const ExpandedGridLayout& grid() const { return grid_; }
  double expandedColumnWidth() const { return expandedColumnWidth_; }
  std::size_t expandedColumnCount() const { return expandedColumnCount_; }
  const std::vector<ItemView>& bandViews() const { return row0ItemViews_; }
  const std::vector<ItemView>& gridViews() const { return expandedItemViews_; }
  const ChevronView& chevron() const { return chevron_; }
  std::optional<Rect> highlightBandFrame() const { return highlightBand_; }
  double highlightBandAlpha() const { return highlightBandAlpha_; }
  double scrollOffset() const { return scrollY_; }
  Size containerSize() const { return containerSize_; }
  bool showsVerticalScroller() const { return verticalScroller_; }
  double chevronWidth() const { return pageArrowMetrics(metrics).width(); }
  double pitch() const { return metrics.itemHeight + 1; }
  // The display-link tick; public so a host without the loop driver can step an animation.
  void frameAnimationTick();

 private:
  struct ViewRef {
    bool grid = false;
    std::size_t position = 0;
  };
  struct ItemAnimation {
    ViewRef view;
    Rect from{}, to{};
    double fromAlpha = 1, toAlpha = 1;
  };
  struct Transition {
    std::vector<ItemAnimation> items;
    Rect chevronFrom{}, chevronTo{};
    double chevronAlphaFrom = 1, chevronAlphaTo = 1;
    double highlightAlphaFrom = 0, highlightAlphaTo = 1;
    double cornerFrom = kCornerRadius, cornerTo = kCornerRadius;
    bool isExpanding = true;
  };
  using Snapshot = std::vector<std::pair<ViewRef, Rect>>;

  ItemView& view(ViewRef ref) { return ref.grid ? expandedItemViews_[ref.position] : row0ItemViews_[ref.position]; }
  double naturalWidth(const CandidateCellContent& cell) const;
  std::pair<double, double> alignedColumn(std::size_t begin, std::size_t end, double chrome) const;
  void stopAnimation();
  Size rebuildCollapsed();
  Size rebuildCollapsedFrames();
  std::vector<HorizontalPageLayout::Slot> packedCollapsedRow();
  void removeAllItemViews();
  void updateHighlights();
  std::optional<Rect> keyedBandFrame() const;
  void navigateCollapsed(CandidateNavigation navigation);
  void navigateExpanded(CandidateNavigation navigation);
  void navigateExpandedColumns(CandidateNavigation navigation, std::size_t pageSpan);
  void pageViewport(bool forward);
  void scrollRowToTop(std::size_t row);
  void showSelectedPage();
  void ensureSelectedRowVisible();
  double resolvedExpandedColumnWidth() const;
  void buildGridIfNeeded();
  ExpandedGridLayout selectedPageGrid() const;
  void buildGridItemViews();
  Size layoutExpanded();
  void layoutSeparators(std::size_t count, double width);
  std::optional<Rect> expandedChevronFrame(double height) const;
  void layoutExpandedChevron(double height);
  bool canAnimate(bool animated, Rect target) const;
  void placeAtOnce(std::optional<Rect> target, Size size);
  std::vector<ItemAnimation> rowUnfoldAnimations(const Snapshot& band, double collapsedWidth);
  std::vector<ItemAnimation> columnUnfoldAnimations(const Snapshot& band);
  std::vector<ItemAnimation> rowFoldAnimations(const Snapshot& shown, double collapsedWidth);
  std::vector<ItemAnimation> columnFoldAnimations(const Snapshot& shown);
  std::vector<bool> wrappedCandidates() const;
  void animateFrame(Rect target);
  void frameAnimationDidFinish();
  void finishModeChange();

  const Axis axis_;
  std::vector<CandidateCellContent> cells_;
  std::vector<double> measuredWidths_;
  DisplayMode displayMode_ = DisplayMode::collapsed;
  std::vector<HorizontalPageLayout::Slot> collapsedSlots_;
  double collapsedPageBudget_ = 0;
  ExpandedGridLayout grid_;
  bool isGridBuilt_ = false;
  double expandedColumnWidth_ = 0;
  std::size_t expandedColumnCount_ = 6;
  std::optional<double> expandedPrimaryColumnWidth_;
  std::vector<ItemView> row0ItemViews_;
  std::vector<ItemView> expandedItemViews_;
  std::vector<PanelDecorations::Separator> separators_;
  std::vector<bool> separatorHidden_;
  ChevronView chevron_;
  std::optional<Rect> highlightBand_;
  double highlightBandAlpha_ = 0;
  Size containerSize_{};
  double viewportHeight_ = 0;
  double scrollY_ = 0;
  bool verticalScroller_ = false;
  bool wantsScroller_ = false;

  bool isAnimating_ = false;
  std::optional<Transition> transition_;
  std::optional<double> animatedRightCorner_;
  platform::Scheduler* loop_ = nullptr;
  const platform::Clock* clock_ = nullptr;
  platform::TimerHandle frameTimer_;
  platform::ContinuousTime frameAnimationStart_{};
  Rect frameAnimationFrom_{}, frameAnimationTo_{};
};

}  // namespace palvo::shell::candidates
