/*
 * Drives the phonetic-symbol keyboard with made-up rows, a recording panel and a manual loop. The
 * tests cover the geometry, the single fetch of the rows, and the two reasons for a cap to be lit,
 * a flash and a press. They also follow a click from the pointer's position to the glyph the
 * target receives, with the generation given at show().
 */
#include "shell/typing_aids/tps_keyboard.h"

#include <gtest/gtest.h>

#include <limits>

#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/recording_platform.h"

namespace palvo::shell::typing_aids {
namespace {

using namespace std::chrono_literals;
using platform::testing::RecordingPanel;

// Each pair is a row's indent, in steps from cap to cap, and its number of caps. The caps are all
// alike and have no shifted glyph.
std::vector<KeyboardRow> rowsOf(std::vector<std::pair<double, std::size_t>> shape) {
  std::vector<KeyboardRow> rows;
  for (const auto& [indent, count] : shape) {
    KeyboardRow row{indent, {}};
    for (std::size_t i = 0; i < count; ++i) row.caps.push_back({"k", "ㄅ", std::nullopt});
    rows.push_back(row);
  }
  return rows;
}

// Records the generation beside each glyph, so a test can tell which show() a click was credited
// to.
struct Typed final : TpsKeyboardTarget {
  std::vector<std::pair<std::string, std::int64_t>> glyphs;
  void typeTpsKeyboardGlyph(const std::string& glyph, std::int64_t generation) override {
    glyphs.emplace_back(glyph, generation);
  }
};

struct Keyboard : ::testing::Test {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::FixedScreens screens;
  // Only the first cap has a shifted glyph, so the first two caps cover both cases of a click. The
  // source hands out a copy at each call, so changing this member affects the next fetch only.
  std::vector<KeyboardRow> coreRows = [] {
    auto rows = rowsOf({{0, 10}, {0.5, 10}, {1, 9}});
    rows[0].caps[0] = {"1", "ㄅ", "ㆠ"};
    rows[0].caps[1] = {"q", "ㄆ", std::nullopt};
    return rows;
  }();
  int asked = 0;
  TpsKeyboard keyboard{[this] {
                         ++asked;
                         return coreRows;
                       },
                       screens, loop, [](TpsKeyboard&) { return std::make_unique<RecordingPanel>(); }};
  std::shared_ptr<Typed> target = std::make_shared<Typed>();
  const ComposingSessionToken a{1}, b{2};

  // Usable only after a show() that got rows; until then the keyboard has no window.
  RecordingPanel& window() { return static_cast<RecordingPanel&>(*keyboard.window()); }
  bool lit(std::size_t row, std::size_t cap) { return keyboard.caps()[row][cap].isLit; }
  // A fraction of 0.75 is 36 points down a 48-point cap, in its lower half; 0.5 is exactly the
  // middle.
  Point inside(std::size_t row, std::size_t cap, double fractionDown) {
    const Rect f = KeyboardGeometry::capFrame(keyboard.shownRows(), row, cap);
    return {f.x + f.width / 2, f.y + f.height * fractionDown};
  }
};

TEST(KeyboardGeometryTest, PanelAndCapPlaces) {
  const auto rows = rowsOf({{0, 10}, {0.5, 10}, {1, 9}});
  // The half-indented row is the widest: 10.5 * 54 - 6 = 561, and 585 with the margins. Three rows
  // are 3 * 54 - 6 = 156 high, and 180 with them.
  EXPECT_EQ(KeyboardGeometry::panelSize(rows), (Size{585, 180}));
  // Half a step is 27 points, plus the margin of 12 gives 39; one row down is 12 + 54 = 66.
  EXPECT_EQ(KeyboardGeometry::capFrame(rows, 1, 0), (Rect{39, 66, 48, 48}));
  EXPECT_EQ(KeyboardGeometry::capFrame(rows, 2, 8), (Rect{(8 + 1) * 54 + 12, 120, 48, 48}));
}

TEST(KeyboardGeometryTest, AnIndentThatIsNoNumberOrNegativeCountsAsNone) {
  const double inf = std::numeric_limits<double>::infinity();
  // NaN and positive infinity would spoil every width and position computed from them; the
  // negative values would push caps out of the panel.
  for (const double indent : {std::numeric_limits<double>::quiet_NaN(), inf, -inf, -3.0, 0.0}) {
    SCOPED_TRACE(indent);
    const auto rows = rowsOf({{indent, 4}});
    EXPECT_EQ(KeyboardGeometry::panelSize(rows), (Size{4 * 54 - 6 + 24, 48 + 24}));
    EXPECT_EQ(KeyboardGeometry::capFrame(rows, 0, 0).x, 12);
  }
}

TEST_F(Keyboard, RowsAreFetchedOnceAndANoAnswerShowsNothing) {
  const auto answer = coreRows;
  // An empty answer stands for a core that could not reply.
  coreRows.clear();
  keyboard.show(a, target, 1);
  EXPECT_FALSE(keyboard.isBuilt());
  // The session is recorded even though nothing is on screen.
  EXPECT_EQ(keyboard.owner(), a);
  coreRows = answer;
  keyboard.show(a, target, 1);  // asked again
  ASSERT_TRUE(keyboard.isBuilt());
  EXPECT_TRUE(window().visible);
  // Centred 24 points above the bottom of the visible frame.
  EXPECT_EQ(window().placed, (Rect{960 - 292.5, 1080 - 24 - 180, 585, 180}));
  keyboard.hide();
  EXPECT_FALSE(window().visible);
  EXPECT_EQ(keyboard.owner(), std::nullopt);
  keyboard.show(b, target, 2);
  EXPECT_TRUE(window().visible);
  // The empty answer and the full one make two; the show after hide() uses the rows already held.
  EXPECT_EQ(asked, 2);
}

TEST_F(Keyboard, FlashesLightACapFor150Milliseconds) {
  keyboard.show(a, target, 1);
  keyboard.flash(0, 3, a);
  EXPECT_TRUE(lit(0, 3));
  loop.advance(50ms);
  keyboard.flash(1, 4, a);  // the first goes dark at once
  EXPECT_FALSE(lit(0, 3));
  EXPECT_TRUE(lit(1, 4));
  // The second flash has its own 150 milliseconds, counted from its start at 50. The first one's
  // timer would have run out 100 milliseconds into this wait, so the cap staying lit also shows
  // that the old timer was dropped.
  loop.advance(149ms);
  EXPECT_TRUE(lit(1, 4));
  loop.advance(1ms);
  EXPECT_FALSE(lit(1, 4));

  // Ignored: another session, a cap that does not exist, a hidden keyboard.
  keyboard.flash(0, 0, b);
  // The third row has nine caps, so 8 is its last index; the calls below try a negative row and a
  // row past the end.
  keyboard.flash(2, 9, a);
  keyboard.flash(-1, 0, a);
  keyboard.flash(3, 0, a);
  for (const auto& row : keyboard.caps())
    for (const auto& cap : row) EXPECT_FALSE(cap.isLit);
  keyboard.hide();
  keyboard.flash(0, 0, a);
  EXPECT_FALSE(lit(0, 0));
}

TEST_F(Keyboard, ShowingForAnotherSessionOrTenurePutsTheLightsOut) {
  keyboard.show(a, target, 1);
  keyboard.flash(0, 2, a);
  // Same session and same generation: a repeated show must not cut a flash short.
  keyboard.show(a, target, 1);
  EXPECT_TRUE(lit(0, 2));
  keyboard.show(a, target, 2);
  EXPECT_FALSE(lit(0, 2));
  keyboard.flash(0, 2, a);
  keyboard.show(b, target, 2);
  EXPECT_FALSE(lit(0, 2));
  // Putting out the light must also drop its timer.
  EXPECT_TRUE(loop.armed_timers().empty());
}

TEST_F(Keyboard, ClicksTypeTheGlyphOfTheHalfClicked) {
  keyboard.show(a, target, 7);
  struct Case {
    std::size_t cap;
    double fractionDown;
    bool shift;
    const char* glyph;
  };
  const std::vector<Case> cases = {
      {0, 0.75, false, "ㄅ"},  // lower half: the plain glyph
      {0, 0.75, true, "ㆠ"},   // with Shift: the shifted one
      {0, 0.25, false, "ㆠ"},  // upper half: the shifted one
      {0, 0.5, false, "ㆠ"},   // the middle counts as the upper half
      {1, 0.25, false, "ㄆ"},  // no shifted glyph: the glyph everywhere
      {1, 0.75, true, "ㄆ"},
  };
  for (const auto& c : cases) {
    keyboard.mouseDown(inside(0, c.cap, c.fractionDown));
    EXPECT_TRUE(lit(0, c.cap));
    keyboard.mouseUp(inside(0, c.cap, c.fractionDown), c.shift);
    EXPECT_FALSE(lit(0, c.cap));
    ASSERT_FALSE(target->glyphs.empty());
    EXPECT_EQ(target->glyphs.back(), (std::pair<std::string, std::int64_t>{c.glyph, 7}));
  }
  EXPECT_EQ(target->glyphs.size(), cases.size());
}

TEST_F(Keyboard, DraggingOffACapTypesNothing) {
  keyboard.show(a, target, 1);
  keyboard.mouseDown(inside(0, 0, 0.75));
  keyboard.mouseDragged(inside(0, 1, 0.75));  // onto the next cap: this one goes dark, that one stays unpressed
  EXPECT_FALSE(lit(0, 0));
  EXPECT_FALSE(lit(0, 1));
  keyboard.mouseDragged(inside(0, 0, 0.5));
  EXPECT_TRUE(lit(0, 0));
  // This point is in the 12-point margin, where there is no cap.
  keyboard.mouseDragged({2, 2});
  keyboard.mouseUp({2, 2}, false);
  EXPECT_FALSE(lit(0, 0));
  EXPECT_TRUE(target->glyphs.empty());
}

TEST_F(Keyboard, AHeldCapStaysLitAfterAFlash) {
  keyboard.show(a, target, 1);
  keyboard.mouseDown(inside(2, 0, 0.75));
  keyboard.flash(2, 0, a);
  // The flash has run out by now, but the press is a separate reason to be lit and still holds.
  loop.advance(200ms);
  EXPECT_TRUE(lit(2, 0));
  keyboard.putOutLights();
  EXPECT_FALSE(lit(2, 0));
}

TEST_F(Keyboard, ClicksGoToTheLatestShowAndNowhereOnceHidden) {
  auto later = std::make_shared<Typed>();
  keyboard.show(a, target, 1);
  keyboard.show(b, later, 2);
  const auto click = [&] {
    keyboard.mouseDown(inside(0, 0, 0.75));
    keyboard.mouseUp(inside(0, 0, 0.75), false);
  };
  click();
  EXPECT_TRUE(target->glyphs.empty());
  ASSERT_EQ(later->glyphs.size(), 1u);
  EXPECT_EQ(later->glyphs[0].second, 2);
  keyboard.hide();
  // The caps still answer to the pointer after hide(), but the target has been dropped, so no
  // glyph is delivered.
  click();
  EXPECT_EQ(later->glyphs.size(), 1u);
  // A target that went away while shown takes nothing and breaks nothing.
  keyboard.show(b, later, 3);
  // This was the only owner, so the keyboard's weak pointer can no longer be locked.
  later.reset();
  click();
  EXPECT_TRUE(target->glyphs.empty());
}

}  // namespace
}  // namespace palvo::shell::typing_aids
