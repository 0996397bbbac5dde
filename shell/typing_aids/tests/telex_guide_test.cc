/*
 * Checks the guide's layout and its show and hide rules without a window system. Text widths come
 * from a fixed measure, the window is a recording panel, and the screens are a list the tests
 * edit, so positions can be stated exactly. The count of builds tells whether a call to show()
 * laid the card out again.
 */
#include "shell/typing_aids/telex_guide.h"

#include <gtest/gtest.h>

#include "shell/platform/testing/recording_platform.h"
#include "shell/typing_aids/tests/aids_fixture.h"

namespace palvo::shell::typing_aids {
namespace {

using platform::testing::RecordingPanel;
using strings::DisplayLanguage;

// The guide's language source reads the language member at each call, so a test can switch
// language between two shows. The screens and the measure are declared before the guide because it
// keeps references to them.
struct Guide : ::testing::Test {
  platform::testing::FixedScreens screens;
  testing::FixedAidMeasure measure;
  DisplayLanguage language = DisplayLanguage::english;
  TelexGuide guide{[this] { return strings::StringResolver{language}; }, screens, measure,
                   [](const TelexGuide&) { return std::make_unique<RecordingPanel>(); }};
  const ComposingSessionToken a{1}, b{2};

  // The cast holds because the maker above returns nothing but a RecordingPanel.
  RecordingPanel& window() { return static_cast<RecordingPanel&>(guide.window()); }
};

TEST_F(Guide, RowsInEveryDisplayLanguage) {
  struct Case {
    DisplayLanguage language;
    const char* first;
    const char* last;
  };
  const std::vector<Case> cases = {
      {DisplayLanguage::english, "Tone 1 / 4", "Tone 9"},
      {DisplayLanguage::hanji, "第 1 / 4 調", "第 9 調"},
      {DisplayLanguage::tailo, "Tē 1 / 4 tiāu", "Tē 9 tiāu"},
      {DisplayLanguage::poj, "Tē 1 / 4 tiāu", "Tē 9 tiāu"},
      {DisplayLanguage::japanese, "第1 / 4声", "第9声"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strings::rawValue(c.language)));
    const auto layout = TelexGuide::makeLayout(strings::StringResolver{c.language}, measure);
    // One title, then a key and a tone for each of seven rows: 1 + 7 * 2 = 15. Row i has its key
    // at 1 + 2i and its tone at 2 + 2i, so the last row is at 13 and 14.
    ASSERT_EQ(layout.texts.size(), 15u);
    EXPECT_EQ(layout.texts[0].text, "Telex");
    EXPECT_EQ(layout.texts[0].font, AidFont::guideTitle);
    EXPECT_EQ(layout.texts[1].text, "x");
    EXPECT_EQ(layout.texts[2].text, c.first);
    EXPECT_EQ(layout.texts[13].text, "q");
    EXPECT_EQ(layout.texts[14].text, c.last);
    // Key and tone share a row; rows keep their order down the card.
    EXPECT_EQ(layout.texts[1].frame.y, layout.texts[2].frame.y);
    // Texts 2 and 4 are the tones of the first and second rows.
    EXPECT_LT(layout.texts[2].frame.y, layout.texts[4].frame.y);
    EXPECT_GT(layout.texts[2].frame.x, layout.texts[1].frame.x + layout.texts[1].frame.width);
  }
}

TEST_F(Guide, ContentNeverWiderThanTheCard) {
  // The ten characters of "Tone 1 / 4" now measure 10 * 0.6 * 8 = 48 times the font size.
  measure.scale = 8;  // a translation that runs very long
  const auto layout = TelexGuide::makeLayout(strings::StringResolver{DisplayLanguage::english}, measure);
  // Equality, not a bound: content this long must fill the permitted width exactly.
  EXPECT_EQ(layout.size.width, TelexGuide::kMaximumContentWidth + 32);
  for (const auto& text : layout.texts) {
    SCOPED_TRACE(text.text);
    EXPECT_GE(text.frame.x, 16);
    EXPECT_LE(text.frame.x + text.frame.width, 16 + TelexGuide::kMaximumContentWidth);
  }
  // Title and table stacked with their insets: 12 above and below.
  const auto& last = layout.texts.back();
  // The last row's bottom less the top inset is the content height before rounding; the layout
  // rounds that up and then adds both insets.
  EXPECT_EQ(layout.size.height, std::ceil(last.frame.y + last.frame.height - 12) + 24);
}

TEST_F(Guide, ShowsAtTheBottomOfTheTypingScreenAndRebuildsOnlyWhenNeeded) {
  // The second rectangle is 24 points shorter than the first, and the expected place below is
  // reckoned from its bottom at 1000.
  screens.list.push_back(platform::Screen{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1000}, 1});
  // An x of 2000 falls between 1920 and 3200, so the pointer picks the second screen.
  screens.pointerAt = {2000, 500};  // typing on the second screen
  guide.show(InputMode::tl, a);
  EXPECT_EQ(guide.owner(), a);
  EXPECT_TRUE(window().visible);
  const auto size = guide.layout()->size;
  EXPECT_EQ(window().placed, (Rect{1920 + 640 - size.width / 2, 1000 - 24 - size.height, size.width, size.height}));
  EXPECT_EQ(guide.builds(), 1);

  // A new owner alone changes no text, so the layout is kept and only the session is replaced.
  guide.show(InputMode::tl, b);
  EXPECT_EQ(guide.builds(), 1);
  EXPECT_EQ(guide.owner(), b);
  guide.show(InputMode::poj, b);  // another romanisation: built anew
  EXPECT_EQ(guide.builds(), 2);
  language = DisplayLanguage::hanji;  // the display language changed meanwhile
  guide.show(InputMode::poj, b);
  EXPECT_EQ(guide.builds(), 3);
  EXPECT_EQ(guide.layout()->texts[2].text, "第 1 / 4 調");
  // The guide still holds its layout here; only the window's visibility tells it to build again.
  window().hide();  // ordered out behind our back
  guide.show(InputMode::poj, b);
  EXPECT_EQ(guide.builds(), 4);
  EXPECT_TRUE(window().visible);

  guide.show(InputMode::tps, b);  // the phonetic-symbol mode has no tone keys
  EXPECT_FALSE(window().visible);
  EXPECT_EQ(guide.owner(), std::nullopt);
  EXPECT_FALSE(guide.layout());
  EXPECT_EQ(guide.shownInputMode(), std::nullopt);
}

TEST_F(Guide, WithoutAScreenItKeepsItsPlace) {
  guide.show(InputMode::tl, a);
  const Rect placed = window().placed;
  // With no screen to place it on, the guide has only the window's old frame to go by, which
  // hideNow() leaves alone.
  screens.list.clear();
  guide.hideNow();
  EXPECT_FALSE(window().visible);
  EXPECT_EQ(guide.owner(), std::nullopt);
  guide.show(InputMode::tl, a);
  EXPECT_TRUE(window().visible);
  EXPECT_EQ(window().placed, placed);
}

}  // namespace
}  // namespace palvo::shell::typing_aids
