// The pages over scripted user data, driven with QTest on the offscreen platform: the confirmations before a
// store is erased, the controls' enabling, the empty states, the sheets' buttons and the search panel's links.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <future>
#include <QFontDatabase>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "shell/platform/testing/memory_preference_store.h"
#include "shell/user_data_pages/qt/custom_dictionary_page.h"
#include "shell/user_data_pages/qt/dictionary_search_panel.h"
#include "shell/user_data_pages/qt/learning_records_page.h"
#include "shell/user_data_pages/tests/fake_client.h"
#include "shell/user_data_pages/tests/recording_panels.h"

namespace palvo::shell::user_data_pages::qt {
namespace {

using namespace std::chrono_literals;
using testing::customListing;
using testing::runUntil;

// Creates the application on the first call and returns the same one afterwards. The argument
// count and array are static because QApplication keeps referring to them for as long as it lives.
QApplication& app() {
  static int argc = 1;
  static char name[] = "user-data-pages-test";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);  // never destroyed, as QTest needs
  return *instance;
}

// `canAdd` sets the kind as well as the flag: true gives a learned phrase, whose count sheet has
// tabs, and false a frequency record, whose sheet has none. The count is 3 in both cases.
engine::LearningRecord record(std::int64_t id, bool canAdd) {
  engine::LearningRecord r;
  r.set_id(id);
  r.set_kind(canAdd ? engine::LEARNING_RECORD_KIND_LEARNED_PHRASE : engine::LEARNING_RECORD_KIND_FREQUENCY);
  r.set_text("臺灣");
  r.set_tl("tâi-uân");
  r.set_count(3);
  r.set_can_add_to_custom_dictionary(canAdd);
  return r;
}

// The single row has id 2, which is the number expected later in calls such as "setCount 2 12".
UserDataListing<engine::LearningRecord> oneRecordListing() {
  UserDataListing<engine::LearningRecord> listing;
  listing.rows = {record(2, true)};
  listing.total = listing.matchingTotal = 1;
  return listing;
}

// Whether `font` draws the eighth tone's vertical line above (U+030D) over its letter: "a\u030D" reaches higher
// than "a" and no lower.
bool markSitsAbove(QFont font) {
  // A fixed pixel size, so the pixel tolerances below mean the same for each font tested.
  font.setPixelSize(48);
  // Draws the text in black on white with its baseline at row 80 and returns the first and last
  // rows that hold ink, or -1 for both when nothing was drawn.
  auto inkRows = [&](const QString& text) {
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(40, 80, text);
    painter.end();
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 128) {
          if (top < 0) top = y;
          bottom = y;
        }
    return std::pair(top, bottom);
  };
  const auto [letterTop, letterBottom] = inkRows("a");
  const auto [markedTop, markedBottom] = inkRows(QString::fromUtf8("a\u030D"));
  // If the plain letter starts at row 54, the marked one must start at row 49 or higher. The
  // bottom may move by one row, which leaves room for smoothing at the edges. A mark drawn beside
  // or through the letter fails the first comparison.
  return letterTop >= 0 && markedTop < letterTop - 4 && markedBottom <= letterBottom + 1;
}

// Needs a running application, because QFontDatabase cannot be used before one exists. The
// fixture's constructor provides it.
bool hasCjkFace() { return QFontDatabase::families().contains("Noto Sans CJK TC"); }

// The members depend on each other in the order they are declared: the loop takes the clock, the
// store takes the loop, the language reads the store, and the requests use the client and the
// loop. Destruction runs the other way, so the requests go before what they refer to.
struct PageFixture : ::testing::Test {
  platform::testing::ManualClock clock;
  platform::testing::ManualLoop loop{clock};
  platform::testing::MemoryPreferenceStore store{loop};
  strings::DisplayLanguageStore language{settings::SettingsStore(store), [] { return std::string("en"); }};
  testing::FakeClient client;
  testing::RecordingPanels panels;
  UserDataRequests requests{client, loop};
  std::vector<StringKey> asked;
  // The answer given to each erase question; false stands for a cancel.
  bool confirms = false;
  std::vector<std::string> opened;
  // What the link opener reports; false means that the link could not be opened.
  bool opens = false;

  // The application must exist before a test builds its first widget. The language was constructed
  // before "en" was stored, so it is refreshed here, and the tests can then compare English texts.
  PageFixture() {
    app();
    store.set("displayLanguage", std::string("en"));
    language.refresh();
  }
  // The values follow the field order of PageEnvironment. The two callbacks capture the fixture
  // and read `confirms` and `opens` when called, so a test can change the answers after its page
  // is built.
  PageEnvironment environment() {
    return {language, requests, panels, clock, loop, store,
            [this](const std::string& link) {
              opened.push_back(link);
              return opens;
            },
            [this](QWidget*, StringKey title) {
              asked.push_back(title);
              return confirms;
            }};
  }
  // Lets the worker answer and the loop deliver until the client has seen `calls` calls.
  void settle(std::size_t calls) {
    // With 0 this condition holds at once and only the flush below remains, which is how tests
    // check that nothing was sent. A failed assertion leaves this helper but not the test that
    // called it.
    ASSERT_TRUE(runUntil(loop, [&] { return client.calls().size() >= calls; }));
    // The last answer is posted after the call is logged: one more queued job flushes it.
    bool flushed = false;
    requests.run([](UserDataClient&) { return 0; }, [&](int) { flushed = true; });
    ASSERT_TRUE(runUntil(loop, [&] { return flushed; }));
  }
};

TEST_F(PageFixture, ErasingEitherStoreAsksFirstAndACancelErasesNothing) {
  CustomDictionaryPage custom(environment());
  LearningRecordsPage records(environment());
  QTest::mouseClick(custom.deleteAllRow(), Qt::LeftButton);
  QTest::mouseClick(records.clearRow(), Qt::LeftButton);
  EXPECT_EQ(asked, (std::vector<StringKey>{StringKey::dictionaryDeleteAll, StringKey::dictionaryClearLearningRecords}));
  // Had a cancelled erase been sent to the worker, its call would be in the log once this flush is
  // done.
  settle(0);
  EXPECT_TRUE(client.calls().empty());

  confirms = true;
  QTest::mouseClick(custom.deleteAllRow(), Qt::LeftButton);
  // Each erase makes two calls, the erase itself and the reload after it, hence 2 here and 4 for
  // both stores.
  settle(2);
  QTest::mouseClick(records.clearRow(), Qt::LeftButton);
  settle(4);
  // The double spaces are where an empty filter stands; with "zz" typed, the first listing would
  // read "list zz 10 0".
  EXPECT_EQ(client.calls(), (std::vector<std::string>{"deleteAll", "list  10 0", "clear", "records 0  10 0 0"}));
}

TEST_F(PageFixture, ThePageLoadsOnceShownAndFollowsTheModel) {
  // A page of 10 rows out of 12, which gives the count "12" and, at ten rows a page, the pager
  // text "1 / 2" checked below.
  client.onList = [] { return customListing(0, 10, 12, 12); };
  QWidget window;
  // The page belongs to the window and is deleted with it when the test ends.
  auto* page = new CustomDictionaryPage(environment(), &window);
  window.resize(600, 700);
  window.show();
  // One millisecond short of the 200 ms wait that showing the page started, so no call may have
  // been made yet.
  loop.advance(199ms);
  EXPECT_TRUE(client.calls().empty());
  loop.advance(1ms);
  settle(1);
  EXPECT_EQ(page->table()->rowCount(), 10);
  EXPECT_EQ(page->table()->item(3, 1)->text(), "hanji3");
  EXPECT_EQ(page->countLabel()->text(), "12");
  EXPECT_FALSE(page->emptyState()->isVisible());
  EXPECT_EQ(page->controls()->pageLabel()->text(), "1 / 2");
  EXPECT_FALSE(page->controls()->previousButton()->isEnabled());
  EXPECT_TRUE(page->controls()->nextButton()->isEnabled());

  // Remove follows a selection on the current page.
  EXPECT_FALSE(page->controls()->removeButton()->isEnabled());
  page->table()->selectRow(2);
  EXPECT_EQ(page->model().selectedRowID(), "r2");
  EXPECT_TRUE(page->controls()->removeButton()->isEnabled());

  // Typing pauses 0.2 s before the first page of the new filter loads; a filter matching nothing says so.
  client.onList = [] { return customListing(0, 0, 0, 12); };
  QTest::keyClicks(page->filterField(), "zz");
  loop.advance(200ms);
  // Two keystrokes lead to one load: the second restarts the wait, so the log grows from one call
  // to two.
  settle(2);
  EXPECT_EQ(client.calls().back(), "list zz 10 0");
  EXPECT_TRUE(page->emptyState()->isVisible());
  EXPECT_EQ(page->emptyState()->text(), "No results");
  // The row selected under the old filter no longer enables removal.
  EXPECT_FALSE(page->controls()->removeButton()->isEnabled());

  page->filterField()->selectAll();
  QTest::keyClick(page->filterField(), Qt::Key_Backspace);
  loop.advance(200ms);
  settle(3);
  // With the filter cleared and still no rows, the label shows a drawn symbol instead of text, so
  // its meaning is carried by the accessible name.
  EXPECT_TRUE(page->emptyState()->text().isEmpty());
  EXPECT_EQ(page->emptyState()->accessibleName(), "Tap + to add a custom word");
}

TEST_F(PageFixture, FilePanelsOpenOnlyWhileTheWindowIsVisible) {
  // This page has no shown window, so neither button may open a panel or reach the client.
  CustomDictionaryPage hidden(environment());
  QTest::mouseClick(hidden.exportButton(), Qt::LeftButton);
  QTest::mouseClick(hidden.importButton(), Qt::LeftButton);
  settle(0);
  EXPECT_TRUE(client.calls().empty());
  EXPECT_EQ(panels.opened, 0);

  QWidget window;
  auto* page = new CustomDictionaryPage(environment(), &window);
  window.show();
  QTest::mouseClick(page->importButton(), Qt::LeftButton);
  EXPECT_EQ(panels.opened, 1);
}

TEST_F(PageFixture, TheEntrySheetSavesTrimmedTextsOnlyWithARomanisation) {
  QWidget window;
  auto* page = new CustomDictionaryPage(environment(), &window);
  window.show();
  // The empty romanisation makes this a new entry, which is why the title checked below is the one
  // for adding.
  page->openSheet({"NEW", "", ""});
  auto* sheet = page->entrySheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->titleLabel()->text(), "Add Word");
  QTest::keyClicks(sheet->romanField(), "   ");
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  // Return presses the default button. As Save is disabled for blank text, the sheet has to stay
  // open.
  QTest::keyClick(sheet->romanField(), Qt::Key_Return);
  EXPECT_TRUE(sheet->isVisible());
  // Typed after the three spaces already in the field, so the text now has blanks at both ends,
  // and the expected call has none.
  QTest::keyClicks(sheet->romanField(), "tsiah8 png7 ");
  sheet->hanjiField()->setText(QString::fromUtf8(" 食飯 "));
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
  settle(2);
  // The save comes first in the log because the clock was not moved on to the page's own first
  // load.
  EXPECT_EQ(client.calls().front(), "save NEW tsiah8 png7 食飯");
}

// A save refused because another change is still running keeps the sheet and what was typed; once the model is
// idle again the same click saves and closes it. Every sheet of both pages, over the manual clock and loop.
TEST_F(PageFixture, ASheetClosesOnlyOnceItsSaveWasStarted) {
  client.onRecords = [] { return oneRecordListing(); };
  QWidget window;
  auto* custom = new CustomDictionaryPage(environment(), &window);
  auto* records = new LearningRecordsPage(environment(), &window);
  window.show();
  loop.advance(200ms);
  settle(2);  // both pages' first loads

  const QString roman = QString::fromUtf8("tsia̍h-pn̄g");
  // Fills both fields of an entry sheet and returns the button that confirms it, so that two of
  // the cases can share it.
  auto typeEntry = [&](EntrySheetDialog* sheet) {
    sheet->romanField()->setText(roman);
    sheet->hanjiField()->setText(QString::fromUtf8("食飯"));
    return sheet->saveButton();
  };
  // One sheet to test: a change that keeps the same page's model busy, a way to open and fill the
  // sheet, the text that must survive a refusal, and the client call that a successful save makes.
  struct Case {
    const char* sheet;
    std::function<void()> startOtherChange;
    // Opens the sheet, types into it and gives the sheet, its confirming button and the field typed into.
    std::function<std::tuple<QDialog*, QPushButton*, QLineEdit*>()> openAndType;
    QString typed;
    std::string savedCall;
  };
  const std::vector<Case> cases = {
      {"custom dictionary entry", [&] { custom->model().deleteAll(); },
       [&]() -> std::tuple<QDialog*, QPushButton*, QLineEdit*> {
         custom->openSheet({"NEW", "", ""});
         auto* sheet = custom->entrySheet();
         return {sheet, typeEntry(sheet), sheet->romanField()};
       },
       roman, "save NEW tsia̍h-pn̄g 食飯"},
      {"learning record entry", [&] { records->model().clearAll(); },
       [&]() -> std::tuple<QDialog*, QPushButton*, QLineEdit*> {
         records->openEntrySheet(record(2, true));
         auto* sheet = records->entrySheet();
         return {sheet, typeEntry(sheet), sheet->romanField()};
       },
       roman, "add 2 tsia̍h-pn̄g 食飯"},
      {"count", [&] { records->model().clearAll(); },
       [&]() -> std::tuple<QDialog*, QPushButton*, QLineEdit*> {
         records->openCountSheet(record(2, true));
         auto* sheet = records->countSheet();
         sheet->countField()->setText("12");
         return {sheet, sheet->confirmButton(), sheet->countField()};
       },
       "12", "setCount 2 12"},
      {"count sheet adding", [&] { records->model().clearAll(); },
       [&]() -> std::tuple<QDialog*, QPushButton*, QLineEdit*> {
         records->openCountSheet(record(2, true));
         auto* sheet = records->countSheet();
         // Turns the sheet to its adding side. Only the romanisation is typed there, so the
         // expected call keeps the record's own 臺灣 where the entry sheets send 食飯.
         sheet->tabs()->setCurrentIndex(1);
         sheet->romanField()->setText(roman);
         return {sheet, sheet->confirmButton(), sheet->romanField()};
       },
       roman, "add 2 tsia̍h-pn̄g 臺灣"},
  };
  // Both pages idle: every change and the reload after it have landed (loads alone never block a change).
  const auto idle = [&] { return custom->model().activity().isIdle() && records->model().activity().isIdle(); };
  // Counts from a position in the log so that calls made by earlier cases are left out. The log is
  // copied once, which makes both iterators belong to the same vector.
  const auto savedCalls = [&](std::size_t from, const std::string& call) {
    const auto calls = client.calls();
    return std::count(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), call);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    ASSERT_TRUE(runUntil(loop, idle));
    c.startOtherChange();
    // The answer to the change is delivered by the manual loop, which is not run again until after
    // the first click, so the model stays busy throughout.
    ASSERT_FALSE(idle()) << "the other change is running";
    const std::size_t before = client.calls().size();
    const auto [opened, confirm, field] = c.openAndType();
    // The sheet deletes itself on closing, and a guarded pointer turns null then instead of
    // dangling.
    QPointer<QDialog> sheet = opened;
    ASSERT_TRUE(sheet);
    // This click is refused: the sheet must still exist, be visible and hold the typed text.
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(field->text(), c.typed);

    ASSERT_TRUE(runUntil(loop, idle));  // the running change and its reload
    QTest::mouseClick(confirm, Qt::LeftButton);
    // After accept the dialog may be gone already or just hidden while its deferred deletion is
    // pending; both count as closed.
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    ASSERT_TRUE(runUntil(loop, [&] { return idle() && savedCalls(before, c.savedCall) >= 1; }));
    // Waiting for at least one call and then requiring exactly one shows that the refused click
    // was not kept and sent later.
    EXPECT_EQ(savedCalls(before, c.savedCall), 1) << ::testing::PrintToString(client.calls());
  }
}

TEST_F(PageFixture, LearningRecordControlsFollowTheKindAndTheSelection) {
  client.onRecords = [] {
    UserDataListing<engine::LearningRecord> listing;
    // One record that cannot be added and one that can, so selecting row 0 and then row 1 shows
    // the add button following the record's flag.
    listing.rows = {record(1, false), record(2, true)};
    listing.total = listing.matchingTotal = 2;
    return listing;
  };
  QWidget window;
  auto* page = new LearningRecordsPage(environment(), &window);
  window.show();
  loop.advance(200ms);
  settle(1);
  ASSERT_EQ(page->table()->rowCount(), 2);
  EXPECT_EQ(page->table()->item(0, 2)->text(), "3");
  auto* addButton = page->controls()->rowActionButton();
  EXPECT_FALSE(addButton->isVisibleTo(page));  // not on Word Frequency

  page->kindPicker()->setCurrentIndex(1);
  // Changing the kind loads at once, without moving the clock through the filter's wait.
  settle(2);
  EXPECT_EQ(client.calls().back(), "records 1  10 0 0");
  // The chosen kind is also written to the preferences.
  EXPECT_EQ(*store.object("learningRecordsKind")->text(), "learnedPhrase");
  EXPECT_TRUE(addButton->isVisibleTo(page));
  EXPECT_FALSE(addButton->isEnabled());
  EXPECT_FALSE(page->controls()->removeButton()->isEnabled());
  page->table()->selectRow(0);
  EXPECT_FALSE(addButton->isEnabled());  // this record cannot be added
  page->table()->selectRow(1);
  EXPECT_TRUE(addButton->isEnabled());
  QTest::mouseClick(addButton, Qt::LeftButton);
  ASSERT_NE(page->entrySheet(), nullptr);
  // The romanisation is already filled in from the record, yet the sheet is titled for adding.
  EXPECT_EQ(page->entrySheet()->titleLabel()->text(), "Add Word");
  EXPECT_EQ(page->entrySheet()->romanField()->text(), "tâi-uân");
  QTest::mouseClick(page->entrySheet()->saveButton(), Qt::LeftButton);
  // The log holds the two loads, then the addition at index 2, then the reload after it.
  settle(4);
  EXPECT_EQ(client.calls()[2], "add 2 tâi-uân 臺灣");
}

TEST_F(PageFixture, TheCountSheetSavesOnlyAValidCount) {
  // The page is not shown, so no first load enters the log and the count change is its first call.
  LearningRecordsPage page(environment());
  page.openCountSheet(record(7, false));
  auto* sheet = page.countSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->tabs(), nullptr);
  EXPECT_EQ(sheet->countField()->text(), "3");
  // A grouping comma makes the text invalid as a count, so neither the button nor Return may save
  // it.
  sheet->countField()->setText("1,000");
  EXPECT_FALSE(sheet->confirmButton()->isEnabled());
  QTest::keyClick(sheet->countField(), Qt::Key_Return);
  EXPECT_TRUE(client.calls().empty());
  // White space around the number is accepted, and the client receives plain 12.
  sheet->countField()->setText(" 12\n");
  EXPECT_TRUE(sheet->confirmButton()->isEnabled());
  QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
  settle(2);
  EXPECT_EQ(client.calls().front(), "setCount 7 12");
}

TEST_F(PageFixture, SlowWorkDisablesThePageFromTheFourthTenthOfASecondUntilIdle) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // Holds the save on the worker until the test releases it, so the model stays busy while the
  // manual clock is moved to either side of the 0.4 s limit.
  client.onSave = [gate] {
    gate.wait();
    return UserDataResult<void>{};
  };
  QWidget window;
  auto* page = new CustomDictionaryPage(environment(), &window);
  window.show();
  page->model().save({"A", "a", ""});
  loop.advance(399ms);
  EXPECT_FALSE(page->chrome().indicatorShown());
  EXPECT_TRUE(page->filterField()->isEnabled());
  loop.advance(1ms);
  EXPECT_TRUE(page->chrome().indicatorShown());
  EXPECT_FALSE(page->filterField()->isEnabled());
  // The worker can answer from here on. The page is enabled again once the loop has delivered that
  // answer.
  release.set_value();
  ASSERT_TRUE(runUntil(loop, [&] { return page->model().activity().isIdle(); }));
  EXPECT_FALSE(page->chrome().indicatorShown());
  EXPECT_TRUE(page->filterField()->isEnabled());
}

TEST_F(PageFixture, AFailureShowsItsAlertAndDismissingItClearsTheMessage) {
  // The detail passed with the error is expected as the alert's informative text, below the
  // general message.
  client.onDeleteAll = [] { return UserDataResult<void>(std::unexpected(UserDataClientError::notEmptied({"custom: locked"}))); };
  confirms = true;
  QWidget window;
  auto* page = new CustomDictionaryPage(environment(), &window);
  window.show();
  page->deleteAllAfterConfirmation();
  // Two calls are awaited because a failed erase is followed by another request to the client as
  // well.
  settle(2);
  ASSERT_NE(page->chrome().alert(), nullptr);
  EXPECT_EQ(page->chrome().alert()->text(), "Could Not Save to the Custom Dictionary");
  EXPECT_EQ(page->chrome().alert()->informativeText(), "custom: locked");
  // Accepting the alert must reach the model, which then drops its message.
  page->chrome().alert()->accept();
  EXPECT_EQ(page->model().message(), std::nullopt);
}

TEST_F(PageFixture, TextsFollowTheDisplayLanguage) {
  LearningRecordsPage page(environment());
  EXPECT_EQ(page.kindPicker()->itemText(0), "Word Frequency");
  language.setLanguage(strings::DisplayLanguage::hanji);
  QEvent change(QEvent::LanguageChange);
  // The event is sent by hand and handled before sendEvent returns, so the new texts can be read
  // on the next line.
  QApplication::sendEvent(&page, &change);
  EXPECT_EQ(page.kindPicker()->itemText(0).toStdString(), language.resolver().text(StringKey::dictionaryLearningRecordsFrequency));
  // Guards the comparison above, which would also hold if the language had not changed at all.
  EXPECT_NE(page.kindPicker()->itemText(0), "Word Frequency");
}

// Romanisation with the eighth tone ("tsia̍h") keeps its mark above the letter wherever the pages show or take it.
TEST_F(PageFixture, RomanisationDrawsTheEighthToneMarkAboveItsLetter) {
  if (!hasCjkFace()) GTEST_SKIP() << "Noto Sans CJK TC is not installed (scripts/install-deps.sh)";
  client.onList = [] { return customListing(0, 1, 1, 1); };
  client.onRecords = [] { return oneRecordListing(); };
  QWidget window;
  auto* custom = new CustomDictionaryPage(environment(), &window);
  auto* records = new LearningRecordsPage(environment(), &window);
  window.show();
  loop.advance(200ms);
  settle(2);
  ASSERT_EQ(custom->table()->rowCount(), 1);
  ASSERT_EQ(records->table()->rowCount(), 1);
  custom->openSheet({"NEW", "", ""});
  records->openCountSheet(record(2, true));
  ASSERT_TRUE(custom->entrySheet() && records->countSheet());
  // The dialog offers no accessor for its subtitle, so the label is found by the romanisation it
  // contains.
  QLabel* subtitle = nullptr;
  for (auto* label : records->countSheet()->findChildren<QLabel*>())
    if (label->text().contains("tâi-uân")) subtitle = label;
  ASSERT_NE(subtitle, nullptr);

  const std::vector<std::pair<const char*, QFont>> shown = {
      {"custom dictionary row", custom->table()->item(0, 0)->font()},
      {"custom dictionary filter", custom->filterField()->font()},
      {"entry sheet", custom->entrySheet()->romanField()->font()},
      {"learning record row", records->table()->item(0, 0)->font()},
      {"learning records filter", records->filterField()->font()},
      {"count sheet record", subtitle->font()},
      {"count sheet adding", records->countSheet()->romanField()->font()},
  };
  // Each place is checked even after one has failed, and the message names the place and its font.
  for (const auto& [where, font] : shown) EXPECT_TRUE(markSitsAbove(font)) << where << ": " << font.toString().toStdString();
}

// The panel is declared last and so destroyed first, because its search callback writes to
// `queries` and reads `answer`.
struct SearchFixture : PageFixture {
  std::vector<std::string> queries;
  Hits answer;
  std::unique_ptr<DictionarySearchPanel> panel;

  SearchFixture() {
    panel = std::make_unique<DictionarySearchPanel>(
        language, loop, environment().openLink,
        std::make_unique<DictionarySearchModel>(
            loop,
            [this](const std::string& query, const desktop_shell::SettingsSnapshot&) -> std::optional<Hits> {
              queries.push_back(query);
              return answer;
            },
            [] { return std::optional<desktop_shell::SettingsSnapshot>(desktop_shell::SettingsSnapshot{}); }));
    panel->show();
  }
  // Moves the clock past the wait after typing and then runs the loop until the model is no longer
  // searching.
  void searchSettles() {
    loop.advance(300ms);
    ASSERT_TRUE(runUntil(loop, [&] { return !panel->model().isSearching(); }));
  }
};

TEST_F(SearchFixture, TypingSearchesOnceAndRowsOfferTheirLinks) {
  // The three hits cover the link cases: two links, one link and none.
  DictionarySearchHit withBoth, moeOnly, none;
  withBoth.set_key("system:1");
  withBoth.set_roman("tâi-uân");
  withBoth.set_hanji("臺灣");
  withBoth.add_badge_keys("i18n_dictionary_kautianTag");
  // A badge key with no text. The row must leave it out instead of showing the key, as checked
  // below.
  withBoth.add_badge_keys("no_such_key");
  withBoth.set_moe_url("https://moe.example/a");
  withBoth.set_chhoe_url("https://chhoe.example/a");
  moeOnly.set_key("system:2");
  moeOnly.set_roman("tâi");
  moeOnly.set_moe_url("https://moe.example/b");
  none.set_key("custom:X");
  none.set_roman("tai");
  answer = {withBoth, moeOnly, none};

  // Blank text starts no search, and it must not bring up the message for an empty result either.
  QTest::keyClicks(panel->searchField(), "  ");
  searchSettles();
  EXPECT_TRUE(queries.empty());
  EXPECT_FALSE(panel->noResults()->isVisibleTo(panel.get()));
  QTest::keyClicks(panel->searchField(), "tai");
  loop.advance(100ms);
  QTest::keyClicks(panel->searchField(), " ");  // only a trailing space: the wait goes on
  searchSettles();
  // The field holds "  tai ", but one search is made, with the blanks removed.
  EXPECT_EQ(queries, std::vector<std::string>{"tai"});
  ASSERT_EQ(panel->rows().size(), 3u);
  EXPECT_TRUE(panel->rows()[0]->isEnabled());
  // A row without links has nothing to open, so it is disabled.
  EXPECT_FALSE(panel->rows()[2]->isEnabled());
  const auto labels = panel->rows()[0]->findChildren<QLabel*>();
  QStringList texts;
  for (auto* label : labels) texts << label->text();
  EXPECT_TRUE(texts.contains("MOE Dict"));
  EXPECT_FALSE(texts.contains("no_such_key"));
  // Romanisation keeps the eighth tone's mark above its letter, in the rows and in the field.
  if (hasCjkFace()) {
    EXPECT_TRUE(markSitsAbove(labels.front()->font())) << labels.front()->text().toStdString();
    EXPECT_TRUE(markSitsAbove(panel->searchField()->font()));
  }

  QTest::mouseClick(panel->rows()[1], Qt::LeftButton);
  ASSERT_NE(panel->linkDialog(), nullptr);
  QStringList buttons;
  for (auto* button : panel->linkDialog()->buttons()) buttons << button->text();
  // The order of a message box's buttons depends on the platform style, so the texts are sorted
  // before they are compared.
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"Cancel", "MOE Dictionary"}));

  // A link the desktop cannot open is reported with the link, after the dialog has gone.
  panel->open("https://moe.example/b");
  // The failure is not reported inside open() itself; it appears once the loop has run.
  EXPECT_EQ(panel->failureAlert().failedLink(), std::nullopt);
  loop.run_until_idle();
  EXPECT_EQ(panel->failureAlert().failedLink(), "https://moe.example/b");
  EXPECT_EQ(opened, std::vector<std::string>{"https://moe.example/b"});

  answer.clear();
  // Selecting everything first makes the typed text replace the old query instead of extending it.
  panel->searchField()->selectAll();
  QTest::keyClicks(panel->searchField(), "zzz");
  searchSettles();
  EXPECT_TRUE(panel->rows().empty());
  EXPECT_TRUE(panel->noResults()->isVisibleTo(panel.get()));
  EXPECT_EQ(panel->noResults()->text(), "No results");
}

}  // namespace
}  // namespace palvo::shell::user_data_pages::qt
