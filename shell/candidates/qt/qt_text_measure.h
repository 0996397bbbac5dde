// Text measured with Qt's font metrics. Sizes are logical pixels, which the shell treats as points.
#pragma once

#include <QFont>

#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "shell/candidates/candidate_metrics.h"
#include "shell/platform/fonts.h"

namespace palvo::shell::candidates::qt {

// The font for a selection at a size when no face resolver is at hand: the chosen family when Qt lists it, else
// the system font.
QFont candidateFont(const CandidateFontSelection& selection, double pixelSize);
QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal);

// How the running program turns a stored selection into the face candidate text is drawn with (through the font
// library and the face resolver, so an imported file draws from its own registration and a substitute is never
// taken). None: the system font.
using CandidateFaceLookup = std::function<std::optional<platform::FaceRecord>(const CandidateFontSelection&)>;

// The faces of the candidate windows: each selection is looked up once, until the fonts change. Without a lookup
// a selection is drawn as `candidateFont` gives it.
class CandidateFaces {
 public:
  explicit CandidateFaces(CandidateFaceLookup lookup = {}) : lookup_(std::move(lookup)) {}
  void setLookup(CandidateFaceLookup lookup) {
    lookup_ = std::move(lookup);
    resolved_.clear();
  }
  QFont font(const CandidateFontSelection& selection, double pixelSize) const;
  // The fonts changed, or an imported font is about to go.
  void forget() { resolved_.clear(); }

 private:
  using Key = std::tuple<int, int, std::string, std::string, std::string>;
  CandidateFaceLookup lookup_;
  mutable std::map<Key, std::optional<platform::FaceRecord>> resolved_;
};

class QtTextMeasure final : public TextMeasure {
 public:
  // `faces`, when given, outlives the measure.
  explicit QtTextMeasure(const CandidateFaces* faces = nullptr) : faces_(faces) {}
  double width(std::string_view text, const CandidateFontSelection& font, double pointSize) const override;
  double systemWidth(std::string_view text, double pointSize) const override;
  double lineHeight(const CandidateFontSelection& font, double pointSize) const override;

 private:
  QFont fontOf(const CandidateFontSelection& font, double pointSize) const {
    return faces_ ? faces_->font(font, pointSize) : candidateFont(font, pointSize);
  }
  const CandidateFaces* faces_;
};

}  // namespace palvo::shell::candidates::qt
