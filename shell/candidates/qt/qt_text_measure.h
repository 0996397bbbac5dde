// Text measured with Qt's font metrics. Sizes are logical pixels, which the shell treats as points.
#pragma once

#include <QFont>

#include "shell/candidates/candidate_metrics.h"

namespace palvo::shell::candidates::qt {

// The font for a selection at a size: the chosen family when the system has it, else the system font.
QFont candidateFont(const CandidateFontSelection& selection, double pixelSize);
QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal);

class QtTextMeasure final : public TextMeasure {
 public:
  double width(std::string_view text, const CandidateFontSelection& font, double pointSize) const override;
  double systemWidth(std::string_view text, double pointSize) const override;
  double lineHeight(const CandidateFontSelection& font, double pointSize) const override;
};

}  // namespace palvo::shell::candidates::qt
