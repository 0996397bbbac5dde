// The input controller over the real candidate window, drawn offscreen: what the core lists is what the window
// shows, and the core hears the list is on screen only when the window really shows it.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop_shell.pb.h"
#include "shell/candidates/expandable_panel.h"
#include "shell/controller/testing/framework_harness.h"
#include "shell/platform/testing/recording_platform.h"
#include "shell/presentation/qt/qt_candidate_windows.h"
#include "shell/presentation/qt/tests/application_fixture.h"

namespace palvo::shell::presentation::qt {
namespace {

namespace ds = desktop_shell;
namespace keys = shell::testing::keys;
using shell::testing::FrameworkHarness;
using shell::testing::ScriptedCore;

struct Shown {
  std::vector<std::string> texts;
  std::optional<std::size_t> highlighted;
  std::vector<std::string> labels;
};

struct DrivenWindow : ::testing::Test {

  void SetUp() override {
    h.addClient("A");
    h.activate("A");
  }

  candidates::CandidateBasePanel* window() { return windows.candidates().panel().current(); }
  bool windowVisible() { return window() && window()->window().isVisible(); }
  // The cells as the window lays them out for drawing.
  Shown shown() {
    Shown out;
    if (!window()) return out;
    for (const auto& cell : window()->visibleCells()) {
      out.texts.push_back(cell.content ? cell.content->text : "");
      out.labels.emplace_back(cell.label);
      if (cell.highlighted) out.highlighted = cell.index;
    }
    return out;
  }
  // The panel state the controller sent with its latest key.
  ds::PanelState lastKeyPanel() const {
    for (auto it = h.core.requests.rbegin(); it != h.core.requests.rend(); ++it)
      if (it->has_key()) return it->key().panel();
    ADD_FAILURE() << "no key was sent";
    return {};
  }
  PalvoInputController& controller() { return h.controller("A"); }

  QApplication& app = application();  // before any window is made
  platform::testing::FixedScreens screens;
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore windowPreferences{loop};
  QtCandidateWindows windows{windowPreferences, screens, loop, &clock};
  FrameworkHarness h{windows.candidates()};
};

// A list of Taiwanese words with their romanisation, answered to every letter.
void answerWithWords(ScriptedCore& core, std::optional<ds::CandidateNavigation> downBecomes = std::nullopt) {
  core.override_answer = [downBecomes](const ds::DesktopRequest& request) -> std::optional<ds::DesktopResponse> {
    if (!request.has_key()) return std::nullopt;
    const auto& event = request.key().event();
    if (downBecomes && event.has_special_key() && event.special_key() == 0xF701) {
      ds::Effect navigate;
      navigate.mutable_navigate()->set_direction(*downBecomes);
      return ScriptedCore::session(true, true, {navigate});
    }
    if (event.characters().size() != 1 || !std::isalpha(static_cast<unsigned char>(event.characters()[0])))
      return std::nullopt;
    static const std::vector<std::pair<const char*, const char*>> kWords = {
        {"臺灣", "Tâi-uân"}, {"台灣", "Tâi-uân"}, {"臺語", "Tâi-gí"},  {"代誌", "tāi-tsì"},
        {"大人", "tuā-lâng"}, {"歹勢", "pháinn-sè"}, {"多謝", "to-siā"}, {"朋友", "pîng-iú"},
        {"學校", "ha̍k-hāu"},  {"厝邊", "tshù-pinn"}, {"囡仔", "gín-á"}, {"頭家", "thâu-ke"}};
    ds::Effect list;
    auto& changed = *list.mutable_candidates_changed();
    for (const auto& [han, roman] : kWords) {
      auto& cell = *changed.add_cells();
      cell.set_text(han);
      cell.set_annotation(roman);
    }
    changed.set_anchor_end_utf16(3);
    return ScriptedCore::session(true, true, {ScriptedCore::marked("tai", 3), list});
  };
}

TEST_F(DrivenWindow, TypingShowsTheCoresCellsUnderTheCaretWithTheFirstHighlighted) {
  h.type("A", "ta");
  ASSERT_TRUE(windowVisible());
  const auto cells = shown();
  EXPECT_EQ(cells.texts, (std::vector<std::string>{"TA", "ta!"}));
  EXPECT_EQ(cells.labels, (std::vector<std::string>{"q", "w"})) << "the default slot keys";
  EXPECT_EQ(cells.highlighted, 0u);
  const auto caret = *h.client("A").caret;
  const auto frame = window()->window().frame();
  EXPECT_GE(frame.y, caret.y + caret.height) << "placed below the caret";
  EXPECT_TRUE(controller().isCandidateListOnScreen());

  h.key("A", keys::down());
  const auto panel = lastKeyPanel();
  EXPECT_TRUE(panel.is_list_on_screen());
  EXPECT_EQ((std::map<std::uint32_t, std::uint32_t>(panel.slot_indices().begin(), panel.slot_indices().end())),
            (std::map<std::uint32_t, std::uint32_t>{{0, 0}, {1, 1}}));
}

TEST_F(DrivenWindow, SlotKeysSkipAnUnkeyedLiteralLeadCell) {
  struct Case {
    bool literalLead;
    std::vector<std::string> labels;
    std::map<std::uint32_t, std::uint32_t> slotIndices;  // slot key to candidate index, as the core is told
  };
  const Case cases[] = {
      {false, {"q", "w", "d"}, {{0, 0}, {1, 1}, {2, 2}}},
      {true, {"", "q", "w"}, {{0, 1}, {1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literalLead ? "literal lead" : "plain");
    h.core.override_answer = [&c](const ds::DesktopRequest& request) -> std::optional<ds::DesktopResponse> {
      if (!request.has_key() || request.key().event().characters() != "t") return std::nullopt;
      return ScriptedCore::session(true, true, {ScriptedCore::marked("t", 1),
                                                ScriptedCore::candidates({"t", "刀", "度"}, 1, c.literalLead)});
    };
    h.type("A", "t");
    ASSERT_TRUE(windowVisible());
    EXPECT_EQ(shown().labels, c.labels);
    h.core.override_answer = nullptr;
    h.key("A", keys::down());
    const auto panel = lastKeyPanel();
    EXPECT_EQ((std::map<std::uint32_t, std::uint32_t>(panel.slot_indices().begin(), panel.slot_indices().end())),
              c.slotIndices);
    h.key("A", keys::escape());
  }
}

TEST_F(DrivenWindow, NavigationMovesTheHighlightAndSpaceCommitsTheHighlightedCandidateAndHidesTheWindow) {
  h.type("A", "ta");
  h.key("A", keys::down());
  EXPECT_EQ(shown().highlighted, 1u);
  h.key("A", keys::space());
  EXPECT_EQ(lastKeyPanel().selected_index(), 1u) << "the core is told the window's highlight";
  EXPECT_EQ(h.client("A").text(), "ta! ");
  EXPECT_FALSE(windowVisible());
  EXPECT_FALSE(windows.candidates().isShowing(controller().sessionToken()));
  EXPECT_FALSE(controller().isCandidateListOnScreen());
}

TEST_F(DrivenWindow, TheCoresNavigationDirectionsReachTheWindowUnchanged) {
  struct Case {
    ds::CandidateNavigation wire;
    int presses;
    std::size_t highlighted;
  };
  // Twelve rows in a vertical list: nine keyed rows to a page.
  const Case cases[] = {
      {ds::CANDIDATE_NAVIGATION_DOWN, 2, 2},
      {ds::CANDIDATE_NAVIGATION_NEXT_CANDIDATE, 3, 3},
      {ds::CANDIDATE_NAVIGATION_UP, 1, 0},
      {ds::CANDIDATE_NAVIGATION_PREVIOUS_CANDIDATE, 1, 0},
      {ds::CANDIDATE_NAVIGATION_PAGE_DOWN, 1, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ds::CandidateNavigation_Name(c.wire));
    answerWithWords(h.core, c.wire);
    h.type("A", "t");
    ASSERT_TRUE(windowVisible());
    for (int i = 0; i < c.presses; ++i) h.key("A", keys::down());
    EXPECT_EQ(shown().highlighted, c.highlighted);
    EXPECT_EQ(windows.candidates().selectedIndex(controller().sessionToken()),
              static_cast<std::int64_t>(c.highlighted));
    h.core.override_answer = nullptr;
    h.key("A", keys::escape());
  }
}

TEST_F(DrivenWindow, AConfirmRightAfterFoldingTheExpandableWindowCommitsTheHighlightedCandidate) {
  windowPreferences.set("candidateLayout", "verticalExpandable");
  // Each press of the down arrow is the next of these moves, as the core would map its keys.
  std::vector<ds::CandidateNavigation> moves = {ds::CANDIDATE_NAVIGATION_RIGHT, ds::CANDIDATE_NAVIGATION_DOWN,
                                                ds::CANDIDATE_NAVIGATION_PAGE_UP};
  answerWithWords(h.core);
  auto words = h.core.override_answer;
  h.core.override_answer = [&moves, words](const ds::DesktopRequest& request) -> std::optional<ds::DesktopResponse> {
    if (request.has_key() && request.key().event().has_special_key() &&
        request.key().event().special_key() == 0xF701 && !moves.empty()) {
      ds::Effect navigate;
      navigate.mutable_navigate()->set_direction(moves.front());
      moves.erase(moves.begin());
      return ScriptedCore::session(true, true, {navigate});
    }
    return words(request);
  };
  h.type("A", "t");
  auto* expandable = dynamic_cast<candidates::ExpandableCandidatePanel*>(window());
  ASSERT_NE(expandable, nullptr);
  h.key("A", keys::down());  // the next column: unfolds onto candidate 9
  EXPECT_EQ(expandable->displayMode(), candidates::ExpandableCandidatePanel::DisplayMode::expanded);
  loop.advance(std::chrono::milliseconds(200));
  h.key("A", keys::down());  // 10, row 1 of the second column
  EXPECT_EQ(shown().highlighted, 10u);
  h.key("A", keys::down());  // page up on the first page folds: row 1 of the band
  EXPECT_TRUE(expandable->isAnimating());
  EXPECT_EQ(expandable->displayMode(), candidates::ExpandableCandidatePanel::DisplayMode::collapsed);
  loop.advance(std::chrono::milliseconds(32));  // mid-fold, the band fading in
  EXPECT_EQ(shown().highlighted, 1u);
  h.key("A", keys::space());
  EXPECT_EQ(lastKeyPanel().selected_index(), 1u) << "the core is told the candidate that is highlighted";
  EXPECT_EQ(lastKeyPanel().slot_indices().at(1), 1u);
}

TEST_F(DrivenWindow, EveryWayTheCompositionEndsHidesTheWindow) {
  struct Case {
    const char* name;
    void (*end)(FrameworkHarness&);
  };
  const Case cases[] = {
      {"return", [](FrameworkHarness& h) { h.key("A", keys::returnKey()); }},
      {"escape", [](FrameworkHarness& h) { h.key("A", keys::escape()); }},
      {"backspace to nothing", [](FrameworkHarness& h) { h.key("A", keys::backspace()); }},
      {"commit from the framework", [](FrameworkHarness& h) { h.commitComposition("A"); }},
      {"deactivation", [](FrameworkHarness& h) { h.deactivate("A"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.activate("A");
    h.type("A", "t");
    ASSERT_TRUE(windowVisible());
    c.end(h);
    EXPECT_FALSE(windowVisible());
    EXPECT_FALSE(windows.candidates().isShowing(controller().sessionToken()));
    EXPECT_FALSE(controller().isCandidateListOnScreen());
  }
}

TEST_F(DrivenWindow, AWindowThatCouldNotBePlacedIsNotReportedAsShowing) {
  screens.list.clear();  // every display went away
  h.type("A", "ta");
  EXPECT_FALSE(windowVisible());
  EXPECT_FALSE(windows.candidates().isShowing(controller().sessionToken()));
  EXPECT_FALSE(controller().isCandidateListOnScreen());
  h.key("A", keys::down());
  const auto panel = lastKeyPanel();
  EXPECT_FALSE(panel.is_list_on_screen());
  EXPECT_TRUE(panel.slot_indices().empty()) << "slot keys act on no list nobody sees";
  EXPECT_FALSE(panel.has_selected_index());

  screens.list = platform::testing::FixedScreens().list;
  h.type("A", "i");
  EXPECT_TRUE(windowVisible());
  EXPECT_TRUE(controller().isCandidateListOnScreen());
}

TEST_F(DrivenWindow, TheWindowActsOnlyForTheSessionThatShowedIt) {
  h.addClient("B");
  h.type("A", "ta");
  const auto a = controller().sessionToken();
  h.activate("B");
  h.type("B", "x");
  const auto b = h.controller("B").sessionToken();
  // The scripted core keeps one composition for the process, so B goes on with A's letters.
  EXPECT_EQ(shown().texts, (std::vector<std::string>{"TAX", "tax!"}));
  EXPECT_TRUE(windows.candidates().isShowing(b));
  EXPECT_FALSE(windows.candidates().isShowing(a));
  windows.candidates().dismiss(a);  // a stale dismissal from the other session
  EXPECT_TRUE(windowVisible());
  windows.candidates().dismiss(std::nullopt);
  EXPECT_FALSE(windowVisible());
}

// IBus clients report the caret after they draw the marked text a key produced: the window on screen goes to
// that caret, for the session that owns it only, and a window that is gone stays gone.
TEST_F(DrivenWindow, TheWindowFollowsTheCaretTheClientReportsLater) {
  h.addClient("B");
  h.type("A", "ta");
  ASSERT_TRUE(windowVisible());
  const auto before = window()->window().frame();
  h.client("A").caret = platform::Rect{400, 300, 1, 18};
  controller().caretMoved(&h.client("A"));
  const auto after = window()->window().frame();
  EXPECT_EQ(after.x, 400);
  EXPECT_GE(after.y, 318) << "below the new caret";
  EXPECT_EQ(after.width, before.width);
  EXPECT_EQ(shown().texts, (std::vector<std::string>{"TA", "ta!"})) << "the cells stay";

  h.client("B").caret = platform::Rect{900, 700, 1, 18};
  h.controller("B").caretMoved(&h.client("B"));
  EXPECT_EQ(window()->window().frame().x, 400) << "B is not active: its caret moves nothing";

  windows.candidates().dismiss(std::nullopt);
  h.client("A").caret = platform::Rect{100, 200, 1, 18};
  controller().caretMoved(&h.client("A"));
  EXPECT_FALSE(windowVisible());
}

TEST_F(DrivenWindow, TheModeNoticeShowsTheControllersText) {
  auto flash = windows.modeFlash();
  flash("臺語");
  EXPECT_TRUE(windows.notice().isShowing());
  EXPECT_EQ(windows.notice().text(), "臺語");
}

// Leaves a picture of the window as the controller drives it (typed, then moved two rows down) for a person.
TEST_F(DrivenWindow, PictureOfTheDrivenWindow) {
  const char* folder = std::getenv("PALVO_PICTURES_DIR");
  if (!folder) GTEST_SKIP() << "PALVO_PICTURES_DIR is not set";
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const char* layout : {"vertical", "horizontal"}) {
    SCOPED_TRACE(layout);
    windowPreferences.set("candidateLayout", layout);
    answerWithWords(h.core, ds::CANDIDATE_NAVIGATION_NEXT_CANDIDATE);
    h.type("A", "tai");
    h.key("A", keys::down());
    h.key("A", keys::down());
    h.core.override_answer = nullptr;
    ASSERT_TRUE(windowVisible());
    ASSERT_EQ(shown().highlighted, 2u);
    auto* widget = dynamic_cast<QWidget*>(&window()->window());
    ASSERT_NE(widget, nullptr);
    // The window paints itself, at twice the pixels so the picture is easy to read, on a plain desktop.
    const int margin = 16;
    QImage picture((widget->size() + QSize(2 * margin, 2 * margin)) * 2, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(2);
    picture.fill(QColor(214, 219, 228));
    {
      QPainter painter(&picture);
      widget->render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    }
    const QString path = QString(folder) + "/controller-driven-" + layout + ".png";
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    h.key("A", keys::escape());
  }
}

// Leaves a picture of a desktop where the caret moved after the window was placed: on the left the window where
// it was put, on the right after it followed the caret (drawn as a red bar).
TEST_F(DrivenWindow, PictureOfTheWindowFollowingTheCaret) {
  const char* folder = std::getenv("PALVO_PICTURES_DIR");
  if (!folder) GTEST_SKIP() << "PALVO_PICTURES_DIR is not set";
  ASSERT_TRUE(QDir().mkpath(folder));
  answerWithWords(h.core, ds::CANDIDATE_NAVIGATION_NEXT_CANDIDATE);
  h.client("A").caret = platform::Rect{40, 40, 1, 18};
  h.type("A", "tai");
  h.core.override_answer = nullptr;
  ASSERT_TRUE(windowVisible());
  auto* widget = dynamic_cast<QWidget*>(&window()->window());
  ASSERT_NE(widget, nullptr);
  const QSize desk(420, 460);
  QImage picture(QSize(desk.width() * 2 + 12, desk.height()) * 2, QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(2);
  picture.fill(QColor(128, 128, 128));
  const auto drawDesk = [&](int left) {
    const platform::Rect caret = *h.client("A").caret;
    const auto frame = window()->window().frame();
    QPainter painter(&picture);
    painter.fillRect(QRect(left, 0, desk.width(), desk.height()), QColor(214, 219, 228));
    painter.fillRect(QRectF(left + caret.x, caret.y, 2, caret.height), QColor(220, 30, 30));
    widget->render(&painter, QPoint(left + int(frame.x), int(frame.y)), QRegion(), QWidget::DrawChildren);
  };
  h.client("A").caret = platform::Rect{240, 150, 1, 18};  // the client drew the marked text; the caret moved on
  drawDesk(0);
  controller().caretMoved(&h.client("A"));
  drawDesk(desk.width() + 12);
  EXPECT_EQ(window()->window().frame().x, 240);
  const QString path = QString(folder) + "/caret-follow.png";
  EXPECT_TRUE(picture.save(path)) << path.toStdString();
}

}  // namespace
}  // namespace palvo::shell::presentation::qt
