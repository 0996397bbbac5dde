#include "desktop/core/composing/presentation.h"

namespace palvo_desktop_core::composing::presentation {
namespace {

using CellScript = ContinuousCandidate::CellScript;

void set_text(std::optional<std::string>& field, const std::string& text) {
  if (field) {
    field->assign(text);
  } else {
    field.emplace(text);
  }
}

// Writes the cell of `candidate` into `cell`, whose texts keep their buffers.
void fill_cell(const ContinuousCandidate& candidate, const EngineSettings& settings, PresentedCandidate& cell) {
  cell.has_han_form = false;
  const std::string* text = nullptr;
  const std::string* annotation = nullptr;
  switch (candidate.cell_script) {
    case CellScript::Han:
      if (candidate.hanji) text = &*candidate.hanji;
      break;
    case CellScript::Roman:
      text = &candidate.roman;
      cell.has_han_form = candidate.has_hanji();
      break;
    case CellScript::Paired:
      if (settings.input_mode == InputMode::Tps) {
        text = &candidate.tps_text;
      } else if (!candidate.has_hanji() || settings.candidate_display_mode == CandidateDisplayMode::RomanOnly) {
        text = &candidate.roman;
      } else if (settings.hanji_first) {
        text = &*candidate.hanji;
        if (!candidate.roman.empty()) annotation = &candidate.roman;
      } else {
        text = &candidate.roman;
        annotation = &*candidate.hanji;
      }
      break;
  }
  if (text != nullptr) {
    cell.text.assign(*text);
  } else {
    cell.text.clear();
  }
  if (annotation != nullptr) {
    set_text(cell.annotation, *annotation);
  } else {
    cell.annotation.reset();
  }
}

}  // namespace

Presentation present(const std::vector<ContinuousCandidate>& candidates, const EngineSettings& settings,
                     std::vector<PresentedCandidate> storage) {
  Presentation presentation;
  presentation.cells = std::move(storage);
  presentation.cells.resize(candidates.size());  // the cells of the earlier list are written over
  for (std::size_t i = 0; i < candidates.size(); ++i) fill_cell(candidates[i], settings, presentation.cells[i]);
  presentation.leads_with_literal_roman =
      settings.literal_roman_candidate && !candidates.empty() && !candidates.front().has_hanji();
  return presentation;
}

void CandidateSource::replace(std::vector<ContinuousCandidate> continuous, Presentation presentation) {
  continuous_ = std::move(continuous);
  presented_ = std::move(presentation.cells);
  leads_with_literal_roman_ = presentation.leads_with_literal_roman;
}

CandidateSource::Storage CandidateSource::clear_keeping_storage() {
  Storage storage{std::move(continuous_), std::move(presented_)};
  clear();
  return storage;
}

void CandidateSource::clear() {
  continuous_.clear();
  presented_.clear();
  leads_with_literal_roman_ = false;
}

}  // namespace palvo_desktop_core::composing::presentation
