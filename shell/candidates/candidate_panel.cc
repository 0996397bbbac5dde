/*
 * Shows candidate lists for one owner at a time, through a cached window per layout. present reads
 * the preferences, picks or rebuilds the window for the layout, feeds it the cells and records the
 * owner if the window could be shown. The other calls name an owner and do nothing, or return an
 * empty answer, when it is not the recorded one. panel_ points at the current window, which lives
 * either in panels_ or in retired_, so whatever destroys a window must first move panel_ off it.
 */
#include "shell/candidates/candidate_panel.h"

#include <algorithm>

#include "shell/settings/settings_store.h"

namespace palvo::shell::candidates {

namespace {

CandidateCellArrangement arrangementOf(CandidateLayout layout) {
  return layout == CandidateLayout::vertical || layout == CandidateLayout::verticalExpandable
             ? CandidateCellArrangement::inlined
             : CandidateCellArrangement::stacked;
}

}  // namespace

CandidatePanel::CandidatePanel(platform::PreferenceStore& preferences, const platform::Screens& screens,
                               CandidateMeasureCache& cache, PanelWindowMaker makeWindow)
    : preferences_(preferences),
      screens_(screens),
      cache_(cache),
      makeWindow_(std::move(makeWindow)),
      style_(text("candidateWindowStyle") == "tahoe" ? CandidateWindowStyle::tahoe : CandidateWindowStyle::sequoia) {}

// A missing value, or one of another type, reads as an empty string, which the parsers turn into
// their defaults. The text size alone may also be stored as a number.
std::string CandidatePanel::text(std::string_view key) const {
  auto value = preferences_.object(key);
  if (!value || !value->text()) {
    if (value && key == "candidateTextSize") return value->text_or_number_text().value_or("");
    return "";
  }
  return *value->text();
}

CandidateBasePanel& CandidatePanel::panelFor(CandidateLayout layout) {
  const auto size = parseCandidateSizeChoice(text("candidateTextSize")).value_or(CandidateSizeChoice::standard);
  const auto font = settings::SettingsStore(preferences_).storedFontSelection();
  const CandidateMetrics wanted(size, font, arrangementOf(layout), cache_);
  auto& slot = panels_[layout];
  // Changed size or font preferences make the cached window stale, and it cannot be reused.
  if (slot && !(slot->configuredMetrics == wanted)) {
    slot->clear();
    // panel_ still points at this window, so it is parked in retired_ instead of being destroyed
    // here.
    if (slot.get() == panel_) retired_ = std::move(slot);
    slot.reset();
  }
  if (!slot) {
    const bool column = arrangementOf(layout) == CandidateCellArrangement::inlined;
    if (layout == CandidateLayout::expandable || layout == CandidateLayout::verticalExpandable) {
      auto expandable = std::make_unique<ExpandableCandidatePanel>(
          style_, wanted, cache_, screens_, makeWindow_,
          column ? ExpandableCandidatePanel::Axis::column : ExpandableCandidatePanel::Axis::row);
      if (loop_ && clock_) expandable->setAnimationDriver(*loop_, *clock_);
      slot = std::move(expandable);
    } else if (column)
      slot = std::make_unique<VerticalCandidatePanel>(style_, wanted, cache_, screens_, makeWindow_);
    else
      slot = std::make_unique<HorizontalCandidatePanel>(style_, wanted, cache_, screens_, makeWindow_);
  }
  // The previous window is cleared while it still exists; it may be the one in retired_, which is
  // freed just below.
  if (panel_ && panel_ != slot.get()) panel_->clear();
  panel_ = slot.get();
  if (retired_ && retired_.get() != panel_) retired_.reset();
  return *slot;
}

void CandidatePanel::present(const CandidateWindowContent& content, Rect caret, std::int32_t hostWindowLevel,
                             std::optional<std::string> hostBundleIdentifier, CandidateOwner owner) {
  const auto layout = parseCandidateLayout(text("candidateLayout")).value_or(CandidateLayout::vertical);
  auto& window = panelFor(layout);
  // The order matters: the metrics are resolved before the width limit that reads the minimum cell
  // width, and both are set before updateCandidates lays the cells out.
  window.slotKeySet = content.slotKeySet;
  window.leadCellIsUnkeyed = content.leadCellIsUnkeyed;
  window.resolveMetrics(content.cells);
  // A visible frame 1000 wide allows a window of 976. When no screen is found the window keeps its
  // earlier limit.
  if (auto screen = screenContaining(screens_.screens(), {caret.x, caret.y}))
    window.maximumWindowWidth = std::max(screen->visibleFrame.width - 24, window.metrics.minimumCellWidth());
  const Size size = window.updateCandidates(content.cells);
  const auto appearance = parseCandidateAppearance(text("candidateAppearanceMode"));
  if (window.present(size, caret, hostWindowLevel, std::move(hostBundleIdentifier), appearance)) {
    owner_ = owner;
  } else {
    // Without an owner the later calls for this list are ignored, so a window that was not shown
    // cannot hand out candidates.
    owner_.reset();
    window.clear();
  }
}

void CandidatePanel::updateCells(const CandidateWindowContent& content, CandidateOwner owner) {
  // Refreshes a list already on screen; layout, size and font preferences are not read again here.
  if (!owns(owner) || panel_->isEmpty() || !panel_->window().isVisible()) return;
  panel_->slotKeySet = content.slotKeySet;
  panel_->leadCellIsUnkeyed = content.leadCellIsUnkeyed;
  panel_->resolveMetrics(content.cells);
  panel_->rerenderCandidates(content.cells);
}

std::optional<std::size_t> CandidatePanel::candidateIndex(std::int64_t slot, CandidateOwner owner) const {
  if (!owns(owner) || slot < 0 || slot > 8) return std::nullopt;
  // While slot 0 shows candidate 0 and that cell has no key, the keys start one cell later: slot 0
  // gives cell 1. On a later page slot 0 holds another candidate and nothing is shifted.
  const std::size_t shift = panel_->leadCellIsUnkeyed && panel_->candidateIndex(0) == std::optional<std::size_t>{0};
  return panel_->candidateIndex(static_cast<std::size_t>(slot) + shift);
}

void CandidatePanel::navigate(CandidateNavigation navigation, CandidateOwner owner) {
  if (owns(owner)) panel_->navigate(navigation);
}

std::optional<std::size_t> CandidatePanel::selectedIndex(CandidateOwner owner) const {
  if (!owns(owner) || panel_->isEmpty()) return std::nullopt;
  return panel_->selectedIndex;
}

bool CandidatePanel::isShowing(CandidateOwner owner) const { return owns(owner) && !panel_->isEmpty(); }

void CandidatePanel::dismiss(std::optional<CandidateOwner> owner) {
  // Without an owner the call dismisses whichever list is showing.
  if (owner && owner_ != owner) return;
  owner_.reset();
  if (panel_) panel_->clear();
}

void CandidatePanel::followCaret(Rect caret, CandidateOwner owner) {
  if (owns(owner) && !panel_->isEmpty()) panel_->follow(caret);
}

void CandidatePanel::releaseCachedPanels(const CandidateFontSelection& font) {
  for (auto it = panels_.begin(); it != panels_.end();) {
    if (it->second->configuredMetrics.fontSelection == font) {
      it->second->clear();
      if (it->second.get() == panel_) {
        owner_.reset();
        panel_ = nullptr;
      }
      // erase returns the next entry, so the loop advances by hand only when it keeps one.
      it = panels_.erase(it);
    } else {
      ++it;
    }
  }
  // A window the fonts' change took out of the cache may still be the one on screen, drawing with this font.
  if (retired_ && retired_->configuredMetrics.fontSelection == font) {
    retired_->clear();
    if (retired_.get() == panel_) {
      owner_.reset();
      panel_ = nullptr;
    }
    retired_.reset();
  }
}

}  // namespace palvo::shell::candidates
