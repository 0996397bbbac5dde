// Renders the custom-dictionary page, the learning-records page, their sheets and the dictionary search panel
// with real rows to PNG files so a person can look at them:
//   QT_QPA_PLATFORM=offscreen palvo_user_data_pictures <folder>
// The rows come from the real core over the sample dictionary, in a fresh user-data folder: custom words saved
// through the user-data client, learning records made by typing.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "shell/app/desktop_core_runtime.h"
#include "shell/app/user_data_client.h"
#include "shell/controller/testing/framework_harness.h"
#include "shell/platform/local_files.h"
#include "shell/platform/qt/main_loop_scheduler.h"
#include "shell/platform/system_clock.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/platform/testing/recording_platform.h"
#include "shell/user_data_pages/qt/custom_dictionary_page.h"
#include "shell/user_data_pages/qt/dictionary_search_panel.h"
#include "shell/user_data_pages/qt/learning_records_page.h"
#include "shell/user_data_pages/qt/user_data_pages.h"
#include "shell/settings/qt/settings_window.h"
#include "shell/user_data_pages/sheets.h"

using namespace palvo::shell;
using namespace palvo::shell::user_data_pages;
namespace fs = std::filesystem;

namespace {

// Runs the event loop for a while: timers fire and the worker's answers land.
void pump(int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < milliseconds) {
    // processEvents returns once nothing is pending, so the short sleep keeps this loop from
    // spinning while other threads work. The wait ends by time alone, not when an answer arrives.
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(5);
  }
}

// Replaces the field's text as a person typing would.
void typeInto(QLineEdit* field, const char* text) {
  // Backspace removes the selected text even when the new text is empty. Without it,
  // typeInto(field, "") would send no keys and leave the old text in place.
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, QString::fromUtf8(text));
}

bool save(QWidget* widget, const QString& folder, const char* name) {
  const QString path = folder + "/" + name + ".png";
  // grab() paints the widget into a pixmap, so the result does not depend on a visible screen. The
  // returned flag is false when the PNG could not be written, and main folds it into its exit
  // code.
  const bool ok = widget->grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toUtf8().constData());
  return ok;
}

// A window the size of the settings window's detail area, holding one page.
struct Host {
  QWidget window;
  // A height of 0 takes the content's own.
  explicit Host(QWidget* page, int width = 620, int height = 720) {
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the page to the layout makes it a child of the window, so a page created with new is
    // destroyed when its Host leaves scope.
    layout->addWidget(page);
    // The size hint is read after the page is in the layout; before that it would not include the
    // page's height.
    window.resize(width, height > 0 ? height : window.sizeHint().height());
    window.show();
  }
};

struct Word {
  const char* roman;
  const char* hanji;
};
// The pictures below depend on these rows: one is selected by index 2, so at least three are
// needed, and the filter "tsh" needs words such as tshù-pinn.
const Word kWords[] = {
    {"tsia̍h-pn̄g", "食飯"}, {"tâi-gí", "臺語"},      {"pháinn-sè", "歹勢"}, {"to-siā", "多謝"},
    {"pîng-iú", "朋友"},     {"ha̍k-hāu", "學校"},    {"tshù-pinn", "厝邊"}, {"gín-á", "囡仔"},
    {"tsuí-kó", "水果"},     {"tiān-náu", "電腦"},    {"thâu-ke", "頭家"},   {"kin-á-ji̍t", "今仔日"},
    {"hué-tshia-thâu", "火車頭"},
};

}  // namespace

int main(int argc, char** argv) {
  // Qt requires the application object to exist before any widget is constructed.
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("user-data-pictures");
  QDir().mkpath(folder);

  // mkdtemp writes the generated name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/palvo-user-data-pictures-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const fs::path data = pattern;

  platform::qt::MainLoopScheduler loop;
  platform::SystemClock clock;
  platform::testing::MemoryPreferenceStore preferences(loop);
  preferences.set("displayLanguage", std::string("en"));
  DesktopCoreRuntime::Configuration configuration;
  configuration.dataDirectory = data / "data";
  configuration.dictionariesDirectory = fs::path(PALVO_SAMPLE_DICTIONARY);
  configuration.systemLocale = "nan-TW";
  const auto runtime = DesktopCoreRuntime::configure(configuration, preferences);
  if (!runtime) {
    std::fprintf(stderr, "the core did not take its configuration\n");
    return 1;
  }
  palvo::desktop_shell::DesktopRequest prepare;
  // Calling the mutable accessor is enough to mark this empty message as present in the request;
  // the returned pointer is not needed.
  prepare.mutable_prepare();
  DesktopCoreBridge::roundtrip(prepare, std::nullopt, "prepare", palvo::desktop_shell::DesktopResponse::kPrepare);

  platform::LocalFiles files;
  EngineUserDataClient client(EngineBridge::shared(), files, "1.0");
  // A fresh identifier for each word keeps the rows separate. They are saved before any page is
  // built, so the first load can already show them.
  for (const auto& word : kWords) client.save({newEntryID(), word.roman, word.hanji});
  {
    // The harness lives only in this block, and the editor is closed before the pages ask for
    // learning records.
    testing::FrameworkHarness typing(DesktopCoreBridge::send, [runtime] { return runtime; });
    typing.addClient("editor");
    typing.activate("editor");
    // 臺灣 picked one syllable at a time becomes a learned phrase; the rest are word frequencies.
    typing.type("editor", "tai5uan5");
    typing.key("editor", testing::keys::down());
    typing.key("editor", testing::keys::returnKey());
    typing.key("editor", testing::keys::returnKey());
    // "lau2su1" is typed three times and the others once, so the words are not all used equally
    // often.
    for (const char* phrase : {"lau2su1", "lau2su1", "ka1pi1", "tai5pak4", "gin2a2", "lim1tsui2", "lau2su1"}) {
      typing.type("editor", phrase);
      typing.key("editor", testing::keys::returnKey());
    }
    typing.close("editor");
  }

  strings::DisplayLanguageStore language(settings::SettingsStore(preferences), [] { return std::string("en"); });
  UserDataRequests requests(client, loop);
  platform::testing::ScriptedDesktopServices desktop;
  SystemFilePanels panels(desktop, files);
  // The pages and panels work with these objects, so they are declared outside the blocks below
  // and outlive the widgets made there. The two callbacks return fixed answers, so neither waits
  // for a person.
  qt::PageEnvironment environment{language, requests, panels, clock, loop, preferences,
                                  [](const std::string&) { return false; },
                                  [](QWidget*, StringKey) { return true; }};
  // The flag is combined with &=, which does not short-circuit: after one failed picture the later
  // ones are still attempted, and the failure is kept for the exit code.
  bool ok = true;

  {
    auto* page = new qt::CustomDictionaryPage(environment);
    Host host(page);
    // The list arrives through the event loop, so the page needs this time before its rows can be
    // drawn or used by index.
    pump(600);
    ok &= save(&host.window, folder, "custom_dictionary");
    page->model().setSelectedRowID(page->model().list().rows.at(2).id);
    pump(50);
    ok &= save(&host.window, folder, "custom_dictionary_selected");
    typeInto(page->filterField(), "tsh");
    pump(600);
    ok &= save(&host.window, folder, "custom_dictionary_filtered");
    // No word in kWords contains "zzz", so this gives the picture of a search without matches.
    typeInto(page->filterField(), "zzz");
    pump(600);
    ok &= save(&host.window, folder, "custom_dictionary_no_results");
    // The filter is cleared and the list given time to refill because the next step takes its
    // first row, and front() on an empty list is undefined.
    typeInto(page->filterField(), "");
    pump(600);
    page->openSheet(page->model().list().rows.front());
    pump(100);
    ok &= save(page->entrySheet(), folder, "entry_sheet_edit");
    page->entrySheet()->close();
    // An empty romanisation is what makes CustomDictionaryEntrySheet treat a row as new, so this
    // opens the adding form under a fresh identifier.
    page->openSheet({newEntryID(), "", ""});
    pump(100);
    ok &= save(page->entrySheet(), folder, "entry_sheet_add");
    page->entrySheet()->close();
    // A failed import: the message as its alert.
    page->model().importCSV(data / "missing.csv");
    pump(600);
    // The alert is tested first because save() dereferences its widget. Its absence counts as a
    // failure, since the picture would be missing.
    if (page->chrome().alert()) {
      ok &= save(page->chrome().alert(), folder, "custom_dictionary_import_failed");
      page->chrome().alert()->accept();
    } else {
      std::fprintf(stderr, "no alert for the failed import\n");
      ok = false;
    }
    pump(100);
    // Deleting comes last because the earlier pictures in this block need rows. The words are
    // saved again further down for the settings window.
    page->deleteAllAfterConfirmation();
    pump(600);
    ok &= save(&host.window, folder, "custom_dictionary_empty");
  }
  {
    auto* page = new qt::LearningRecordsPage(environment);
    Host host(page);
    pump(600);
    ok &= save(&host.window, folder, "learning_records");
    if (!page->model().list().rows.empty()) {
      page->openCountSheet(page->model().list().rows.front());
      pump(100);
      ok &= save(page->countSheet(), folder, "count_sheet_frequency");
      page->countSheet()->close();
    }
    // Index 1 switches the list to learned phrases; the wait that follows lets the new rows arrive
    // before they are tested.
    page->kindPicker()->setCurrentIndex(1);
    pump(600);
    if (!page->model().list().rows.empty()) {
      page->model().setSelectedRowID(page->model().list().rows.front().id());
      pump(50);
      ok &= save(&host.window, folder, "learning_records_phrases");
      page->openCountSheet(page->model().list().rows.front());
      pump(100);
      ok &= save(page->countSheet(), folder, "count_sheet_phrase");
      // Index 1 is the tab for copying the record into the custom dictionary, photographed on the
      // same open sheet.
      page->countSheet()->tabs()->setCurrentIndex(1);
      pump(50);
      ok &= save(page->countSheet(), folder, "count_sheet_phrase_adding");
      page->countSheet()->close();
    } else {
      std::fprintf(stderr, "no learned phrase to show\n");
      ok = false;
    }
  }
  {
    auto* panel = new qt::DictionarySearchPanel(language, loop, environment.openLink,
                                                std::make_unique<DictionarySearchModel>(loop));
    // The height of 0 makes Host fit the window to the panel before any search has run.
    Host host(panel, 520, 0);
    pump(400);
    for (const char* query : {"tai", "zzzq"}) {
      typeInto(panel->searchField(), query);
      pump(900);
      // The number of results changes the height the panel asks for, so the window is fitted again
      // after each query.
      host.window.resize(520, host.window.sizeHint().height());
      pump(50);
      // Wrapping one side in std::string compares the characters; two plain char pointers would be
      // compared by address.
      ok &= save(&host.window, folder, query == std::string("tai") ? "search_panel" : "search_panel_no_results");
    }
  }

  for (const auto& word : kWords) client.save({newEntryID(), word.roman, word.hanji});  // the page emptied them
  {
    // The same pages where the program shows them: in the settings window.
    settings::qt::SettingsWindowServices services{preferences, language};
    const auto pages = qt::userDataPageFactories(environment);
    // The lambda keeps its own copy of the factories. Panes other than these two get a null page
    // here, and the search panel is supplied through its own field below.
    services.userDataPage = [pages](settings::SettingsPane pane, QWidget* parent) -> QWidget* {
      if (pane == settings::SettingsPane::customDictionary) return pages.customDictionaryPage(parent);
      if (pane == settings::SettingsPane::learningRecords) return pages.learningRecordsPage(parent);
      return nullptr;
    };
    services.dictionarySearchPanel = pages.dictionarySearchPanel;
    settings::qt::SettingsWindowController controller(services);
    for (const auto pane : {settings::SettingsPane::customDictionary, settings::SettingsPane::learningRecords,
                            settings::SettingsPane::dictionarySources}) {
      // The pane is chosen through the stored preference, which the window shares, and is written
      // before show() on each pass.
      settings::SettingsStore(preferences).setSelectedSettingsPane(pane);
      controller.show();
      controller.window()->resize(settings::SettingsWindowSize::width, 900);
      pump(700);
      if (pane == settings::SettingsPane::dictionarySources) {
        // The panel has no meta-object of its own: found by its object name.
        auto* panel = dynamic_cast<qt::DictionarySearchPanel*>(
            controller.window()->findChild<QWidget*>(QStringLiteral("dictionarySearchPanel")));
        if (panel) {
          typeInto(panel->searchField(), "lau");
          pump(900);
        } else {
          std::fprintf(stderr, "no search panel in the dictionary-sources pane\n");
          ok = false;
        }
      }
      const std::string name = "window_" + std::string(settings::kSettingsPanes.rawValue(pane));
      ok &= save(controller.window(), folder, name.c_str());
    }
    // In Han characters: the window passes the change on to the pages.
    language.setLanguage(strings::DisplayLanguage::hanji);
    settings::SettingsStore(preferences).setSelectedSettingsPane(settings::SettingsPane::learningRecords);
    controller.show();
    pump(700);
    ok &= save(controller.window(), folder, "window_learningRecords_hanji");
  }

  std::error_code ignored;
  // With an error code remove_all reports failure without throwing, so a failed cleanup does not
  // change the exit code.
  fs::remove_all(data, ignored);
  return ok ? 0 : 1;
}
