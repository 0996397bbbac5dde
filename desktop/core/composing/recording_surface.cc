#include "desktop/core/composing/recording_surface.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <google/protobuf/io/coded_stream.h>

namespace palvo_desktop_core::composing::recording_surface {

using engine::transition::Effect;

namespace {

constexpr char kCellsTag = 0x0A;       // CandidatesChanged.cells: field 1, length-delimited
constexpr char kTextTag = 0x0A;        // CandidateCell.text: field 1, length-delimited
constexpr char kAnnotationTag = 0x12;  // CandidateCell.annotation: field 2, length-delimited

std::size_t varint_size(std::size_t value) { return google::protobuf::io::CodedOutputStream::VarintSize64(value); }

char* put_varint(char* out, std::size_t value) {
  auto* at = reinterpret_cast<std::uint8_t*>(out);
  return reinterpret_cast<char*>(google::protobuf::io::CodedOutputStream::WriteVarint64ToArray(value, at));
}

// A text field as protobuf writes it: an empty text is left out unless the field keeps its presence.
std::size_t text_field_size(std::string_view text) { return 1 + varint_size(text.size()) + text.size(); }

std::size_t cell_size(const PresentedCandidate& cell) {
  return (cell.text.empty() ? 0 : text_field_size(cell.text)) +
         (cell.annotation ? text_field_size(*cell.annotation) : 0);
}

char* put_text(char* out, char tag, std::string_view text) {
  *out++ = tag;
  out = put_varint(out, text.size());
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// The `cells` field of a CandidatesChanged, byte for byte as protobuf serialises the cell messages.
std::string cells_on_the_wire(const std::vector<PresentedCandidate>& cells) {
  std::size_t total = 0;
  for (const auto& cell : cells) {
    const std::size_t size = cell_size(cell);
    total += 1 + varint_size(size) + size;
  }
  std::string out;
  out.resize_and_overwrite(total, [&](char* at, std::size_t) {
    for (const auto& cell : cells) {
      *at++ = kCellsTag;
      at = put_varint(at, cell_size(cell));
      if (!cell.text.empty()) at = put_text(at, kTextTag, cell.text);
      if (cell.annotation) at = put_text(at, kAnnotationTag, *cell.annotation);
    }
    return total;
  });
  return out;
}

}  // namespace

std::vector<palvo::desktop_shell::Effect> RecordingSurface::effects() const {
  std::vector<palvo::desktop_shell::Effect> effects = effects_;
  std::size_t next = 0;
  for (auto& effect : effects) {
    if (!effect.has_candidates_changed() || next == cell_lists_.size()) continue;
    palvo::desktop_shell::CandidatesChanged cells;
    cells.ParseFromString(cell_lists_[next++]);
    auto* changed = effect.mutable_candidates_changed();
    changed->mutable_cells()->Swap(cells.mutable_cells());
  }
  return effects;
}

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
  cell_lists_.push_back(cells_on_the_wire(candidates_->presented()));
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
