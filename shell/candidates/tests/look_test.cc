/*
 * Pins down the geometry and colours of the candidate window: its place around the caret, its
 * level over the host, its corner radii, the plate behind a highlighted cell and the accent
 * adjustments. The functions under test take plain values. The corner and plate tests first build
 * metrics from a FixedMeasure through a measure cache, once inlined and once stacked, because the
 * radii depend on the arrangement. Rectangles and radii are compared exactly; some colour channels
 * allow 1e-9.
 */
#include <gtest/gtest.h>

#include <limits>

#include "shell/candidates/candidate_look.h"
#include "shell/candidates/tests/candidate_fixture.h"

namespace palvo::shell::candidates {
namespace {

// Visible frame 0…1440 × 25…900; coordinates grow downwards.
constexpr Rect kVisible{0, 25, 1440, 875};

// In the second case the caret ends at 890, and 890 + 4 + 120 = 1014 passes the frame's bottom at
// 900, so the panel flips to 870 - 4 - 120 = 746. Near the right edge only x moves, to 1440 - 300
// = 1140.
TEST(CandidatePanelFrame, BelowAboveAndInsideTheVisibleFrame) {
  struct Case {
    const char* what;
    Rect caret;
    Size panel;
    Rect expected;
  };
  const std::vector<Case> cases = {
      {"below the caret with a 4-point gap", {100, 200, 2, 20}, {300, 120}, {100, 224, 300, 120}},
      {"above when the caret is 10 points above the bottom", {100, 870, 2, 20}, {300, 120}, {100, 746, 300, 120}},
      {"shifted left at the right edge", {1400, 200, 2, 20}, {300, 120}, {1140, 224, 300, 120}},
      {"wider than the frame: its width, at the left edge", {700, 200, 2, 20}, {2000, 120}, {0, 224, 1440, 120}},
      {"taller than the frame: its height, at the top", {100, 400, 2, 20}, {300, 2000}, {100, 25, 300, 875}},
      {"a caret left of the frame starts at the frame", {-50, 200, 2, 20}, {300, 120}, {0, 224, 300, 120}},
  };
  for (const auto& c : cases) EXPECT_EQ(candidatePanelFrame(c.caret, c.panel, kVisible), c.expected) << c.what;
}

TEST(WindowLevel, OneAboveTheHostSaturates) {
  EXPECT_EQ(levelAbove(3), 4);
  EXPECT_EQ(levelAbove(-1), 0);
  // Adding one to the largest 32-bit value would be signed overflow, so the level has to stay at
  // the maximum.
  EXPECT_EQ(levelAbove(std::numeric_limits<std::int32_t>::max()), std::numeric_limits<std::int32_t>::max());
}

TEST(WindowCorners, ByLookArrangementAndPill) {
  testing::FixedMeasure measure;
  CandidateMeasureCache cache(measure);
  const CandidateMetrics inlined(CandidateSizeChoice::standard, {}, CandidateCellArrangement::inlined, cache);
  const CandidateMetrics stacked(CandidateSizeChoice::standard, {}, CandidateCellArrangement::stacked, cache);
  using S = CandidateWindowStyle;
  struct Case {
    const char* what;
    S style;
    const CandidateMetrics* metrics;
    Size size;
    bool pill;
    CornerRadii expected;
  };
  // The expected pairs are the left and right radii. For the 13-wide pill they would be 6 and 40 /
  // 2 = 20, together 26, so both are scaled by 13 / 26 to 3 and 10.
  const std::vector<Case> cases = {
      {"tahoe inline: half the item height", S::tahoe, &inlined, {300, 40}, false, {13.5, 13.5}},
      {"tahoe stacked: 16", S::tahoe, &stacked, {300, 60}, false, {16, 16}},
      {"tahoe pill: the same radius", S::tahoe, &stacked, {300, 60}, true, {16, 16}},
      {"tahoe capped by the shorter side", S::tahoe, &stacked, {300, 20}, false, {10, 10}},
      {"sequoia: 6 whatever the size", S::sequoia, &inlined, {300, 400}, false, {6, 6}},
      {"sequoia pill: a semicircular right end", S::sequoia, &stacked, {300, 40}, true, {6, 20}},
      {"radii together never exceed the width", S::sequoia, &stacked, {13, 40}, true, {3, 10}},
      {"no size, no corners", S::sequoia, &stacked, {0, 40}, false, {0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(windowCorners(c.style, *c.metrics, c.size, c.pill), c.expected) << c.what;
}

TEST(HighlightPlate, InsetByTwoWithTheRadiusOfTheArrangement) {
  testing::FixedMeasure measure;
  CandidateMeasureCache cache(measure);
  const CandidateMetrics inlined(CandidateSizeChoice::standard, {}, CandidateCellArrangement::inlined, cache);
  const CandidateMetrics stacked(CandidateSizeChoice::standard, {}, CandidateCellArrangement::stacked, cache);
  // The plate loses 2 on every side, and its radius is the tahoe window radius less the same 2:
  // 13.5 - 2 = 11.5 inline and 16 - 2 = 14 stacked.
  const auto a = highlightPlate(inlined, {200, 27});
  EXPECT_EQ(a.frame, (Rect{2, 2, 196, 23}));
  EXPECT_EQ(a.radius, 11.5);
  const auto b = highlightPlate(stacked, {120, 60});
  EXPECT_EQ(b.frame, (Rect{2, 2, 116, 56}));
  EXPECT_EQ(b.radius, 14);
}

TEST(AccentColour, Adjustments) {
  const auto red = sequoiaAdjusted({1, 0, 0, 1});
  EXPECT_NEAR(red.red, 0.8823, 1e-9);
  EXPECT_EQ(red.green, 0);
  // Black has nothing to scale, so this shows that the alpha passes through unchanged.
  EXPECT_EQ(sequoiaAdjusted({0, 0, 0, 0.5}), (Rgba{0, 0, 0, 0.5}));
  // White is darkened to the floor of the factor; a mid grey stays as it is.
  const auto white = tahoeAdjusted({1, 1, 1, 1});
  EXPECT_NEAR(white.red, 0.4726, 1e-9);
  EXPECT_NEAR(greyValue(tahoeAdjusted({0.5, 0.5, 0.5, 1})), 0.5, 1e-9);
  // Exact equality here, alpha included, means the mid grey is returned untouched and not merely
  // scaled by a factor close to one.
  EXPECT_EQ(tahoeAdjusted({0.5, 0.5, 0.5, 1}), (Rgba{0.5, 0.5, 0.5, 1}));
  // White text on every highlight stays readable: the highlight is darker than mid grey.
  for (auto style : {CandidateWindowStyle::sequoia, CandidateWindowStyle::tahoe})
    for (bool dark : {false, true}) EXPECT_LT(greyValue(candidatePalette(style, dark).highlight), 0.6);
}

}  // namespace
}  // namespace palvo::shell::candidates
