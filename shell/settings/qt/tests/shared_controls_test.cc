// The controls the settings panes and the user-data pages share, driven with QTest on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTest>

#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/settings/qt/external_link_button.h"
#include "shell/settings/qt/search_field.h"
#include "shell/settings/qt/tests/settings_fixture.h"
#include "shell/settings/qt/wide_action_row.h"
#include "shell/settings/window/external_link.h"

namespace palvo::shell::settings::qt {
namespace {

using strings::DisplayLanguage;
using strings::DisplayLanguageStore;
using strings::StringKey;

// Exercises the link buttons, glyph images, action rows and search field one at a time, outside
// any settings window. Each test that needs widgets builds a Fixture first, which starts the
// application and fixes the language, and then creates the widgets with callbacks that record what
// they send out. Real input or click() goes in, and the recorded calls, the alert state and the
// shown text are compared. The Fixture is declared first so that the language store outlives the
// widgets that refer to it.
QApplication& app() { return testing::application(); }

// The order of the members matters: the loop needs the clock, the store needs the loop, and the
// language store needs the preference store. The application is started in the constructor, before
// a test can create a widget.
struct Fixture {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore store{loop};
  DisplayLanguageStore language{SettingsStore(store), [] { return std::string("en"); }};
  Fixture() {
    app();
    language.setLanguage(DisplayLanguage::english);
  }
  // Stores the language and then sends the change event by hand. A widget passes this event on to
  // its children, so giving the page is enough to reach the controls inside it.
  void switchTo(DisplayLanguage shown, QWidget& widget) {
    language.setLanguage(shown);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&widget, &change);
  }
};

TEST(ExternalLink, OnlySecureWebLinksAndWhereAllowedMailOpen) {
  // One address with two expected answers. Allowing mail adds to the secure web links and takes
  // none away.
  struct Case {
    std::string_view url;
    bool https_only, with_mailto;
  };
  constexpr Case kCases[] = {
      {"https://palvokeyboard.tw/", true, true},
      {"HTTPS://example.org/a?b#c", true, true},
      {"https://example.org:8443", true, true},
      {"http://example.org/", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"mailto:contact@palvokeyboard.tw", false, true},
      {"mailto:nobody", false, false},
      {"https://", false, false},
      {"https://exa mple.org/", false, false},
      {"https://example.org/\n", false, false},
      {"", false, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(isOpenableLink(c.url, LinkSchemes::httpsOnly), c.https_only) << c.url;
    EXPECT_EQ(isOpenableLink(c.url, LinkSchemes::httpsOrMailto), c.with_mailto) << c.url;
  }
}

TEST(ExternalLinkButton, OpensOrShowsTheFailureAlertWithTheLink) {
  Fixture f;
  std::vector<std::string> opened;
  bool desktop_answer = true;
  // Records the link before answering, so refused attempts are counted too. Both locals are
  // captured by reference, which lets the test change the answer halfway.
  auto opener = [&](const std::string& url) {
    opened.push_back(url);
    return desktop_answer;
  };
  QWidget page;
  // The button is a child of the page although both are locals. It is declared second and so
  // destroyed first, which detaches it; in the other order the page would try to delete it.
  ExternalLinkButton button(f.language, StringKey::homeGithubLink, "https://example.org/palvo",
                            ExternalLinkButton::Style::row(FontAwesomeGlyph::github), opener,
                            LinkSchemes::httpsOnly, &page);
  page.resize(400, 40);
  button.resize(400, 30);
  page.show();

  // A click in the empty middle of the row opens the link; no alert.
  QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(250, 15));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/palvo"});
  EXPECT_FALSE(button.failureAlert().failedLink());

  // The desktop refuses: the alert names the link; OK dismisses it and a second click shows it again.
  desktop_answer = false;
  button.click();
  ASSERT_TRUE(button.failureAlert().failedLink());
  EXPECT_EQ(*button.failureAlert().failedLink(), "https://example.org/palvo");
  // The pointer is kept because later showings reuse the same box; the checks further down read it
  // again.
  QMessageBox* box = button.failureAlert().box();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->text(), "Could Not Open the Page");
  EXPECT_EQ(box->informativeText(), "https://example.org/palvo");
  // Pressing OK has to clear the failed link just as dismiss() does, so that a later failure
  // counts as a new one.
  box->button(QMessageBox::Ok)->click();
  EXPECT_FALSE(button.failureAlert().failedLink());
  button.click();
  EXPECT_TRUE(button.failureAlert().failedLink());
  button.failureAlert().dismiss();

  // A link of another scheme never reaches the desktop.
  opened.clear();
  button.setUrl("file:///home/user/.bashrc");
  button.click();
  EXPECT_TRUE(opened.empty());
  // The refused link is still reported to the user, even though the opener was not called.
  EXPECT_EQ(button.failureAlert().failedLink(), "file:///home/user/.bashrc");
  button.failureAlert().dismiss();

  // A link that did not parse shows the alert with an empty message.
  button.setUrl(std::nullopt);
  button.click();
  EXPECT_TRUE(opened.empty());
  // The value is present but empty. That differs from having no failed link at all, which would
  // mean no alert is showing.
  EXPECT_EQ(button.failureAlert().failedLink(), "");
  EXPECT_EQ(box->informativeText(), "");

  // The open alert and the title follow the display language.
  f.switchTo(DisplayLanguage::japanese, page);
  // The alert is still open here, so its text must change in place. The second comparison shows
  // that it changed to the right string.
  EXPECT_NE(box->text(), "Could Not Open the Page");
  EXPECT_EQ(box->text().toStdString(), f.language.resolver().text(StringKey::desktopOpenURLFailed));
  EXPECT_EQ(button.text(), "GitHub");
  button.failureAlert().dismiss();
}

TEST(ExternalLinkButton, MailOpensOnlyWhereTheButtonAllowsIt) {
  Fixture f;
  std::vector<std::string> opened;
  auto opener = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  // No schemes are passed, and the default refuses mail. A button has to ask for it, as the second
  // one below does with the same address.
  ExternalLinkButton web_only(f.language, StringKey::homeEmailLink, "mailto:contact@palvokeyboard.tw",
                              ExternalLinkButton::Style::standard(), opener);
  web_only.click();
  EXPECT_TRUE(opened.empty());
  // The opener would have answered true, so this alert comes from the button's own check of the
  // link.
  EXPECT_TRUE(web_only.failureAlert().failedLink());
  web_only.failureAlert().dismiss();

  ExternalLinkButton about(f.language, StringKey::homeEmailLink, "mailto:contact@palvokeyboard.tw",
                           ExternalLinkButton::Style::row(FontAwesomeGlyph::envelope), opener,
                           LinkSchemes::httpsOrMailto);
  about.click();
  EXPECT_EQ(opened, std::vector<std::string>{"mailto:contact@palvokeyboard.tw"});
  EXPECT_FALSE(about.failureAlert().failedLink());
}

TEST(FontAwesomeGlyphs, EachOutlineIsValidSvgAndMadeOnce) {
  Fixture f;
  // The width goes into the view box with one decimal, 16 becoming "16.0", while the height stands
  // there as a plain 16. The text is compared in full, so a change of format shows up here.
  EXPECT_EQ(FontAwesomeGlyphs::svgDocument(16, "M0 0 Z"),
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16.0 16"><path fill-rule="evenodd" d="M0 0 Z"/></svg>)");
  // Covers the values 0 to 7. Raise the bound when a glyph is added, or the new outline goes
  // untested.
  for (int i = 0; i < 8; ++i) {
    const auto glyph = static_cast<FontAwesomeGlyph>(i);
    const QIcon& first = FontAwesomeGlyphs::image(glyph);
    // Read after the first request, so images made earlier do not matter. The second request must
    // return the same object and leave the count alone.
    const int made = FontAwesomeGlyphs::madeCount();
    EXPECT_EQ(&FontAwesomeGlyphs::image(glyph), &first);
    EXPECT_EQ(FontAwesomeGlyphs::madeCount(), made) << i;
    // Something is drawn: the outline has covered pixels.
    const QImage drawn = first.pixmap(QSize(64, 64)).toImage();
    // Counts pixels that are more than about half opaque. An outline that parses but draws nothing
    // would stay at 0 and fail.
    int covered = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) covered += qAlpha(drawn.pixel(x, y)) > 128;
    EXPECT_GT(covered, 200) << i;
  }
}

TEST(WideActionRow, WholeRowClicksAndTitleColourFollowsTheRole) {
  Fixture f;
  int runs = 0;
  QWidget page;
  WideActionRow row(f.language, StringKey::themeEditorResetAll, [&] { ++runs; }, WideActionRow::Role::none, &page);
  row.resize(500, 30);
  page.show();
  EXPECT_EQ(row.text(), "Reset to Defaults");
  // The clicks land 5 pixels from each end of a 500 pixel row, well away from a short title; two
  // runs show that both ends respond, once per click.
  QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(5, 15));
  QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(495, 15));
  EXPECT_EQ(runs, 2);

  // The accent is taken from the row's own palette, so the test holds for any theme. Plain and
  // cancel rows share it.
  const QColor accent = row.palette().color(QPalette::Highlight);
  EXPECT_EQ(row.titleColour(), accent);
  // This row and the next are made without an action because only their colour is read; they are
  // not clicked.
  WideActionRow cancel(f.language, StringKey::commonCancel, {}, WideActionRow::Role::cancel);
  EXPECT_EQ(cancel.titleColour(), accent);
  WideActionRow destructive(f.language, StringKey::commonDelete, {}, WideActionRow::Role::destructive);
  // Bounds on red and green are enough to show a red title without tying the test to one shade.
  EXPECT_GT(destructive.titleColour().red(), 180);
  EXPECT_LT(destructive.titleColour().green(), 90);

  f.switchTo(DisplayLanguage::hanji, page);
  EXPECT_EQ(row.text().toStdString(), f.language.resolver().text(StringKey::themeEditorResetAll));
  EXPECT_NE(row.text(), "Reset to Defaults");
}

TEST(SearchField, EditsReachTheBindingAtOnceAndOutsideChangesDoNotEcho) {
  Fixture f;
  std::vector<std::string> edits;
  QWidget page;
  SearchField field(f.language, StringKey::dictionarySearchPlaceholder,
                    [&](const std::string& text) { edits.push_back(text); }, &page);
  page.show();
  EXPECT_EQ(field.placeholderText(), "Type to search");
  QTest::keyClicks(&field, "ab");
  // Each key press reports the whole text so far, with no wait for a pause in typing.
  EXPECT_EQ(edits, (std::vector<std::string>{"a", "ab"}));

  edits.clear();
  // Placed between the two letters on purpose: setting the text again would move the insertion
  // point to the end, at 2.
  field.setCursorPosition(1);
  field.setBoundText("ab");  // equal: the insertion point stays
  EXPECT_EQ(field.cursorPosition(), 1);
  field.setBoundText("");
  EXPECT_EQ(field.text(), "");
  // A change from outside must not be reported as an edit, otherwise the owner of the text would
  // receive its own value back.
  EXPECT_TRUE(edits.empty());

  f.switchTo(DisplayLanguage::japanese, page);
  EXPECT_EQ(field.placeholderText().toStdString(), f.language.resolver().text(StringKey::dictionarySearchPlaceholder));

  // Font sizes depend on the platform, so the other sizes are compared with this one and not with
  // fixed numbers.
  const double regular = field.font().pointSizeF();
  field.setControlSize(ControlSize::extraLarge);
  // The largest size is not kept as given: asking for extraLarge gives large.
  EXPECT_EQ(field.controlSize(), ControlSize::large);
  EXPECT_GT(field.font().pointSizeF(), regular);
  field.setControlSize(ControlSize::small);
  EXPECT_LT(field.font().pointSizeF(), regular);
}

}  // namespace
}  // namespace palvo::shell::settings::qt
