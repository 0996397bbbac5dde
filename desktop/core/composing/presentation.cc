#include "desktop/core/composing/presentation.h"

namespace palvo_desktop_core::composing::presentation {
namespace {

using CellScript = ContinuousCandidate::CellScript;

PresentedCandidate cell_of(const ContinuousCandidate& candidate, const EngineSettings& settings) {
  switch (candidate.cell_script) {
    case CellScript::Han:
      return {candidate.hanji.value_or(std::string()), std::nullopt, false};
    case CellScript::Roman:
      return {candidate.roman, std::nullopt, candidate.has_hanji()};
    case CellScript::Paired:
      break;
  }
  if (settings.input_mode == InputMode::Tps) return {candidate.tps_text, std::nullopt, false};
  if (!candidate.has_hanji() || settings.candidate_display_mode == CandidateDisplayMode::RomanOnly) {
    return {candidate.roman, std::nullopt, false};
  }
  if (settings.hanji_first) {
    std::optional<std::string> annotation;
    if (!candidate.roman.empty()) annotation = candidate.roman;
    return {*candidate.hanji, std::move(annotation), false};
  }
  return {candidate.roman, *candidate.hanji, false};
}

}  // namespace

Presentation present(const std::vector<ContinuousCandidate>& candidates, const EngineSettings& settings,
                     std::vector<PresentedCandidate> storage) {
  Presentation presentation;
  storage.clear();
  presentation.cells = std::move(storage);
  presentation.cells.reserve(candidates.size());
  for (const auto& candidate : candidates) presentation.cells.push_back(cell_of(candidate, settings));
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
