/*
 * Turns a text size choice, a font and a cell arrangement into the lengths a candidate window is
 * laid out with. The constructor looks up the scale pair for the size, rounds the fixed lengths
 * from it, and then asks the shared cache for the two column widths. The width methods work from
 * these stored values. The text measure behind the cache must outlive the metrics, which keep a
 * plain pointer to it.
 */
#include "shell/candidates/candidate_metrics.h"

#include <algorithm>
#include <cmath>

namespace palvo::shell::candidates {

namespace {

// s is points / 16 and t is 0.7 times s: 20 points give 1.25 and 0.875.
struct SizeRow {
  double points, s, t;
};

SizeRow row(CandidateSizeChoice size) {
  switch (size) {
    case CandidateSizeChoice::extraSmall: return {13, 0.8125, 0.56875};
    case CandidateSizeChoice::small: return {15, 0.9375, 0.65625};
    case CandidateSizeChoice::standard: return {17, 1.0625, 0.74375};
    case CandidateSizeChoice::large: return {20, 1.25, 0.875};
    case CandidateSizeChoice::extraLarge: return {23, 1.4375, 1.00625};
  }
  return {17, 1.0625, 0.74375};
}

}  // namespace

double CandidateMeasureCache::indexWidth(double indexFontSize) {
  if (auto it = indexWidths_.find(indexFontSize); it != indexWidths_.end()) return it->second;
  double widest = -1;
  for (auto label : widestLabelForms())
    widest = std::max(widest, std::ceil(measure_.systemWidth(label, indexFontSize)));
  // widest stays at -1 if there are no label forms, and the font size then stands in for the
  // widest label.
  const double width = widest < 0 ? indexFontSize + 2 : widest + 2;
  indexWidths_[indexFontSize] = width;
  return width;
}

double CandidateMeasureCache::primaryColumnFloor(const CandidateFontSelection& font, double candidateFontSize) {
  const auto k = key(font, candidateFontSize);
  if (auto it = floors_.find(k); it != floors_.end()) return it->second;
  const double floor = std::max(std::ceil(measure_.width("永", font, candidateFontSize)), candidateFontSize);
  floors_[k] = floor;
  return floor;
}

CandidateMetrics::CandidateMetrics(CandidateSizeChoice sizeChoice, CandidateFontSelection font,
                                   CandidateCellArrangement arrangement, CandidateMeasureCache& cache)
    : size(sizeChoice), fontSelection(std::move(font)), cellArrangement(arrangement), measure_(&cache.measure()) {
  const auto [points, s, t] = row(sizeChoice);
  // At 17 points s is 1.0625, so the annotation size is round(14.875) = 15 and the horizontal
  // padding round(11.6875) = 12.
  candidateFontSize = points;
  annotationFontSize = roundPoints(14 * s);
  candidateAnnotationGap = roundPoints(7 * s);
  indexFontSize = roundPoints(10 * s);
  indexCandidateGap = roundPoints(2 * s);
  horizontalPadding = roundPoints(11 * s);
  verticalPadding = roundPoints(14 * t);
  stackedLineGap = roundPoints(2 * s);
  tahoeSeparatorInset = roundPoints(8 * t);
  const auto& m = cache.measure();
  if (cellArrangement == CandidateCellArrangement::stacked) {
    itemHeight = std::ceil(m.lineHeight(fontSelection, candidateFontSize) +
                           m.lineHeight(fontSelection, annotationFontSize) + stackedLineGap + verticalPadding);
  } else if (fontSelection.kind == CandidateFontSelection::Kind::builtIn) {
    // The built-in font takes its point size as line height, without measuring: 17 + 10 = 27.
    itemHeight = candidateFontSize + verticalPadding;
  } else {
    itemHeight =
        std::ceil(std::max(candidateFontSize, m.lineHeight(fontSelection, candidateFontSize)) + verticalPadding);
  }
  // Both lookups need the font sizes set above, so they come last.
  indexWidth = cache.indexWidth(indexFontSize);
  primaryColumnFloor = cache.primaryColumnFloor(fontSelection, candidateFontSize);
}

double CandidateMetrics::measurePrimaryWidth(std::string_view text) const {
  return std::ceil(measure_->width(text, fontSelection, candidateFontSize));
}

double CandidateMetrics::annotationTextWidth(const std::optional<std::string>& annotation) const {
  if (!annotation || annotation->empty()) return 0;
  return std::ceil(measure_->width(*annotation, fontSelection, annotationFontSize));
}

double CandidateMetrics::inlineColumnWidth(double widestPrimary, double widestAnnotation, double budget) const {
  const double minimum = minimumCellWidth();
  const double natural = indexWidth + indexCandidateGap + std::max(widestPrimary, primaryColumnFloor) +
                         widestAnnotation + 2 * horizontalPadding;
  // The budget caps the natural width but cannot push it below the minimum: with a minimum of 60
  // and a natural width of 200, a budget of 150 gives 150 and a budget of 40 gives 60.
  return std::min(std::max(budget, minimum), std::max(natural, minimum));
}

}  // namespace palvo::shell::candidates
