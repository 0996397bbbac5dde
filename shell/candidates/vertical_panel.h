// The vertical layout: one candidate per row in a scrolled list. The slot keys address the rows at the top of
// the visible area; half of the next row peeks out when the list goes on.
#pragma once

#include <vector>

#include "shell/candidates/candidate_base_panel.h"

namespace palvo::shell::candidates {

class VerticalCandidatePanel final : public CandidateBasePanel {
 public:
  using CandidateBasePanel::CandidateBasePanel;

  Size updateCandidates(const std::vector<CandidateCellContent>& cells) override;
  void rerenderCandidates(const std::vector<CandidateCellContent>& cells) override;
  void navigate(CandidateNavigation navigation) override;
  std::optional<std::size_t> candidateIndex(std::size_t slot) const override;
  bool isEmpty() const override { return cells_.empty(); }
  void clear() override;
  std::vector<VisibleCell> visibleCells() const override;
  PanelDecorations decorations() const override;
  void selectAt(Point inWindow) override;
  void scrollBy(double points) override { scrollTo(scrollY_ + points); }

  double pitch() const { return metrics.itemHeight + 1; }
  std::size_t anchorRow() const { return anchorRow_; }
  std::size_t revealedRows() const { return revealedRows_; }
  double scrollOffset() const { return scrollY_; }
  double contentHeight() const { return containerHeight_; }
  double naturalContentHeight() const { return naturalContentHeight_; }
  double rowWidth() const { return rowWidth_; }
  double primaryColumnWidth() const { return primaryColumnWidth_; }
  void scrollTo(double y);

  // The scroll indicator: 4 points wide, 2 from the trailing edge, in a lane the rows' text keeps clear of.
  static constexpr double kScrollerWidth = 6;
  static constexpr double kScrollerLane = kScrollerWidth + 2;

 private:
  struct Widths {
    double window = 0, row = 0, trailingInset = 0, primaryColumn = 0;
  };
  Size rebuild();
  Widths resolveWidth() const;
  void didScroll();
  void widenForRevealedRows();
  void renumber();
  void ensureSelectionVisible();
  void scrollRowToTop(std::size_t row);
  void jumpPage(int step);
  // The rows' visible height: the list's own, or less when the screen cut the window shorter.
  double clipHeight() const {
    const double shown = size().height;
    return shown > 0 && shown < visibleHeight_ ? shown : visibleHeight_;
  }

  std::vector<CandidateCellContent> cells_;
  std::vector<double> primaryWidths_;
  std::vector<double> annotationWidths_;
  std::size_t revealedRows_ = 0;
  std::size_t anchorRow_ = 0;
  double naturalContentHeight_ = 0;
  double containerHeight_ = 0;
  double visibleHeight_ = 0;
  double scrollY_ = 0;
  double windowWidth_ = 0;
  double rowWidth_ = 0;
  double trailingInset_ = 0;
  double primaryColumnWidth_ = 0;
};

}  // namespace palvo::shell::candidates
