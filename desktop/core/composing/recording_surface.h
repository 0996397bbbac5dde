// The effect recorder of one session request: every shell effect in the order the work produces it, and the
// request's panel state (read only).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "desktop/core/composing/presentation.h"
#include "desktop/core/composing/surface.h"
#include "desktop_shell.pb.h"

namespace palvo_desktop_core::composing::recording_surface {

class RecordingSurface final : public ComposingEffectExecutor, public IntentSurface {
 public:
  RecordingSurface(palvo::desktop_shell::PanelState panel, const CandidateSource& candidates)
      : panel_(std::move(panel)), candidates_(&candidates) {}

  const palvo::desktop_shell::PanelState& panel() const { return panel_; }
  // The effects recorded so far with their candidate cells in place: a copy, for tests and diagnostics.
  std::vector<palvo::desktop_shell::Effect> effects() const;
  // The effects for the reply. A candidates_changed effect comes without its cells: they are the matching entry
  // of `take_cell_lists()` (one per candidates_changed, in order), the bytes of its `cells` field on the wire,
  // written straight from the presented list. Building a cell message per candidate, serialising and freeing
  // it cost as much as the rest of the reply.
  std::vector<palvo::desktop_shell::Effect> take_effects() { return std::move(effects_); }
  std::vector<std::string> take_cell_lists() { return std::move(cell_lists_); }

  // Update preedit -> set_marked_text, clear preedit -> clear_marked_text, commit text -> insert_text; the
  // other engine effects record nothing.
  void execute(const engine::transition::Effect& effect) override;
  // candidates_changed with anchor 0 (the session sets the anchor), or candidates_closed for an empty list.
  void list_changed() override;
  void insert_external(std::string_view text) override;
  void tps_keyboard_cap_typed(std::uint32_t row, std::uint32_t cap) override;
  void arm_swap() override;

  // Sets `anchor_end_utf16` of every recorded candidates_changed, once the request has been served.
  void set_candidate_anchors(std::uint32_t anchor_end_utf16);

  // The executor's own records.
  void candidates_closed();
  void navigate(palvo::desktop_shell::CandidateNavigation direction);
  void swap_preceding_space(std::string_view replacement);

 private:
  palvo::desktop_shell::PanelState panel_;
  const CandidateSource* candidates_;
  std::vector<palvo::desktop_shell::Effect> effects_;
  std::vector<std::string> cell_lists_;
};

}  // namespace palvo_desktop_core::composing::recording_surface

namespace palvo_desktop_core {
using composing::recording_surface::RecordingSurface;
}  // namespace palvo_desktop_core
