// The presenter the input controller drives: one window per layout, the owner whose list is on screen, and
// the appearance preferences read at each presentation.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/candidates/expandable_panel.h"
#include "shell/candidates/horizontal_panel.h"
#include "shell/candidates/vertical_panel.h"
#include "shell/platform/preference_store.h"

namespace palvo::shell::candidates {

class CandidatePanel {
 public:
  // The look is a preference ("candidateWindowStyle": "sequoia" or "tahoe"), read once, as the system version
  // would be.
  CandidatePanel(platform::PreferenceStore& preferences, const platform::Screens& screens, CandidateMeasureCache& cache,
                 PanelWindowMaker makeWindow);

  void present(const CandidateWindowContent& content, Rect caret, std::int32_t hostWindowLevel,
               std::optional<std::string> hostBundleIdentifier, CandidateOwner owner);
  void updateCells(const CandidateWindowContent& content, CandidateOwner owner);
  std::optional<std::size_t> candidateIndex(std::int64_t slot, CandidateOwner owner) const;
  void navigate(CandidateNavigation navigation, CandidateOwner owner);
  std::optional<std::size_t> selectedIndex(CandidateOwner owner) const;
  bool isShowing(CandidateOwner owner) const;
  void dismiss(std::optional<CandidateOwner> owner);
  // The owner's caret moved while its window shows: the window goes to the new caret at its present size.
  void followCaret(Rect caret, CandidateOwner owner);

  // Drops the cached windows drawn in a font that is about to go away.
  void releaseCachedPanels(const CandidateFontSelection& font);
  // The registered fonts changed: the next presentation builds new windows.
  void dropCachedPanels() {
    for (auto& [layout, window] : panels_)
      if (window.get() == panel_) retired_ = std::move(window);
    panels_.clear();
  }

  // The loop and clock that drive the expandable window's folding; windows built before this call fold at once.
  void setAnimationDriver(platform::Scheduler& loop, const platform::Clock& clock) {
    loop_ = &loop;
    clock_ = &clock;
  }

  CandidateWindowStyle style() const { return style_; }
  std::optional<CandidateOwner> owner() const { return owner_; }
  CandidateBasePanel* current() const { return panel_; }

 private:
  CandidateBasePanel& panelFor(CandidateLayout layout);
  bool owns(CandidateOwner owner) const { return owner_ == owner && panel_ != nullptr; }
  std::string text(std::string_view key) const;

  platform::PreferenceStore& preferences_;
  const platform::Screens& screens_;
  CandidateMeasureCache& cache_;
  PanelWindowMaker makeWindow_;
  CandidateWindowStyle style_;
  std::optional<CandidateOwner> owner_;
  std::map<CandidateLayout, std::unique_ptr<CandidateBasePanel>> panels_;
  CandidateBasePanel* panel_ = nullptr;
  // A window dropped from the cache while it is still the current one lives here until it is replaced.
  std::unique_ptr<CandidateBasePanel> retired_;
  platform::Scheduler* loop_ = nullptr;
  const platform::Clock* clock_ = nullptr;
};

}  // namespace palvo::shell::candidates
