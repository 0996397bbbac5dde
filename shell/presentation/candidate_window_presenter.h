// The candidate window as the input controller sees it: the controller's presenter calls turned into the
// window's, with the controller's session token as the window's owner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/candidates/candidate_panel.h"
#include "shell/candidates/mode_notice.h"
#include "shell/controller/candidate_presenter.h"

namespace palvo::shell::presentation {

candidates::CandidateOwner candidateOwnerOf(ComposingSessionToken token);
candidates::CandidateNavigation candidateNavigationOf(CandidateNavigation direction);
std::vector<candidates::CandidateCellContent> candidateCellsOf(const std::vector<CandidateCellContent>& cells);

// One window (the candidate list, or the symbol picker's list) built over its own `CandidatePanel`.
class CandidateWindowPresenter final : public CandidatePresenter {
 public:
  CandidateWindowPresenter(platform::PreferenceStore& preferences, const platform::Screens& screens,
                           candidates::CandidateMeasureCache& cache, candidates::PanelWindowMaker makeWindow);

  void present(const std::vector<CandidateCellContent>& cells, bool leadCellIsUnkeyed, CandidateSlotKeySet slotKeys,
               platform::Rect caretRect, platform::TextInputClient& client, ComposingSessionToken owner) override;
  void updateCells(const std::vector<CandidateCellContent>& cells, CandidateSlotKeySet slotKeys, bool leadCellIsUnkeyed,
                   ComposingSessionToken owner) override;
  std::optional<std::int64_t> candidateIndex(std::uint32_t slot, ComposingSessionToken owner) const override;
  void navigate(CandidateNavigation direction, ComposingSessionToken owner) override;
  std::optional<std::int64_t> selectedIndex(ComposingSessionToken owner) const override;
  bool isShowing(ComposingSessionToken owner) const override;
  void dismiss(std::optional<ComposingSessionToken> owner) override;
  void followCaret(platform::Rect caretRect, ComposingSessionToken owner) override;

  candidates::CandidatePanel& panel() { return panel_; }
  const candidates::CandidatePanel& panel() const { return panel_; }

 private:
  candidates::CandidatePanel panel_;
};

// The controller's mode notice (`ControllerEnvironment::modeFlash`) over the notice window.
inline std::function<void(const std::string&)> modeFlashOf(candidates::ModeFlashPanel& notice) {
  return [&notice](const std::string& text) { notice.flash(text); };
}

}  // namespace palvo::shell::presentation
