// The horizontal layout: candidates packed into pages of one row, only the current page on screen, page arrows
// at the right end when there is more than one page.
#pragma once

#include <span>
#include <vector>

#include "shell/candidates/candidate_base_panel.h"

namespace palvo::shell::candidates {

struct HorizontalPageLayout {
  struct Slot {
    std::size_t candidateIndex = 0;
    double width = 0;
    friend bool operator==(const Slot&, const Slot&) = default;
  };
  std::vector<std::vector<Slot>> pages;
  double pageBudget = 0;

  // A page fills at most the budget (at least four narrow slots) and holds at most pageSize slots.
  static HorizontalPageLayout pack(std::span<const double> widths, double slotWidth, double maxCellWidth,
                                   std::size_t pageSize);
  std::optional<std::size_t> pageIndex(std::size_t candidateIndex) const;
  // Left and right step through the candidates; up and down go to the overlapping slot of the next page.
  std::optional<std::size_t> target(CandidateNavigation navigation, std::size_t from) const;
  std::size_t slotCount() const;
  friend bool operator==(const HorizontalPageLayout&, const HorizontalPageLayout&) = default;

 private:
  std::optional<std::size_t> pagedTarget(std::size_t from, int step) const;
};

class HorizontalCandidatePanel final : public CandidateBasePanel {
 public:
  using CandidateBasePanel::CandidateBasePanel;

  Size updateCandidates(const std::vector<CandidateCellContent>& cells) override;
  void rerenderCandidates(const std::vector<CandidateCellContent>& cells) override;
  void navigate(CandidateNavigation navigation) override;
  std::optional<std::size_t> candidateIndex(std::size_t slot) const override;
  bool isEmpty() const override { return cells_.empty(); }
  void clear() override;
  bool wantsPillCorners() const override { return pageLayout_.pages.size() >= 2; }
  std::vector<VisibleCell> visibleCells() const override;
  PanelDecorations decorations() const override;
  void selectAt(Point inWindow) override;

  const HorizontalPageLayout& pageLayout() const { return pageLayout_; }
  std::size_t currentPage() const { return currentPage_; }
  // Answers the size of the current page; the page arrow's frame is kept for drawing and clicks.
  Size rebuildVisiblePage();
  void pageArrowClicked(bool upperHalf);

 private:
  HorizontalPageLayout packed() const;
  void select(std::size_t index);

  std::vector<CandidateCellContent> cells_;
  HorizontalPageLayout pageLayout_;
  std::size_t currentPage_ = 0;
  std::optional<Rect> arrows_;
};

}  // namespace palvo::shell::candidates
