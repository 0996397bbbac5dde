#include "desktop/core/composing/tests/composing_fixture.h"

#include <fmt/format.h>

namespace palvo_desktop_core::composing::testing {

std::string describe(const palvo::desktop_shell::Effect& effect) {
  switch (effect.effect_case()) {
    case palvo::desktop_shell::Effect::kSetMarkedText:
      return fmt::format("marked {}|{}", effect.set_marked_text().text(), effect.set_marked_text().caret_utf16());
    case palvo::desktop_shell::Effect::kClearMarkedText:
      return "clear";
    case palvo::desktop_shell::Effect::kInsertText:
      return "insert " + effect.insert_text().text();
    case palvo::desktop_shell::Effect::kSwapPrecedingSpace:
      return "swap " + effect.swap_preceding_space().replacement();
    case palvo::desktop_shell::Effect::kArmSwap:
      return "arm";
    case palvo::desktop_shell::Effect::kCandidatesChanged: {
      const auto& changed = effect.candidates_changed();
      std::string text = "list";
      for (const auto& cell : changed.cells()) {
        text += " " + cell.text();
        if (cell.has_annotation()) text += "(" + cell.annotation() + ")";
      }
      if (changed.leads_with_literal_roman()) text += " lead";
      return text + fmt::format(" anchor={}", changed.anchor_end_utf16());
    }
    case palvo::desktop_shell::Effect::kCandidatesClosed:
      return "closed";
    case palvo::desktop_shell::Effect::kNavigate:
      return fmt::format("navigate {}", static_cast<int>(effect.navigate().direction()));
    case palvo::desktop_shell::Effect::kTpsKeyboardKeyTyped:
      return fmt::format("cap {}/{}", effect.tps_keyboard_key_typed().row(), effect.tps_keyboard_key_typed().cap());
    case palvo::desktop_shell::Effect::EFFECT_NOT_SET:
      return "none";
  }
  return "?";
}

std::vector<std::string> describe(const std::vector<palvo::desktop_shell::Effect>& effects) {
  std::vector<std::string> texts;
  for (const auto& effect : effects) texts.push_back(describe(effect));
  return texts;
}

ComposingRig::ComposingRig() = default;

void ComposingRig::set(std::string_view name, bool value) {
  building_->set_raw(name, value);
  settings->replace(std::make_shared<const SettingsDocument>(*building_));
}

void ComposingRig::set(std::string_view name, std::string value) {
  building_->set_raw(name, std::move(value));
  settings->replace(std::make_shared<const SettingsDocument>(*building_));
}

wire::CandidateMessage candidate(std::string roman, std::optional<std::string> hanji, wire::CellScript script,
                                 std::uint32_t consumed) {
  wire::CandidateMessage message;
  message.set_display_text(roman);
  message.set_roman(roman);
  message.set_canonical_tl(roman);
  message.set_tps_text("tps:" + roman);
  if (hanji) message.set_hanji(*hanji);
  message.set_cell_script(script);
  message.set_consumed_span_end(consumed);
  message.set_syllable_count(1);
  return message;
}

wire::ComposingResponse listing(std::vector<wire::CandidateMessage> candidates, std::string raw,
                                std::string display, std::uint32_t caret) {
  auto answer = engine::testing::preedit_answer(std::move(raw), std::move(display), caret, true);
  for (auto& c : candidates) *answer.mutable_continuous()->add_candidates() = std::move(c);
  return answer;
}

palvo::desktop_shell::PanelState panel(std::optional<std::uint32_t> selected, bool swap_available,
                                       std::vector<std::pair<std::uint32_t, std::uint32_t>> slots) {
  palvo::desktop_shell::PanelState state;
  state.set_is_list_on_screen(true);
  if (selected) state.set_selected_index(*selected);
  state.set_swap_available(swap_available);
  for (auto [slot, index] : slots) (*state.mutable_slot_indices())[slot] = index;
  return state;
}

}  // namespace palvo_desktop_core::composing::testing
