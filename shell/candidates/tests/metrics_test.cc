/*
 * Checks the numbers that candidate cells are laid out from: parsing of the size and layout
 * preferences, the fonts, gaps and heights of each size choice, column widths, the cached column
 * floor and the slot labels. The tests pass a text measure to a CandidateMeasureCache and build
 * CandidateMetrics from a size, a font selection, an arrangement and that cache. Expected values
 * are written out or derived from the measure's simple rules, such as a line height of 1.25 times
 * the size. A change to a table value or to rounding therefore shows up here first.
 */
#include <gtest/gtest.h>

#include "shell/candidates/candidate_look.h"
#include "shell/candidates/tests/candidate_fixture.h"

namespace palvo::shell::candidates {
namespace {

using testing::FixedMeasure;

// The words do not map to the enumerators of the same name: "medium" gives large and "large" gives
// extraLarge, the same choice as "23". Matching is case-sensitive, and a number that is no offered
// size, such as 18, is refused instead of rounded to a neighbour.
TEST(CandidateSizeChoice, ParsesOldNamesBeforePointSizes) {
  const std::vector<std::pair<std::string_view, std::optional<CandidateSizeChoice>>> cases = {
      {"small", CandidateSizeChoice::small},      {"medium", CandidateSizeChoice::large},
      {"large", CandidateSizeChoice::extraLarge}, {"13", CandidateSizeChoice::extraSmall},
      {"17", CandidateSizeChoice::standard},      {"23", CandidateSizeChoice::extraLarge},
      {"18", std::nullopt},                       {"", std::nullopt},
      {"Large", std::nullopt}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseCandidateSizeChoice(text), expected) << text;
  EXPECT_EQ(parseCandidateLayout("verticalExpandable"), CandidateLayout::verticalExpandable);
  EXPECT_EQ(parseCandidateLayout("grid"), std::nullopt);
}

TEST(CandidateMetrics, SizesOfEachChoiceWithTheSystemFontInline) {
  struct Row {
    CandidateSizeChoice size;
    double points, annotation, gap, index, indexGap, padding, vertical, lineGap, inset, item;
  };
  // With the system font inline, the item height is the point size plus the vertical padding, for
  // example 17 + 10 = 27, with no line height involved.
  const std::vector<Row> rows = {
      {CandidateSizeChoice::extraSmall, 13, 11, 6, 8, 2, 9, 8, 2, 5, 21},
      {CandidateSizeChoice::small, 15, 13, 7, 9, 2, 10, 9, 2, 5, 24},
      {CandidateSizeChoice::standard, 17, 15, 7, 11, 2, 12, 10, 2, 6, 27},
      {CandidateSizeChoice::large, 20, 18, 9, 13, 3, 14, 12, 3, 7, 32},
      {CandidateSizeChoice::extraLarge, 23, 20, 10, 14, 3, 16, 14, 3, 8, 37},
  };
  FixedMeasure measure;
  CandidateMeasureCache cache(measure);
  for (const auto& r : rows) {
    const CandidateMetrics m(r.size, {}, CandidateCellArrangement::inlined, cache);
    SCOPED_TRACE(r.points);
    // The values are compared exactly, so the metrics must deliver whole numbers here and not
    // unrounded products of the point size.
    EXPECT_EQ(m.candidateFontSize, r.points);
    EXPECT_EQ(m.annotationFontSize, r.annotation);
    EXPECT_EQ(m.candidateAnnotationGap, r.gap);
    EXPECT_EQ(m.indexFontSize, r.index);
    EXPECT_EQ(m.indexCandidateGap, r.indexGap);
    EXPECT_EQ(m.horizontalPadding, r.padding);
    EXPECT_EQ(m.verticalPadding, r.vertical);
    EXPECT_EQ(m.stackedLineGap, r.lineGap);
    EXPECT_EQ(m.tahoeSeparatorInset, r.inset);
    EXPECT_EQ(m.itemHeight, r.item);
    // The widest label is one character: half the index size, rounded up, plus 2.
    EXPECT_EQ(m.indexWidth, std::ceil(r.index / 2) + 2);
    // The floor equals the point size because the measure gives one full-width character exactly
    // that width.
    EXPECT_EQ(m.primaryColumnFloor, r.points);
  }
}

// The stacked sum is 52. The installed face gives 21.25 + 10 = 31.25, which rounds up to 32, while
// the system font at the same size stays at 27.
TEST(CandidateMetrics, ItemHeightFollowsTheFontChoiceAndArrangement) {
  FixedMeasure measure;
  CandidateMeasureCache cache(measure);
  CandidateFontSelection installed;
  installed.kind = CandidateFontSelection::Kind::installedFamily;
  installed.family = "Some Family";
  // Stacked: two line heights (17 × 1.25 and 15 × 1.25), the line gap and the vertical padding.
  EXPECT_EQ(CandidateMetrics(CandidateSizeChoice::standard, {}, CandidateCellArrangement::stacked, cache).itemHeight,
            std::ceil(21.25 + 18.75 + 2 + 10));
  // An installed face is measured even inline: its line (21.25) is taller than the size.
  EXPECT_EQ(CandidateMetrics(CandidateSizeChoice::standard, installed, CandidateCellArrangement::inlined, cache).itemHeight,
            std::ceil(21.25 + 10));
  // Windows built for different fonts or arrangements are not the same window.
  EXPECT_FALSE(CandidateMetrics(CandidateSizeChoice::standard, installed, CandidateCellArrangement::inlined, cache) ==
               CandidateMetrics(CandidateSizeChoice::standard, {}, CandidateCellArrangement::inlined, cache));
}

TEST(CandidateMetrics, AnnotationWidthsAndTheInlineColumn) {
  FixedMeasure measure;
  CandidateMeasureCache cache(measure);
  const CandidateMetrics m(CandidateSizeChoice::standard, {}, CandidateCellArrangement::inlined, cache);
  // A missing annotation and an empty one both take no width, so callers need not tell them apart.
  EXPECT_EQ(m.annotationTextWidth(std::nullopt), 0);
  EXPECT_EQ(m.annotationTextWidth(std::string()), 0);
  // Three characters at half of the 15-point annotation size make 22.5, rounded up to 23.
  EXPECT_EQ(m.annotationTextWidth(std::string("abc")), std::ceil(3 * 7.5));
  // minimum = 8 + 2 + 24 + 17 = 51
  const double minimum = m.minimumCellWidth();
  // The terms are the index width, the gap after it, the padding on both sides (2 × 12) and the
  // primary column floor. The cases below reuse this sum, so the test stops here if it is off.
  ASSERT_EQ(minimum, 51);
  struct Case {
    double primary, annotation, budget, expected;
  };
  // The last row would naturally need 8 + 2 + 300 + 50 + 24 = 384 and is cut to 200. The first
  // shows that the minimum wins over the budget: a budget of 10 still gives 51.
  for (const auto& c : std::vector<Case>{{40, 20, 10, minimum},             // budget below the minimum cell
                                         {40, 20, 500, 8 + 2 + 40 + 20 + 24},  // natural width
                                         {5, 0, 500, minimum},                 // text below the floor uses the floor
                                         {300, 50, 200, 200}})                 // cut to the budget
    EXPECT_EQ(m.inlineColumnWidth(c.primary, c.annotation, c.budget), c.expected) << c.primary << " " << c.budget;
}

TEST(CandidateMeasureCache, FloorsAreMeasuredAgainAfterTheFontsChange) {
  // The results differ on purpose: width() returns size + 3 and systemWidth() returns size, so a
  // floor of 20 at size 17 proves which one was asked. The counter is mutable because width() is
  // const.
  struct CountingMeasure : TextMeasure {
    mutable int calls = 0;
    double width(std::string_view, const CandidateFontSelection&, double size) const override { return ++calls, size + 3; }
    double systemWidth(std::string_view, double size) const override { return size; }
    double lineHeight(const CandidateFontSelection&, double size) const override { return size; }
  } measure;
  CandidateMeasureCache cache(measure);
  EXPECT_EQ(cache.primaryColumnFloor({}, 17), 20);
  // The same font and size again must be answered from the cache, which the call count of one
  // confirms.
  EXPECT_EQ(cache.primaryColumnFloor({}, 17), 20);
  EXPECT_EQ(measure.calls, 1);
  cache.dropFontCaches();
  cache.primaryColumnFloor({}, 17);
  EXPECT_EQ(measure.calls, 2);
}

// Slots count from zero, so slot 8 is the ninth key. The set without f moves z up into slot 3 and
// is one key shorter, which leaves slot 8 with an empty label.
TEST(SlotLabels, EachSetAndTheWidestForms) {
  EXPECT_EQ(slotLabel(CandidateSlotKeySet::bareKeys, 3), "f");
  EXPECT_EQ(slotLabel(CandidateSlotKeySet::bareKeysWithoutF, 3), "z");
  EXPECT_EQ(slotLabel(CandidateSlotKeySet::bareKeysWithoutF, 8), "");
  EXPECT_EQ(slotLabel(CandidateSlotKeySet::tpsDigits, 8), "9");
  EXPECT_EQ(slotLabel(CandidateSlotKeySet::digits, 9), "");
  EXPECT_EQ(widestLabelForms().size(), 36u);
}

}  // namespace
}  // namespace palvo::shell::candidates
