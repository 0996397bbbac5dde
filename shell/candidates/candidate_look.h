// Where a candidate window goes, the shape of its corners and the colours it is drawn in. Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/candidates/candidate_metrics.h"
#include "shell/platform/geometry.h"
#include "shell/platform/screens.h"

namespace palvo::shell::candidates {

using platform::Point;
using platform::Rect;
using platform::Size;

// Below the caret with a 4-point gap, else above it; never larger than the visible frame and never outside it.
// Coordinates grow downwards.
Rect candidatePanelFrame(Rect caret, Size panel, Rect visible);

// The first screen whose frame holds the point, else the main (first) screen; none without screens.
std::optional<platform::Screen> screenContaining(const std::vector<platform::Screen>& screens, Point point);

// One level above the host window, saturating at the top of the range.
std::int32_t levelAbove(std::int32_t hostLevel);

struct CornerRadii {
  double left = 0;
  double right = 0;
  friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
};
// Each radius at most half the height, and both together at most the width.
CornerRadii cappedRadii(Size size, CornerRadii wanted);
// The window's corners: a plain rounded rectangle, or the pill end when the layout wants it.
CornerRadii windowCorners(CandidateWindowStyle style, const CandidateMetrics& metrics, Size size, bool pill);

// The selected cell's plate inside a cell (tahoe): inset by 2 on every side.
struct Plate {
  Rect frame;
  double radius = 0;
};
Plate highlightPlate(const CandidateMetrics& metrics, Size cell);

struct Rgba {
  double red = 0, green = 0, blue = 0, alpha = 1;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};
Rgba sequoiaAdjusted(Rgba color);
// Bright accents are darkened so that white text on the highlight stays legible.
Rgba tahoeAdjusted(Rgba color);
// Grey value of an sRGB colour in a gamma-2.2 grey space.
double greyValue(Rgba color);

// The colours of one look under one appearance.
struct CandidatePalette {
  Rgba backdrop, backdropEdge, label, secondaryLabel, tertiaryLabel, separator, highlight, highlightedText;
};
CandidatePalette candidatePalette(CandidateWindowStyle style, bool dark);

// The page-arrow control of the horizontal window.
struct PageArrowMetrics {
  double spacing = 0, imageWidth = 0, padding = 0, symbolSize = 0, upOffset = 0, downOffset = 0;
  double width() const { return spacing + 1 + imageWidth + padding; }
};
PageArrowMetrics pageArrowMetrics(const CandidateMetrics& metrics);

}  // namespace palvo::shell::candidates
