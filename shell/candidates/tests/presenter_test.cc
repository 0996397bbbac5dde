/*
 * Drives the candidate window facade through recording windows, a manual clock and in-memory
 * preferences, then checks which panel is current, who owns it and where it was placed. A
 * presentation names an owner, and later calls such as navigate, followCaret and dismiss take
 * effect only for that owner, except that dismiss without an owner takes the window down for
 * whoever holds it. Other tests change a preference or release a font between presentations to see
 * when a panel is reused, replaced or removed. The closing tests cover the placement of typing
 * aids and the timing of the mode notice.
 */
#include <gtest/gtest.h>

#include "shell/candidates/mode_notice.h"
#include "shell/candidates/tests/candidate_fixture.h"

namespace palvo::shell::candidates {
namespace {

using platform::testing::FixedScreens;
using platform::testing::ManualClock;
using platform::testing::ManualLoop;
using platform::testing::MemoryPreferenceStore;
using platform::testing::RecordingPanel;

// The members depend on their order: the loop takes the clock, the preferences take the loop, and
// the facade takes the preferences, screens and cache. Members are constructed in declaration
// order and destroyed in reverse, so the facade has to stay below what it is given.
struct Presenter : ::testing::Test {
  ManualClock clock;
  ManualLoop loop{clock};
  MemoryPreferenceStore preferences{loop};
  FixedScreens screens;
  testing::FixedMeasure measure;
  CandidateMeasureCache cache{measure};
  CandidatePanel facade{preferences, screens, cache, testing::recordingWindows()};
  const CandidateOwner a{1}, b{2};
  const Rect caret{300, 300, 2, 20};

  // Presents at host level 3 with the fixture's caret, whose bottom is at 320; the tests below
  // rely on both numbers.
  void present(std::size_t count, CandidateOwner owner, bool leadUnkeyed = false) {
    facade.present({testing::hanCells(count), CandidateSlotKeySet::bareKeys, leadUnkeyed}, caret, 3, std::nullopt, owner);
  }
  // Needs a current panel, since it dereferences current(). The unchecked cast holds only while
  // the window factory makes RecordingPanel objects; after a font release, test current() for null
  // instead.
  const RecordingPanel& window() { return static_cast<const RecordingPanel&>(facade.current()->window()); }
};

TEST_F(Presenter, FirstPresentationIsAVerticalStandardWindowOwnedByTheCaller) {
  present(5, a);
  auto* panel = facade.current();
  ASSERT_NE(dynamic_cast<VerticalCandidatePanel*>(panel), nullptr);
  EXPECT_EQ(panel->metrics.candidateFontSize, 17);
  EXPECT_EQ(panel->metrics.cellArrangement, CandidateCellArrangement::inlined);
  EXPECT_EQ(facade.owner(), a);
  EXPECT_TRUE(facade.isShowing(a));
  // One above the host level of 3 that present() passes.
  EXPECT_EQ(panel->windowLevel, 4);
  EXPECT_EQ(facade.style(), CandidateWindowStyle::sequoia);
  // Placed under the caret.
  EXPECT_EQ(window().placed.y, 324);
  EXPECT_EQ(window().placed.x, 300);
}

TEST_F(Presenter, WindowsAreReusedUntilTheirMetricsChange) {
  present(5, a);
  auto* first = facade.current();
  present(6, a);
  EXPECT_EQ(facade.current(), first);
  // "medium" stands for the large choice, so the font goes from 17 to 20 points. The metrics then
  // no longer match and a new panel is needed.
  preferences.set("candidateTextSize", "medium");
  present(6, a);
  EXPECT_NE(facade.current(), first);
  EXPECT_EQ(facade.current()->metrics.candidateFontSize, 20);
  EXPECT_TRUE(window().visible);
}

TEST_F(Presenter, SwitchingTheLayoutHidesTheOldWindow) {
  present(5, a);
  auto* vertical = facade.current();
  preferences.set("candidateLayout", "horizontal");
  // One annotation among the cells is enough to make them stacked, although the second cell has
  // none.
  facade.present({{{"臺灣", std::string("Tâi-uân")}, {"台灣", std::nullopt}}, CandidateSlotKeySet::bareKeys, false}, caret, 0,
                 std::nullopt, a);
  auto* horizontal = dynamic_cast<HorizontalCandidatePanel*>(facade.current());
  ASSERT_NE(horizontal, nullptr);
  // The old panel is read after the switch, so changing the layout must hide it and keep it alive,
  // not destroy it.
  EXPECT_FALSE(vertical->window().isVisible());
  EXPECT_EQ(horizontal->metrics.cellArrangement, CandidateCellArrangement::stacked);
  present(3, a);  // no annotations: single-line cells
  EXPECT_EQ(facade.current()->metrics.cellArrangement, CandidateCellArrangement::inlined);
}

TEST_F(Presenter, AppearanceAndStylePreferences) {
  // The last entry differs from the first only in its capital letter and falls back to automatic,
  // as unknown text does.
  const std::vector<std::pair<const char*, CandidateAppearance>> cases = {
      {"dark", CandidateAppearance::dark}, {"light", CandidateAppearance::light},
      {"auto", CandidateAppearance::automatic}, {"Dark", CandidateAppearance::automatic}};
  for (const auto& [text, expected] : cases) {
    preferences.set("candidateAppearanceMode", text);
    present(2, a);
    EXPECT_EQ(facade.current()->appearance, expected) << text;
  }
  preferences.set("candidateWindowStyle", "tahoe");
  CandidatePanel tahoe(preferences, screens, cache, testing::recordingWindows());
  EXPECT_EQ(tahoe.style(), CandidateWindowStyle::tahoe);
}

// The lead cell takes up a row but no key, so slot 0 names cell 1 and only eight of the nine keys
// still reach a cell.
TEST_F(Presenter, SlotsShiftPastTheUnkeyedLeadCell) {
  present(12, a, true);
  EXPECT_EQ(facade.candidateIndex(0, a), 1u);
  EXPECT_EQ(facade.candidateIndex(7, a), 8u);
  EXPECT_EQ(facade.candidateIndex(8, a), std::nullopt);  // the ninth slot would be row 9, past the keyed rows
  EXPECT_EQ(facade.candidateIndex(9, a), std::nullopt);
  // With the shift of one, slot -1 would name the lead cell 0, so a negative slot has to be
  // refused before the shift is added.
  EXPECT_EQ(facade.candidateIndex(-1, a), std::nullopt);
  present(12, a);
  EXPECT_EQ(facade.candidateIndex(0, a), 0u);
  EXPECT_EQ(facade.candidateIndex(8, a), 8u);
}

TEST_F(Presenter, OnlyTheOwnerReachesTheWindow) {
  present(12, a);
  facade.navigate(CandidateNavigation::down, b);
  EXPECT_EQ(facade.selectedIndex(a), 0u);
  EXPECT_EQ(facade.selectedIndex(b), std::nullopt);
  EXPECT_FALSE(facade.isShowing(b));
  EXPECT_EQ(facade.candidateIndex(0, b), std::nullopt);
  // This update comes from the wrong owner. Had it been accepted, the list would shrink to two
  // cells.
  facade.updateCells({testing::hanCells(2), CandidateSlotKeySet::bareKeys, false}, b);
  facade.dismiss(b);
  EXPECT_TRUE(window().visible);
  facade.navigate(CandidateNavigation::down, a);
  EXPECT_EQ(facade.selectedIndex(a), 1u);
  // An update by the owner replaces the cells but keeps the highlight, whereas a new presentation
  // starts again at the first cell.
  facade.updateCells({testing::hanCells(20), CandidateSlotKeySet::bareKeys, false}, a);
  EXPECT_EQ(facade.selectedIndex(a), 1u);
  // Without an owner the dismissal applies whoever holds the window, and it clears the ownership
  // as well.
  facade.dismiss(std::nullopt);
  EXPECT_FALSE(window().visible);
  EXPECT_EQ(facade.owner(), std::nullopt);
  EXPECT_FALSE(facade.isShowing(a));
}

TEST_F(Presenter, MaximumWidthFollowsTheCaretsScreen) {
  // The first limit is 1440 - 24 = 1416. The second screen is only 40 wide, and 40 - 24 = 16 could
  // not hold a cell.
  screens.list = {{{0, 0, 1440, 900}, {0, 25, 1440, 875}, 1}, {{1440, 0, 300, 600}, {1440, 0, 40, 600}, 1}};
  present(3, a);
  EXPECT_EQ(facade.current()->maximumWindowWidth, 1416);
  // A screen narrower than one cell keeps the minimum cell width.
  facade.present({testing::hanCells(3), CandidateSlotKeySet::bareKeys, false}, {1450, 100, 2, 20}, 0, std::nullopt, a);
  EXPECT_EQ(facade.current()->maximumWindowWidth, facade.current()->metrics.minimumCellWidth());
}

// A caret that moves while the list shows takes the window along at its size, placed as a presentation places
// it; only for the owner, and never for a window that is gone.
TEST_F(Presenter, TheShownWindowFollowsItsOwnersCaret) {
  present(5, a);
  const Size size{window().placed.width, window().placed.height};
  // The caret's bottom is 420, and the gap of 4 gives 424; the size saved above must not change.
  facade.followCaret({500, 400, 2, 20}, a);
  EXPECT_EQ(window().placed, (Rect{500, 424, size.width, size.height}));
  EXPECT_TRUE(window().visible);

  facade.followCaret({700, 100, 2, 20}, b);
  EXPECT_EQ(window().placed.x, 500) << "another session's caret";
  facade.followCaret({5000, 5000, 2, 20}, a);
  EXPECT_EQ(window().placed.x + size.width, 1920) << "a caret off every screen: kept on the main screen, as placed";

  facade.navigate(CandidateNavigation::down, a);
  facade.followCaret({600, 400, 2, 20}, a);
  EXPECT_EQ(facade.selectedIndex(a), 1u) << "the highlight stays";
  EXPECT_EQ(window().placed.x, 600);

  facade.dismiss(a);
  // Dismissing cleared the ownership, so the former owner's caret must not bring the window back.
  facade.followCaret({300, 300, 2, 20}, a);
  EXPECT_FALSE(window().visible);
}

// The failed presentation by b must also end a's ownership. Otherwise a would still count as the
// owner of a window that is no longer on screen.
TEST_F(Presenter, NoScreenLeavesNoOwner) {
  present(3, a);
  screens.list.clear();
  present(3, b);
  EXPECT_EQ(facade.owner(), std::nullopt);
  EXPECT_FALSE(facade.isShowing(b));
  EXPECT_FALSE(window().visible);
}

TEST_F(Presenter, ReleasingAFontDropsOnlyItsWindows) {
  present(3, a);
  CandidateFontSelection imported;
  imported.kind = CandidateFontSelection::Kind::customFile;
  imported.file_name = "x.ttf";
  // The shown window uses the system font, so releasing an imported file must leave it and its
  // owner alone.
  facade.releaseCachedPanels(imported);
  EXPECT_EQ(facade.owner(), a);
  EXPECT_TRUE(window().visible);
  // A default selection is the system font that the shown window uses, so this release destroys
  // the panel and current() becomes null.
  facade.releaseCachedPanels({});
  EXPECT_EQ(facade.owner(), std::nullopt);
  EXPECT_EQ(facade.current(), nullptr);
  present(3, a);  // a new window is built
  EXPECT_TRUE(facade.isShowing(a));
}

// The fonts changed (another import, say) while a window drawn with an imported font was on screen: that window
// left the cache but is still shown, and removing its font must still take it down.
TEST_F(Presenter, ReleasingAFontTakesDownTheShownWindowEvenAfterTheCachesWereDropped) {
  // Both preferences are needed: together they give the same kind and file name as the selection
  // released below, which is how the window is matched.
  preferences.set("fontType", "custom");
  preferences.set("customFontFile", "x.ttf");
  present(3, a);
  ASSERT_TRUE(window().visible);
  facade.dropCachedPanels();
  CandidateFontSelection imported;
  imported.kind = CandidateFontSelection::Kind::customFile;
  imported.file_name = "x.ttf";
  facade.releaseCachedPanels(imported);  // the window is gone with its font
  EXPECT_EQ(facade.owner(), std::nullopt);
  EXPECT_EQ(facade.current(), nullptr);
  EXPECT_FALSE(facade.isShowing(a));
}

// Dropping the caches must not pull the list away while someone is choosing from it: the panel
// stays current and still takes navigation.
TEST_F(Presenter, DroppedCachesKeepTheShownWindowUntilTheNextPresentation) {
  present(3, a);
  facade.dropCachedPanels();
  EXPECT_TRUE(facade.isShowing(a));
  facade.navigate(CandidateNavigation::down, a);
  EXPECT_EQ(facade.selectedIndex(a), 1u);
  present(3, a);
  EXPECT_TRUE(facade.isShowing(a));
}

// Typing aids and the mode notice.

TEST(TypingAids, PlacementOnTheTypingAndTheMainScreen) {
  FixedScreens screens;
  screens.list = {{{0, 0, 1440, 900}, {0, 25, 1440, 875}, 1}, {{1440, 0, 1000, 800}, {1440, 0, 1000, 760}, 1}};
  screens.pointerAt = {1600, 300};
  EXPECT_EQ(hud::typingScreenFrame(screens), (Rect{1440, 0, 1000, 760}));
  EXPECT_EQ(hud::noticeFrame(screens), (Rect{0, 25, 1440, 875}));
  EXPECT_EQ(hud::typingAidOrigin({1440, 0, 1000, 760}, {200, 100}), (Point{1840, 636}));
  screens.pointerAt = {-5, -5};
  EXPECT_EQ(hud::typingScreenFrame(screens), (Rect{0, 25, 1440, 875}));
  screens.list.clear();
  EXPECT_EQ(hud::typingScreenFrame(screens), std::nullopt);
}

TEST(ModeFlash, StaysThenFadesAndANewNoticeStartsOver) {
  ManualClock clock;
  ManualLoop loop{clock};
  FixedScreens screens;
  screens.list = {{{0, 0, 1440, 900}, {0, 0, 1440, 900}, 1}};
  testing::FixedMeasure measure;
  // The factory below writes to this variable by reference, so it is declared before the notice.
  // It only observes: the notice owns the panel, and the pointer is good only as long as the
  // notice keeps it.
  RecordingPanel* window = nullptr;
  ModeFlashPanel notice(loop, screens, measure, [&](const ModeFlashPanel&) {
    auto made = std::make_unique<RecordingPanel>();
    window = made.get();
    return made;
  });
  notice.flash("ab");
  // The label is 24 wide (two characters at 12) and 30 high; the notice 56 wider and 28 higher, centred,
  // a third of the way up.
  EXPECT_EQ(window->placed, (Rect{720 - 40, 900 - 300 - 58, 80, 58}));
  loop.advance(std::chrono::milliseconds(500));
  // The first wait would have ended 800 ms after the first flash, which is 300 ms from here. If it
  // were still armed, the notice would already be fading at the next check.
  notice.flash("Hanji");
  loop.advance(std::chrono::milliseconds(500));
  EXPECT_TRUE(notice.isShowing());
  EXPECT_EQ(notice.opacity(), 1);  // the first wait was cancelled
  loop.advance(std::chrono::milliseconds(400));  // 0.1 s into the fade
  EXPECT_TRUE(notice.isShowing());
  EXPECT_NEAR(notice.opacity(), 0.6, 1e-9);
  // This makes 0.25 s of fade. Losing 0.4 of the opacity in 0.1 s puts the end exactly here.
  loop.advance(std::chrono::milliseconds(150));
  EXPECT_FALSE(notice.isShowing());
  EXPECT_EQ(notice.opacity(), 0);
  // A timer left armed would keep the loop waking for a notice that is gone.
  EXPECT_TRUE(loop.armed_timers().empty());
}

}  // namespace
}  // namespace palvo::shell::candidates
