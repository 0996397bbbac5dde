#include "desktop/core/composing/recording_surface.h"

#include <string>

namespace palvo_desktop_core::composing::recording_surface {

using engine::transition::Effect;

void RecordingSurface::execute(const Effect& effect) {
  switch (effect.kind) {
    case Effect::Kind::UpdatePreedit: {
      auto* marked = effects_.emplace_back().mutable_set_marked_text();
      marked->set_text(effect.text);
      marked->set_caret_utf16(effect.caret_utf16);
      return;
    }
    case Effect::Kind::ClearPreedit:
      effects_.emplace_back().mutable_clear_marked_text();
      return;
    case Effect::Kind::CommitText:
      effects_.emplace_back().mutable_insert_text()->set_text(effect.text);
      return;
    case Effect::Kind::ClearCandidates:
    case Effect::Kind::RefreshCandidates:
    case Effect::Kind::ResetCandidateContext:
    case Effect::Kind::NextWordDecided:
      return;
  }
}

void RecordingSurface::list_changed() {
  if (!candidates_->is_open()) {
    candidates_closed();
    return;
  }
  auto* changed = effects_.emplace_back().mutable_candidates_changed();
  changed->mutable_cells()->Reserve(static_cast<int>(candidates_->presented().size()));
  for (const auto& presented : candidates_->presented()) {
    auto* cell = changed->add_cells();
    cell->set_text(presented.text);
    if (presented.annotation) cell->set_annotation(*presented.annotation);
  }
  changed->set_leads_with_literal_roman(candidates_->leads_with_literal_roman());
  changed->set_anchor_end_utf16(0);
}

void RecordingSurface::set_candidate_anchors(std::uint32_t anchor_end_utf16) {
  for (auto& effect : effects_) {
    if (effect.has_candidates_changed()) effect.mutable_candidates_changed()->set_anchor_end_utf16(anchor_end_utf16);
  }
}

void RecordingSurface::insert_external(std::string_view text) {
  effects_.emplace_back().mutable_insert_text()->set_text(std::string(text));
}

void RecordingSurface::tps_keyboard_cap_typed(std::uint32_t row, std::uint32_t cap) {
  auto* typed = effects_.emplace_back().mutable_tps_keyboard_key_typed();
  typed->set_row(row);
  typed->set_cap(cap);
}

void RecordingSurface::arm_swap() { effects_.emplace_back().mutable_arm_swap(); }

void RecordingSurface::candidates_closed() { effects_.emplace_back().mutable_candidates_closed(); }

void RecordingSurface::navigate(palvo::desktop_shell::CandidateNavigation direction) {
  effects_.emplace_back().mutable_navigate()->set_direction(direction);
}

void RecordingSurface::swap_preceding_space(std::string_view replacement) {
  effects_.emplace_back().mutable_swap_preceding_space()->set_replacement(std::string(replacement));
}

}  // namespace palvo_desktop_core::composing::recording_surface
