// The sizes a candidate window is drawn from, derived from the text size, the font and the cell arrangement.
// Text is measured through CandidateTextMeasure, so the values are tested with a fixed-width measure and drawn
// with Qt's font metrics.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "shell/candidates/candidate_types.h"
#include "shell/settings/settings_store.h"

namespace palvo::shell::candidates {

using CandidateFontSelection = settings::StoredFontSelection;
using settings::CandidateFontChoice;

// Raw text measurement. The key column always uses the system font.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual double width(std::string_view text, const CandidateFontSelection& font, double pointSize) const = 0;
  virtual double systemWidth(std::string_view text, double pointSize) const = 0;
  // The default line height of the font at that size.
  virtual double lineHeight(const CandidateFontSelection& font, double pointSize) const = 0;
};

// The two process caches that keep measuring out of the typing path. The font-registry observer empties the
// floors as a whole when the registered fonts change.
class CandidateMeasureCache {
 public:
  explicit CandidateMeasureCache(const TextMeasure& measure) : measure_(measure) {}
  const TextMeasure& measure() const { return measure_; }
  double indexWidth(double indexFontSize);
  double primaryColumnFloor(const CandidateFontSelection& font, double candidateFontSize);
  void dropFontCaches() { floors_.clear(); }

 private:
  using FloorKey = std::tuple<int, int, std::string, std::string, std::string, double>;
  static FloorKey key(const CandidateFontSelection& f, double size) {
    return {static_cast<int>(f.kind), static_cast<int>(f.choice), f.file_name, f.family, f.face, size};
  }
  const TextMeasure& measure_;
  std::map<double, double> indexWidths_;
  std::map<FloorKey, double> floors_;
};

struct CandidateMetrics {
  CandidateSizeChoice size = CandidateSizeChoice::standard;
  CandidateFontSelection fontSelection;
  double candidateFontSize = 17;
  double annotationFontSize = 15;
  double candidateAnnotationGap = 7;
  double indexFontSize = 11;
  double indexCandidateGap = 2;
  double horizontalPadding = 12;
  double verticalPadding = 10;
  double stackedLineGap = 2;
  CandidateCellArrangement cellArrangement = CandidateCellArrangement::inlined;
  double itemHeight = 27;
  double tahoeSeparatorInset = 6;
  double indexWidth = 0;          // the slot-key column
  double primaryColumnFloor = 0;  // the narrowest candidate-text column

  CandidateMetrics(CandidateSizeChoice size, CandidateFontSelection font, CandidateCellArrangement arrangement,
                   CandidateMeasureCache& cache);

  double scale() const { return candidateFontSize / 16; }
  double measurePrimaryWidth(std::string_view text) const;
  double annotationTextWidth(const std::optional<std::string>& annotation) const;
  double minimumCellWidth() const {
    return indexWidth + indexCandidateGap + 2 * horizontalPadding + primaryColumnFloor;
  }
  double inlineColumnWidth(double widestPrimary, double widestAnnotation, double budget) const;
  const TextMeasure& measure() const { return *measure_; }

  bool operator==(const CandidateMetrics& other) const {
    return std::tie(size, fontSelection, candidateFontSize, annotationFontSize, candidateAnnotationGap, indexFontSize,
                    indexCandidateGap, horizontalPadding, verticalPadding, stackedLineGap, cellArrangement, itemHeight,
                    tahoeSeparatorInset, indexWidth, primaryColumnFloor) ==
           std::tie(other.size, other.fontSelection, other.candidateFontSize, other.annotationFontSize,
                    other.candidateAnnotationGap, other.indexFontSize, other.indexCandidateGap, other.horizontalPadding,
                    other.verticalPadding, other.stackedLineGap, other.cellArrangement, other.itemHeight,
                    other.tahoeSeparatorInset, other.indexWidth, other.primaryColumnFloor);
  }

 private:
  const TextMeasure* measure_;
};

// Lengths derived from the scale s = text size / 16 are whole points, halves away from zero.
inline double roundPoints(double value) { return std::round(value); }

}  // namespace palvo::shell::candidates
