/*
 * Translates the controller's candidate calls into those of the panel it owns. On the way in,
 * session tokens become owners, directions and cells become the panel's own types, and window
 * details are read from the client. On the way out, unsigned indices become signed ones. It keeps
 * no state besides the panel, which receives the owner with each call and judges it.
 */
#include "shell/presentation/candidate_window_presenter.h"

#include <limits>
#include <utility>

namespace palvo::shell::presentation {

namespace {

// None from the panel stays none, so a missing selection is never mistaken for index 0.
std::optional<std::int64_t> signedIndex(std::optional<std::size_t> index) {
  // No list holds anywhere near this many cells; a wrapped value would name the wrong candidate.
  if (!index || *index > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(*index);
}

}  // namespace

// The token's value is carried over unchanged, so two calls name the same owner exactly when their
// tokens have the same value.
candidates::CandidateOwner candidateOwnerOf(ComposingSessionToken token) { return {token.value}; }

// Maps by name and not by a cast, so the two enums may order their values differently. With no
// default label, a compiler that checks switches can point out a direction added later.
candidates::CandidateNavigation candidateNavigationOf(CandidateNavigation direction) {
  using To = candidates::CandidateNavigation;
  switch (direction) {
    case CandidateNavigation::left: return To::left;
    case CandidateNavigation::right: return To::right;
    case CandidateNavigation::up: return To::up;
    case CandidateNavigation::down: return To::down;
    case CandidateNavigation::pageUp: return To::pageUp;
    case CandidateNavigation::pageDown: return To::pageDown;
    case CandidateNavigation::nextCandidate: return To::nextCandidate;
    case CandidateNavigation::previousCandidate: return To::previousCandidate;
  }
  // Reached only by a value outside the enumerators; stepping to the next candidate is the
  // fallback.
  return To::nextCandidate;
}

// Order and count are kept, because the indices the panel returns are used as positions in the
// controller's list.
std::vector<candidates::CandidateCellContent> candidateCellsOf(const std::vector<CandidateCellContent>& cells) {
  std::vector<candidates::CandidateCellContent> out;
  out.reserve(cells.size());
  for (const auto& cell : cells) out.push_back({cell.text, cell.annotation});
  return out;
}

CandidateWindowPresenter::CandidateWindowPresenter(platform::PreferenceStore& preferences,
                                                   const platform::Screens& screens,
                                                   candidates::CandidateMeasureCache& cache,
                                                   candidates::PanelWindowMaker makeWindow)
    : panel_(preferences, screens, cache, std::move(makeWindow)) {}

void CandidateWindowPresenter::present(const std::vector<CandidateCellContent>& cells, bool leadCellIsUnkeyed,
                                       CandidateSlotKeySet slotKeys, platform::Rect caretRect,
                                       platform::TextInputClient& client, ComposingSessionToken owner) {
  // The window level and application identity are read from the client at this moment and passed
  // by value of the call's result; the client itself is not handed to the panel.
  panel_.present({candidateCellsOf(cells), slotKeys, leadCellIsUnkeyed}, caretRect, client.windowLevel(),
                 client.bundleIdentifier(), candidateOwnerOf(owner));
}

// The key set and the lead-cell flag come in the opposite order to present(), but both methods
// fill the panel's content in the same order. No caret or client is passed, so this call brings no
// new position.
void CandidateWindowPresenter::updateCells(const std::vector<CandidateCellContent>& cells, CandidateSlotKeySet slotKeys,
                                           bool leadCellIsUnkeyed, ComposingSessionToken owner) {
  panel_.updateCells({candidateCellsOf(cells), slotKeys, leadCellIsUnkeyed}, candidateOwnerOf(owner));
}

std::optional<std::int64_t> CandidateWindowPresenter::candidateIndex(std::uint32_t slot,
                                                                     ComposingSessionToken owner) const {
  // The slot is widened from 32 unsigned bits to 64 signed ones, which holds every slot value.
  return signedIndex(panel_.candidateIndex(static_cast<std::int64_t>(slot), candidateOwnerOf(owner)));
}

void CandidateWindowPresenter::navigate(CandidateNavigation direction, ComposingSessionToken owner) {
  panel_.navigate(candidateNavigationOf(direction), candidateOwnerOf(owner));
}

std::optional<std::int64_t> CandidateWindowPresenter::selectedIndex(ComposingSessionToken owner) const {
  return signedIndex(panel_.selectedIndex(candidateOwnerOf(owner)));
}

bool CandidateWindowPresenter::isShowing(ComposingSessionToken owner) const {
  return panel_.isShowing(candidateOwnerOf(owner));
}

void CandidateWindowPresenter::dismiss(std::optional<ComposingSessionToken> owner) {
  // None is forwarded as none instead of being turned into some default owner, so the panel can
  // tell a dismissal without an owner from one made for a session.
  panel_.dismiss(owner ? std::optional(candidateOwnerOf(*owner)) : std::nullopt);
}

void CandidateWindowPresenter::followCaret(platform::Rect caretRect, ComposingSessionToken owner) {
  panel_.followCaret(caretRect, candidateOwnerOf(owner));
}

}  // namespace palvo::shell::presentation
