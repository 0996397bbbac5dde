/*
 * Keeps a candidate list in memory for one owner at a time. A call to present claims the list and
 * starts at the first cell; updateCells, navigate and the queries then work only for that owner,
 * until dismiss or another present ends its claim. While cells exist the highlight stays a valid
 * index, which the paging arithmetic relies on.
 */
#include "shell/frontend/headless_panels.h"

#include <algorithm>

namespace palvo::shell {

void HeadlessCandidatePresenter::present(const std::vector<CandidateCellContent>& cells, bool leadCellIsUnkeyed,
                                         CandidateSlotKeySet, platform::Rect, platform::TextInputClient&,
                                         ComposingSessionToken owner) {
  owner_ = owner;
  cells_ = cells;
  leadCellIsUnkeyed_ = leadCellIsUnkeyed;
  highlighted_ = 0;
}

void HeadlessCandidatePresenter::updateCells(const std::vector<CandidateCellContent>& cells, CandidateSlotKeySet,
                                             bool leadCellIsUnkeyed, ComposingSessionToken owner) {
  if (owner_ != owner) return;
  cells_ = cells;
  leadCellIsUnkeyed_ = leadCellIsUnkeyed;
  // Keeps the highlight where it was if it still fits: with index 7 and three new cells it becomes
  // 2. The inner maximum keeps the upper bound at 0 for an empty list.
  highlighted_ = std::clamp<std::int64_t>(highlighted_, 0, std::max<std::int64_t>(0, std::ssize(cells_) - 1));
}

std::optional<std::int64_t> HeadlessCandidatePresenter::candidateIndex(std::uint32_t slot,
                                                                       ComposingSessionToken owner) const {
  if (!isShowing(owner)) return std::nullopt;
  // Slot keys count from the start of the highlighted cell's page, past an unkeyed lead cell.
  const std::int64_t lead = leadCellIsUnkeyed_ ? 1 : 0;
  // With an unkeyed lead cell and cell 12 highlighted, the page starts at 1 + 11 / 9 * 9 = 10, so
  // slot 2 gives 12. The lead cell belongs to no page, and while it is highlighted the slots count
  // from cell 1.
  const std::int64_t pageStart = highlighted_ < lead ? lead : lead + (highlighted_ - lead) / kPageSize * kPageSize;
  const std::int64_t index = pageStart + slot;
  if (slot >= kPageSize || index >= std::ssize(cells_)) return std::nullopt;
  return index;
}

void HeadlessCandidatePresenter::navigate(CandidateNavigation direction, ComposingSessionToken owner) {
  if (!isShowing(owner)) return;
  // Never negative, because isShowing has ruled out an empty list.
  const std::int64_t last = std::ssize(cells_) - 1;
  switch (direction) {
    case CandidateNavigation::down:
    case CandidateNavigation::right:
    case CandidateNavigation::nextCandidate: highlighted_ = std::min(highlighted_ + 1, last); break;
    case CandidateNavigation::up:
    case CandidateNavigation::left:
    case CandidateNavigation::previousCandidate: highlighted_ = std::max<std::int64_t>(highlighted_ - 1, 0); break;
    case CandidateNavigation::pageDown: highlighted_ = std::min(highlighted_ + kPageSize, last); break;
    case CandidateNavigation::pageUp: highlighted_ = std::max<std::int64_t>(highlighted_ - kPageSize, 0); break;
  }
}

std::optional<std::int64_t> HeadlessCandidatePresenter::selectedIndex(ComposingSessionToken owner) const {
  if (!isShowing(owner)) return std::nullopt;
  return highlighted_;
}

bool HeadlessCandidatePresenter::isShowing(ComposingSessionToken owner) const {
  return owner_ == owner && !cells_.empty();
}

void HeadlessCandidatePresenter::dismiss(std::optional<ComposingSessionToken> owner) {
  // Without an owner the list is dismissed whoever holds it; a caller that no longer owns it
  // cannot close its successor's.
  if (owner && owner_ != *owner) return;
  owner_.reset();
  cells_.clear();
  highlighted_ = 0;
}

}  // namespace palvo::shell
