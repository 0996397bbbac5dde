/*
 * Computes the placement, shapes and colours of candidate windows from its arguments alone,
 * keeping no state. A screen from screenContaining supplies the visible area for
 * candidatePanelFrame, where y grows downward. windowCorners limits its radii through cappedRadii,
 * and candidatePalette passes the tahoe highlight through tahoeAdjusted, which judges brightness
 * with greyValue.
 */
#include "shell/candidates/candidate_look.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace palvo::shell::candidates {

Rect candidatePanelFrame(Rect caret, Size panel, Rect visible) {
  const double height = std::min(panel.height, visible.height);
  const double width = std::min(panel.width, visible.width);
  const double visibleBottom = visible.y + visible.height;
  const double visibleRight = visible.x + visible.width;
  double y = caret.y + caret.height + 4;
  // Flips above the caret when there is no room below. In a visible area 800 high, a caret at y
  // 780 with height 16 puts a panel 100 high at 800, ending at 900, so it moves to 780 - 4 - 100 =
  // 676.
  if (y + height > visibleBottom) y = caret.y - 4 - height;
  double x = caret.x;
  if (x + width > visibleRight) x = visibleRight - width;
  // Still too low after the flip only when the caret itself lies below the visible area.
  if (y + height > visibleBottom) y = visibleBottom - height;
  // The left and top limits come last, so they win over the earlier adjustments.
  if (x <= visible.x) x = visible.x;
  if (y <= visible.y) y = visible.y;
  return {x, y, width, height};
}

// The first match wins where screens overlap. A point outside all of them falls back to the first
// screen, so the result is empty only when the list is.
std::optional<platform::Screen> screenContaining(const std::vector<platform::Screen>& screens, Point point) {
  for (const auto& screen : screens)
    if (screen.frame.contains(point)) return screen;
  if (screens.empty()) return std::nullopt;
  return screens.front();
}

std::int32_t levelAbove(std::int32_t hostLevel) {
  // Stays at the maximum, since adding 1 there would be signed overflow.
  return hostLevel == std::numeric_limits<std::int32_t>::max() ? hostLevel : hostLevel + 1;
}

CornerRadii cappedRadii(Size size, CornerRadii wanted) {
  // Besides giving empty windows square corners, this keeps the upper bound of the clamps below
  // from going under 0, which std::clamp does not allow.
  if (size.width <= 0 || size.height <= 0) return {};
  double left = std::clamp(wanted.left, 0.0, size.height / 2);
  double right = std::clamp(wanted.right, 0.0, size.height / 2);
  if (left + right > size.width) {
    // Shrinks both sides in proportion: radii of 20 and 20 on a width of 20 are scaled by 0.5 to
    // 10 and 10.
    const double shrink = size.width / (left + right);
    left *= shrink;
    right *= shrink;
  }
  return {left, right};
}

CornerRadii windowCorners(CandidateWindowStyle style, const CandidateMetrics& metrics, Size size, bool pill) {
  if (size.width <= 0 || size.height <= 0) return {};
  if (style == CandidateWindowStyle::sequoia) {
    // pill matters only in this style, and only on the right side; the left radius stays 6.
    return cappedRadii(size, pill ? CornerRadii{6, size.height / 2} : CornerRadii{6, 6});
  }
  const double wanted = metrics.cellArrangement == CandidateCellArrangement::stacked ? 16 : metrics.itemHeight / 2;
  const double radius = std::min(wanted, std::min(size.width, size.height) / 2);
  return cappedRadii(size, {radius, radius});
}

Plate highlightPlate(const CandidateMetrics& metrics, Size cell) {
  const Rect frame{2, 2, std::max(0.0, cell.width - 4), std::max(0.0, cell.height - 4)};
  const double half = std::min(frame.width, frame.height) / 2;
  // Inlined cells use the window's own itemHeight / 2 less the 2-point inset, so the curves run
  // parallel: an itemHeight of 28 gives 14 outside and 12 here.
  const double radius = metrics.cellArrangement == CandidateCellArrangement::stacked
                            ? std::min(half, 14.0)
                            : std::min(metrics.itemHeight / 2 - 2, half);
  return {frame, std::max(0.0, radius)};
}

Rgba sequoiaAdjusted(Rgba c) {
  // Black stays at 0 instead of going negative; full intensity 1 becomes 0.8823.
  auto f = [](double v) { return std::max(0.0, 0.9417 * v - 0.0594); };
  return {f(c.red), f(c.green), f(c.blue), c.alpha};
}

double greyValue(Rgba c) {
  // Clamped first because a negative base with a fractional exponent gives NaN.
  auto lin = [](double v) { return std::pow(std::clamp(v, 0.0, 1.0), 2.2); };
  const double y = 0.2126 * lin(c.red) + 0.7152 * lin(c.green) + 0.0722 * lin(c.blue);
  return std::pow(y, 1 / 2.2);
}

Rgba tahoeAdjusted(Rgba c) {
  const double w = greyValue(c);
  if (w <= 0.599) return c;
  // The factor starts at 1 just above the threshold, so there is no jump, and stops at 0.4726.
  // White reaches that floor, as the formula alone would give about 0.12.
  const double k = std::max(1 - 7.2 * std::pow(w - 0.599, 2.3), 0.4726);
  return {k * c.red, k * c.green, k * c.blue, c.alpha};
}

namespace {
Rgba rgb(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
}  // namespace

CandidatePalette candidatePalette(CandidateWindowStyle style, bool dark) {
  // The host's accent colour is never known on Linux: the system blue stands in for it.
  CandidatePalette p;
  if (dark) {
    p.backdrop = style == CandidateWindowStyle::tahoe ? rgb(44, 44, 48, 0.90) : rgb(36, 36, 38, 0.94);
    p.backdropEdge = rgb(255, 255, 255, 0.16);
    p.label = rgb(255, 255, 255, 0.92);
    p.secondaryLabel = rgb(235, 235, 245, 0.62);
    p.tertiaryLabel = rgb(235, 235, 245, 0.32);
    p.separator = rgb(255, 255, 255, 0.12);
  } else {
    p.backdrop = style == CandidateWindowStyle::tahoe ? rgb(250, 250, 252, 0.90) : rgb(244, 244, 246, 0.95);
    p.backdropEdge = rgb(0, 0, 0, 0.14);
    p.label = rgb(0, 0, 0, 0.88);
    p.secondaryLabel = rgb(60, 60, 67, 0.66);
    p.tertiaryLabel = rgb(60, 60, 67, 0.32);
    p.separator = rgb(0, 0, 0, 0.10);
  }
  // Both tahoe blues have grey values of about 0.5, under the 0.599 threshold, so the adjustment
  // returns them unchanged; a brighter blue would be darkened.
  p.highlight = style == CandidateWindowStyle::tahoe ? tahoeAdjusted(dark ? rgb(10, 132, 255) : rgb(0, 122, 255))
                                                     : (dark ? rgb(0, 88, 208) : rgb(0, 99, 225));
  p.highlightedText = rgb(255, 255, 255);
  return p;
}

PageArrowMetrics pageArrowMetrics(const CandidateMetrics& m) {
  const double s = m.scale();
  // Filled by position, so the order must match the fields of PageArrowMetrics. Each value is
  // scaled first and rounded on its own.
  return {roundPoints(4 * s), roundPoints(16 * s), roundPoints(7 * s),
          roundPoints(8 * s), roundPoints(3 * s),  roundPoints(4 * s)};
}

}  // namespace palvo::shell::candidates
