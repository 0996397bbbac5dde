// The settings window driven with QTest on the offscreen platform: each pane clicked through, and the stored
// preferences checked afterwards.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "shell/settings/qt/about_page.h"
#include "shell/settings/qt/font_page.h"
#include "shell/settings/qt/form_pane.h"
#include "shell/settings/qt/shortcut_pane.h"
#include "shell/settings/qt/tests/settings_fixture.h"
#include "shell/settings/window/appearance_pane.h"
#include "shell/settings/window/general_pane.h"
#include "shell/updates/update_service.h"

namespace palvo::shell::settings::qt {
namespace {

namespace m = platform::modifier;
using strings::DisplayLanguage;

// Drives a real settings window with simulated clicks and key presses and checks that widgets and
// stored preferences follow each other in both directions. A test usually stores the pane to start
// on, calls open(), fetches the shown pane with pane<T>(), acts on its controls, and reads the
// result back through text() or boolean(). The preferences, language, shortcut gate and services
// come from the fixture base, and the controller is built on those services. settle() stands
// between a change and its check, so that pending work has run before anything is compared. A pane
// pointer belongs to the pane shown when it was fetched, so tests fetch a new one after changing
// panes.
struct WindowTest : ::testing::Test, testing::SettingsFixture {
  // The base and the controller member are already built when this body runs. English is set
  // before a window is shown, which lets the tests compare literal titles such as "General".
  WindowTest() { language.setLanguage(DisplayLanguage::english); }

  // Can be called again after the window was closed; the first test relies on getting the same
  // window back, so references to it stay good.
  SettingsWindow& open() {
    controller.show();
    settle();
    return *controller.window();
  }
  // Settles first so that a pending pane change is applied. The search covers direct children of
  // the detail area, and it gives null when the shown pane has another type, which tests use to
  // prove which pane is up.
  template <class T>
  T* pane() {
    settle();
    return controller.window()->detail()->findChild<T*>(QString(), Qt::FindDirectChildrenOnly);
  }
  // Finds the row by the pane value stored under UserRole, not by text or position, so it works in
  // any display language. A pane without a row gets no click and no error. The click goes to the
  // viewport because visualItemRect() answers in viewport coordinates.
  void clickSidebar(SettingsPane pane) {
    auto* sidebar = controller.window()->sidebar();
    for (int i = 0; i < sidebar->count(); ++i) {
      if (sidebar->item(i)->data(Qt::UserRole).toInt() == static_cast<int>(pane)) {
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(sidebar->item(i)).center());
      }
    }
    settle();
  }
  // Chooses option `index` of a picker the way the keyboard does, which reports it as the user's choice.
  void choose(QComboBox* picker, int index) {
    // A failed ASSERT in a helper leaves the helper, not the test that called it; the calling test
    // goes on.
    ASSERT_NE(picker, nullptr);
    // Each arrow key moves the choice one step: from 0 to index 2 takes two presses of Down. The
    // index must be one the picker has, since the loops end only when it is reached.
    picker->setFocus();
    while (picker->currentIndex() < index) QTest::keyClick(picker, Qt::Key_Down);
    while (picker->currentIndex() > index) QTest::keyClick(picker, Qt::Key_Up);
    settle();
  }
  // Keeps three cases apart: true, false, and nothing for a missing or non-boolean value.
  // Comparing with false therefore proves that false was written, not that the key is absent.
  std::optional<bool> boolean(std::string_view key) const {
    const auto value = preferences.object(key);
    if (!value || !value->boolean()) return std::nullopt;
    return *value->boolean();
  }

  // Declared in the derived struct, so it is built after the fixture's services and destroyed
  // before them.
  SettingsWindowController controller{services};
};

TEST_F(WindowTest, TheStoredPaneDrivesSidebarDetailAndTitle) {
  SettingsWindow& window = open();
  EXPECT_EQ(window.shownPane(), SettingsPane::general);
  EXPECT_EQ(window.windowTitle(), "General");
  EXPECT_EQ(window.sidebar()->currentItem()->text(), "General");
  // The about pane is not among these rows, which is why clickSidebar() cannot reach it and the
  // test stores it directly below.
  EXPECT_EQ(window.sidebar()->count(), 7);
  EXPECT_EQ(window.sidebar()->width(), 215);

  clickSidebar(SettingsPane::shortcuts);
  // The click has to reach the store as well as the screen, so the stored name is checked along
  // with the pane and the title.
  EXPECT_EQ(text("selectedSettingsPane"), "shortcuts");
  EXPECT_NE(pane<ShortcutPane>(), nullptr);
  EXPECT_EQ(window.windowTitle(), "Shortcuts");

  // The about command while the window is open: the about page, no sidebar row, its title.
  SettingsStore(preferences).setSelectedSettingsPane(SettingsPane::about);
  settle();
  EXPECT_NE(pane<AboutPage>(), nullptr);
  // The Shortcuts row was selected before; it must lose its selection, or the sidebar would name a
  // pane that is not shown.
  EXPECT_EQ(window.sidebar()->selectedItems().size(), 0);
  EXPECT_EQ(window.windowTitle(), "About the Keyboard");
  // A later opening keeps the about page; a click on a row leaves it.
  window.close();
  open();
  EXPECT_NE(pane<AboutPage>(), nullptr);
  // Closing hides the window without replacing it, so the reference taken at the top is still the
  // live window.
  EXPECT_EQ(controller.window(), &window);
  clickSidebar(SettingsPane::appearance);
  EXPECT_NE(pane<FormPane>(), nullptr);
  EXPECT_EQ(text("selectedSettingsPane"), "appearance");

  // A stored name that matches no pane falls back to the general pane, for the title and the
  // sidebar row alike.
  preferences.set("selectedSettingsPane", "nonsense");
  settle();
  EXPECT_EQ(window.windowTitle(), "General");
  EXPECT_EQ(window.sidebar()->currentItem()->text(), "General");

  // A new display language relabels the open window.
  language.setLanguage(DisplayLanguage::hanji);
  settle();
  // Expected titles come from the resolver, so the check follows the string table instead of
  // repeating translated text here.
  EXPECT_EQ(window.windowTitle().toStdString(), language.resolver().text(strings::StringKey::desktopGeneralTab));
  EXPECT_EQ(window.sidebar()->item(2)->text().toStdString(), language.resolver().text(strings::StringKey::desktopShortcutsTab));
}

TEST_F(WindowTest, SizeSavedFrameAndAppearance) {
  SettingsStore store(preferences);
  // The frame must be stored before open(), which reads it. The saved 900 by 300 lies outside the
  // limits on both sides: the width comes down to the maximum 760 and the height goes up to the
  // minimum 470.
  SavedWindowFrame{40, 50, 900, 300}.write(store);
  SettingsWindow& window = open();
  EXPECT_EQ(window.width(), 760);
  EXPECT_EQ(window.height(), 470);
  EXPECT_EQ(window.minimumHeight(), 470);
  EXPECT_EQ(window.maximumWidth(), 760);
  // 640 is above the minimum height, so the resize is kept and must reach the stored frame without
  // closing the window.
  window.resize(760, 640);
  settle();
  EXPECT_EQ(SavedWindowFrame::read(SettingsStore(preferences))->height, 640);

  EXPECT_EQ(window.appearance(), ForcedAppearance::none);
  preferences.set("candidateAppearanceMode", "dark");
  settle();
  EXPECT_EQ(window.appearance(), ForcedAppearance::dark);
  // Lightness runs from 0 to 255. Loose bounds, below 80 for dark and above 200 for light, prove
  // the palette changed without fixing exact colours.
  EXPECT_LT(window.palette().color(QPalette::Window).lightness(), 80);
  preferences.set("candidateAppearanceMode", "light");
  settle();
  EXPECT_GT(window.palette().color(QPalette::Window).lightness(), 200);
  // "auto" forces nothing, which gives the same result as having no stored mode at the start of
  // the test.
  preferences.set("candidateAppearanceMode", "auto");
  settle();
  EXPECT_EQ(window.appearance(), ForcedAppearance::none);
}

TEST_F(WindowTest, GeneralPaneClicksThrough) {
  open();
  auto* form = pane<FormPane>();
  ASSERT_NE(form, nullptr);
  using C = GeneralControl;
  // FormPane is shared by several panes and finds its controls by plain number, so each pane casts
  // its own enum. The same number means a different control on another pane.
  const auto id = [](C c) { return static_cast<int>(c); };

  // These two switches start in opposite states, and a click stores the reverse of what is shown:
  // automatic space goes to true, the candidate window to false. The settle() inside choose()
  // covers both clicks.
  QTest::mouseClick(form->switchControl(id(C::autoSpace)), Qt::LeftButton);
  QTest::mouseClick(form->switchControl(id(C::candidateWindow)), Qt::LeftButton);
  choose(form->picker(id(C::syllableSeparator)), 1);
  choose(form->picker(id(C::inputScript)), 2);
  EXPECT_EQ(boolean("autoSpaceEnabled"), true);
  EXPECT_EQ(boolean("candidateWindowEnabled"), false);
  EXPECT_EQ(text("syllableSeparator"), "space");
  EXPECT_EQ(text("inputMode"), "tps");
  // The phonetic-symbol mode greys out the layout, c and f.
  EXPECT_FALSE(form->picker(id(C::keyboardLayout))->isEnabled());
  // The grey state follows the input script chosen a few lines up, with no click on the affected
  // controls themselves.
  EXPECT_FALSE(form->switchControl(id(C::cAffricate))->isEnabled());
  QTest::mouseClick(form->switchControl(id(C::cAffricate)), Qt::LeftButton);
  // The key must be absent, not merely false: a click on a disabled switch may not write at all.
  EXPECT_FALSE(preferences.object("cAffricateEnabled"));

  // Written by another road (the global shortcut): the pane shows it.
  preferences.set("isTranslateSwapped", false);
  settle();
  // This picker shows a boolean preference, with false as its second option, so a value written
  // elsewhere has to be turned back into an index.
  EXPECT_EQ(form->picker(id(C::outputScript))->currentIndex(), 1);

  // Searched for by object name across the whole window. Another widget type can carry the same
  // name, as the update test shows.
  auto* version = controller.window()->findChild<QPushButton*>("updateControl");
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->text(), "Check for Updates");

  QTest::mouseClick(form->resetRow(), Qt::LeftButton);
  settle();
  // Reset deletes the keys instead of writing default values, so lookups find nothing and the
  // pickers show their defaults. The input script picker goes from index 2 back to 0. The streamed
  // name tells which key survived when a check fails.
  for (const auto name : kGeneralSettingsResetKeys) EXPECT_FALSE(preferences.object(name)) << name;
  EXPECT_EQ(form->picker(id(C::inputScript))->currentIndex(), 0);

  // The language picker relabels the whole window.
  choose(form->picker(id(C::displayLanguage)), 3);
  // The option's language code is stored, not its index: option 3 gives "ja".
  EXPECT_EQ(text("displayLanguage"), "ja");
  EXPECT_EQ(controller.window()->windowTitle().toStdString(),
            language.resolver().text(strings::StringKey::desktopGeneralTab));
  // Without this check the comparison above would also pass if both the resolver and the title had
  // stayed English.
  EXPECT_NE(controller.window()->windowTitle(), "General");
}

TEST_F(WindowTest, AppearanceAndDictionaryPanesClickThrough) {
  SettingsStore(preferences).setSelectedSettingsPane(SettingsPane::appearance);
  open();
  auto* appearance = pane<FormPane>();
  ASSERT_NE(appearance, nullptr);
  choose(appearance->picker(static_cast<int>(AppearanceControl::appearance)), 1);
  choose(appearance->picker(static_cast<int>(AppearanceControl::size)), 4);
  EXPECT_EQ(text("candidateAppearanceMode"), "dark");
  // The size is stored as text holding the size itself, not the option's index: option 4 is
  // written as "23".
  EXPECT_EQ(text("candidateTextSize"), "23");
  EXPECT_EQ(controller.window()->appearance(), ForcedAppearance::dark);
  QTest::mouseClick(appearance->resetRow(), Qt::LeftButton);
  settle();
  // The forced dark look has to go together with its key; the window returns to following the
  // desktop without being reopened.
  EXPECT_FALSE(preferences.object("candidateAppearanceMode"));
  EXPECT_EQ(controller.window()->appearance(), ForcedAppearance::none);

  // The search panel's place: empty until the program hands in its factory, then the panel below the form.
  clickSidebar(SettingsPane::dictionarySources);
  // The appearance and dictionary panes are both FormPane, so a non-null result does not tell them
  // apart by type. The earlier pointer must not be used for the new pane.
  auto* sources = pane<FormPane>();
  ASSERT_NE(sources, nullptr);
  EXPECT_EQ(sources->findChild<QWidget*>("dictionarySearchPanel"), nullptr);
  // The factory gets the parent and returns a widget owned by it. The object name is what lets the
  // checks find the panel.
  controller.window()->setDictionarySearchPanelFactory([](QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName("dictionarySearchPanel");
    panel->setFixedHeight(120);
    return panel;
  });
  // Fetched again, after the settle inside pane(), so the test does not depend on the old form
  // outliving the arrival of the factory.
  sources = pane<FormPane>();
  ASSERT_NE(sources->findChild<QWidget*>("dictionarySearchPanel"), nullptr);

  QTest::mouseClick(sources->switchControl(0), Qt::LeftButton);  // the MOE dictionary off
  EXPECT_EQ(boolean("moeDictEnabled"), false);
  // Switch 13 depends on the MOE dictionary. With that one off it is greyed but still checked, so
  // the dependency does not overwrite the user's own choice.
  SwitchControl* lukang = sources->switchControl(13);
  EXPECT_FALSE(lukang->isEnabled());
  EXPECT_TRUE(lukang->isChecked());
  QTest::mouseClick(sources->switchControl(9), Qt::LeftButton);  // conventional characters on
  EXPECT_EQ(boolean("khiin"), true);
  QTest::mouseClick(sources->resetRow(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(preferences.object("khiin"));
  EXPECT_FALSE(preferences.object("moeDictEnabled"));
  // Reset turns the MOE dictionary back on, and the dependent switch must become usable again on
  // the same form.
  EXPECT_TRUE(sources->switchControl(13)->isEnabled());

  // The user-data pages likewise.
  clickSidebar(SettingsPane::customDictionary);
  // Until a factory is set, a user-data pane shows an empty area instead of a page.
  EXPECT_NE(controller.window()->detail()->findChild<QWidget*>("emptyPaneArea"), nullptr);
  controller.window()->setUserDataPageFactory([](SettingsPane shown, QWidget* parent) {
    auto* page = new QWidget(parent);
    // Naming the page after the pane lets one factory serve both pages and lets the checks see
    // which pane it was asked for.
    page->setObjectName(QString::fromUtf8(kSettingsPanes.rawValue(shown).data()));
    return page;
  });
  settle();
  // The page for the pane already open must appear without another click; the next pane is built
  // through the same factory when it is chosen.
  EXPECT_NE(controller.window()->detail()->findChild<QWidget*>("customDictionary"), nullptr);
  clickSidebar(SettingsPane::learningRecords);
  EXPECT_NE(controller.window()->detail()->findChild<QWidget*>("learningRecords"), nullptr);
}

TEST_F(WindowTest, ShortcutsPaneRecordsThroughTheCore) {
  // With the gate available, isEnabled() can tell the two states apart below: false while a field
  // records, true once the recording has ended.
  gate.setAvailable(true);
  SettingsStore(preferences).setSelectedSettingsPane(SettingsPane::shortcuts);
  SettingsWindow& window = open();
  // A recording ends when the window is deactivated, as checked near the end, so the window is
  // made active first.
  window.activateWindow();
  auto* shortcuts = pane<ShortcutPane>();
  ASSERT_NE(shortcuts, nullptr);
  ShortcutRecorderField* next = shortcuts->composingField("composingShortcut.nextCandidate");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->text(), "TAB");
  // Opening the window records nothing.
  EXPECT_FALSE(next->recorder().isRecording());

  // Pressing the field itself starts a recording, while a press inside clearButtonRect() clears
  // the chord; the point at x 20 is used for the first purpose throughout.
  QTest::mouseClick(next, Qt::LeftButton, {}, QPoint(20, next->height() / 2));
  ASSERT_TRUE(next->recorder().isRecording());
  // The global shortcuts are held back during a recording, otherwise a chord meant for the field
  // could trigger its action instead.
  EXPECT_FALSE(gate.isEnabled());
  EXPECT_EQ(next->text(), "");
  QTest::keyClick(next, Qt::Key_J);  // a bare letter types romanisation: refused with a beep
  EXPECT_EQ(beeps, 1);
  // A refused key leaves the recording open, so the next chord needs no new click.
  EXPECT_TRUE(next->recorder().isRecording());
  QTest::keyClick(next, Qt::Key_Equal, Qt::ControlModifier);
  settle();
  EXPECT_FALSE(next->recorder().isRecording());
  EXPECT_TRUE(gate.isEnabled());
  EXPECT_EQ(text("composingShortcut.nextCandidate"), "Ctrl+=");
  // The field is looked up again by its key, so the check does not depend on the old widget
  // outliving the change.
  EXPECT_EQ(shortcuts->composingField("composingShortcut.nextCandidate")->text(), "Ctrl+=");

  // The same chord recorded for the page-forward field leaves "Next Candidate" empty.
  ShortcutRecorderField* forward = shortcuts->composingField("composingShortcut.pageForward");
  QTest::mouseClick(forward, Qt::LeftButton, {}, QPoint(20, forward->height() / 2));
  QTest::keyClick(forward, Qt::Key_Equal, Qt::ControlModifier);
  settle();
  EXPECT_EQ(text("composingShortcut.pageForward"), "Ctrl+=");
  // A chord belongs to one composing field at a time. The new field wins and the earlier owner
  // loses both its stored value and its label.
  EXPECT_EQ(text("composingShortcut.nextCandidate"), "");
  EXPECT_EQ(shortcuts->composingField("composingShortcut.nextCandidate")->text(), "");

  // Escape ends a recording without change; so does it when the core gives no answer at all.
  QTest::mouseClick(forward, Qt::LeftButton, {}, QPoint(20, forward->height() / 2));
  QTest::keyClick(forward, Qt::Key_Escape);
  EXPECT_FALSE(forward->recorder().isRecording());
  // With no answer from the core, Ctrl+K neither stores anything nor ends the recording. Escape
  // must still work in that state, or the user would be stuck with the global shortcuts held back.
  core_answers_presses = false;
  QTest::mouseClick(forward, Qt::LeftButton, {}, QPoint(20, forward->height() / 2));
  QTest::keyClick(forward, Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(forward->recorder().isRecording());
  QTest::keyClick(forward, Qt::Key_Escape);
  EXPECT_FALSE(forward->recorder().isRecording());
  EXPECT_EQ(text("composingShortcut.pageForward"), "Ctrl+=");
  // Restored because the recordings below need answers from the core again.
  core_answers_presses = true;

  // The clear button empties the field without recording.
  QTest::mouseClick(forward, Qt::LeftButton, {}, forward->clearButtonRect().center());
  settle();
  // A press on the clear button must not also count as a press on the field around it.
  EXPECT_FALSE(forward->recorder().isRecording());
  EXPECT_EQ(text("composingShortcut.pageForward"), "");

  // A global shortcut already used by another action moves; command alone is refused with a beep.
  ShortcutRecorderField* tps = shortcuts->globalField(ShortcutAction::toggleTps);
  // The fixture's counter runs through the whole test, so only the difference from here is
  // meaningful.
  const int beeps_before = beeps;
  QTest::mouseClick(tps, Qt::LeftButton, {}, QPoint(20, tps->height() / 2));
  QTest::keyClick(tps, Qt::Key_C, Qt::MetaModifier);
  EXPECT_EQ(beeps, beeps_before + 1);
  // The refused press left the recording open, so this chord goes to the same field. It was the
  // romanisation shortcut until now, as the reset below confirms by bringing it back.
  QTest::keyClick(tps, Qt::Key_C, Qt::ControlModifier | Qt::MetaModifier);
  settle();
  EXPECT_EQ(shortcuts->globalField(ShortcutAction::toggleTps)->text(), "Ctrl+Super+C");
  EXPECT_EQ(shortcuts->globalField(ShortcutAction::toggleRomanization)->text(), "");
  // The old action has to lose its entry in the registry too; an empty label alone would leave the
  // chord bound to it.
  EXPECT_FALSE(registry.shortcut("toggleRomanization"));

  QTest::mouseClick(shortcuts->resetRow(), Qt::LeftButton);
  settle();
  EXPECT_EQ(shortcuts->globalField(ShortcutAction::toggleRomanization)->text(), "Ctrl+Super+C");
  EXPECT_EQ(shortcuts->composingField("composingShortcut.nextCandidate")->text(), "TAB");
  // The page-forward chord had been cleared by hand, and reset removes that choice as well. One
  // row restores global and composing shortcuts together.
  EXPECT_FALSE(preferences.object("composingShortcut.pageForward"));

  // Assistive technology sees a button with the chord as its value, and can press it and delete the chord.
  ShortcutRecorderField* previous = shortcuts->composingField("composingShortcut.previousCandidate");
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(previous);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  EXPECT_EQ(accessible->text(QAccessible::Value), "Shift+TAB");
  ASSERT_NE(accessible->actionInterface(), nullptr);
  // The press action must start a recording just as a mouse click does. Escape then returns the
  // field to rest before the delete action is tried.
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_TRUE(previous->recorder().isRecording());
  QTest::keyClick(previous, Qt::Key_Escape);
  EXPECT_FALSE(previous->recorder().isRecording());
  accessible->actionInterface()->doAction(ShortcutRecorderField::deleteActionName());
  settle();
  EXPECT_EQ(text("composingShortcut.previousCandidate"), "");
  // An empty chord is spoken as "None", although a visible field without a chord shows no text.
  EXPECT_EQ(accessible->text(QAccessible::Value), "None");

  // The window losing the keyboard ends a recording.
  next = shortcuts->composingField("composingShortcut.nextCandidate");
  QTest::mouseClick(next, Qt::LeftButton, {}, QPoint(20, next->height() / 2));
  ASSERT_TRUE(next->recorder().isRecording());
  // sendEvent() delivers the event at once and does not take ownership, so a local event will do
  // and no settle() is needed before the checks.
  QEvent deactivate(QEvent::WindowDeactivate);
  QCoreApplication::sendEvent(&window, &deactivate);
  EXPECT_FALSE(next->recorder().isRecording());
  EXPECT_TRUE(gate.isEnabled());

  // A recorder that goes away while recording gives the global shortcuts back.
  next = shortcuts->composingField("composingShortcut.nextCandidate");
  QTest::mouseClick(next, Qt::LeftButton, {}, QPoint(20, next->height() / 2));
  // Confirms the gate is closed at this point; otherwise the last check could pass without the
  // recorder having released anything.
  ASSERT_FALSE(gate.isEnabled());
  // Changing the pane takes the recording field away, so it must release the gate as it goes. Do
  // not use `next` after this line.
  clickSidebar(SettingsPane::general);
  settle();
  EXPECT_TRUE(gate.isEnabled());
}

TEST_F(WindowTest, FontPageImportsSelectsFiltersAndRemoves) {
  SettingsStore(preferences).setSelectedSettingsPane(SettingsPane::fontManagement);
  open();
  auto* page = pane<FontPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->table()->rowCount(), 8);  // five built-in typefaces, three installed families
  EXPECT_EQ(page->table()->height(), 268);
  EXPECT_FALSE(page->missingNote()->isVisible());
  // Nothing imported is selected yet. The button becomes usable once the import below is the
  // chosen font.
  EXPECT_FALSE(page->removeButton()->isEnabled());

  // The file holds plain text, so the test rests on its name: the stored value keeps "Kiosk
  // Display.ttf" while the table row drops the extension. The folder has to exist first, because a
  // stream does not create one.
  const auto source = scratch / "incoming" / "Kiosk Display.ttf";
  std::filesystem::create_directories(source.parent_path());
  std::ofstream(source) << "kiosk\n";
  // Set before the click, since this is the file the add button will import. The stream above was
  // a temporary and has already been closed, so the file is complete.
  chosenFontFile = source;
  QTest::mouseClick(page->addButton(), Qt::LeftButton);
  settle();
  // Importing a font also selects it, without a click on its new row.
  EXPECT_EQ(text("fontType"), "custom");
  EXPECT_EQ(text("customFontFile"), "Kiosk Display.ttf");
  EXPECT_TRUE(page->removeButton()->isEnabled());

  // Clicking a row of an installed family with two faces writes it and offers the weights.
  const auto rowOf = [&](const QString& title) {
    // Rows move when fonts are added or filtered, so they are looked up by title each time; -1
    // means no such title.
    for (int r = 0; r < page->table()->rowCount(); ++r)
      if (page->table()->item(r, 0)->text() == title) return r;
    return -1;
  };
  const int sans = rowOf("DejaVu Sans");
  // Stops the test here when the family is missing, because row -1 has no item to click.
  ASSERT_GE(sans, 0);
  QTest::mouseClick(page->table()->viewport(), Qt::LeftButton, {},
                    page->table()->visualItemRect(page->table()->item(sans, 0)).center());
  settle();
  EXPECT_EQ(text("fontType"), "installed");
  EXPECT_EQ(text("installedFontFamily"), "DejaVu Sans");
  // isVisibleTo() asks whether the picker would show if the page did, so the result does not
  // depend on the state of the window around it.
  ASSERT_TRUE(page->weightPicker()->isVisibleTo(page));
  choose(page->weightPicker(), 1);
  EXPECT_EQ(text("installedFontFace"), "Bold");

  // Typing in the filter narrows the table.
  QTest::keyClicks(page->filterField(), "mono");
  settle();
  // Lower-case "mono" finds "DejaVu Sans Mono", so case is ignored, and plain "DejaVu Sans" drops
  // out. The count is asserted because the next line reads row 0.
  ASSERT_EQ(page->table()->rowCount(), 1);
  EXPECT_EQ(page->table()->item(0, 0)->text(), "DejaVu Sans Mono");
  // One Backspace for each of the four letters; the filter must be empty again before the imported
  // font can be found among all rows.
  for (int i = 0; i < 4; ++i) QTest::keyClick(page->filterField(), Qt::Key_Backspace);
  settle();
  EXPECT_EQ(page->model().filter(), "");

  // Removing the selected import goes back to the system font.
  const int kiosk = rowOf("Kiosk Display");
  QTest::mouseClick(page->table()->viewport(), Qt::LeftButton, {},
                    page->table()->visualItemRect(page->table()->item(kiosk, 0)).center());
  settle();
  ASSERT_TRUE(page->removeButton()->isEnabled());
  QTest::mouseClick(page->removeButton(), Qt::LeftButton);
  settle();
  EXPECT_EQ(text("fontType"), "system");
  // The import had made nine rows; removing it brings back the eight from the start, and no alert
  // is raised on the way.
  EXPECT_EQ(page->table()->rowCount(), 8);
  EXPECT_EQ(page->alert(), nullptr);

  // A stored file that is not in the library shows the note.
  preferences.set("fontType", "custom");
  preferences.set("customFontFile", "gone.ttf");
  settle();
  // The note needs both values: a custom font type and a file name that the library does not hold.
  EXPECT_TRUE(page->missingNote()->isVisibleTo(page));
}

TEST_F(WindowTest, AboutPageLinks) {
  SettingsStore(preferences).setSelectedSettingsPane(SettingsPane::about);
  open();
  auto* about = pane<AboutPage>();
  ASSERT_NE(about, nullptr);
  // Asserted because the test goes on to use positions 0, 2 and 7.
  ASSERT_EQ(about->links().size(), 8u);
  QTest::mouseClick(about->links()[2], Qt::LeftButton, {}, QPoint(about->links()[2]->width() / 2, 10));
  ASSERT_EQ(opened.size(), 1u);
  // rfind() with position 0 looks only at the start of the string, so a result of 0 means "begins
  // with".
  EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
  EXPECT_FALSE(about->links()[2]->failureAlert().failedLink());
  about->links()[7]->click();  // the contact address opens with the mail client
  EXPECT_EQ(opened.back().rfind("mailto:", 0), 0u);
  // From here the desktop refuses to open links, and the button has to report the failure itself.
  desktopOpens = false;
  about->links()[0]->click();
  ASSERT_TRUE(about->links()[0]->failureAlert().failedLink());
  // The buttons stand in the same order as the entries of aboutLinks(), so position 0 names the
  // same link in both.
  EXPECT_EQ(*about->links()[0]->failureAlert().failedLink(), *aboutLinks()[0].url);
  about->links()[0]->failureAlert().dismiss();
  // Each entry must hold a link that parsed. The title key is printed as a number to identify the
  // one that failed.
  for (const auto& link : aboutLinks()) EXPECT_TRUE(link.url) << static_cast<int>(link.titleKey);
}

TEST_F(WindowTest, GeneralPaneUpdateRowFollowsTheUpdateService) {
  SettingsStore settings(preferences);
  // The service below works on these objects. Locals are destroyed in reverse order, so it goes
  // before the things it uses; keep it declared last.
  platform::testing::ScriptedHttp http(loop);
  platform::testing::RecordingNotifications notifications;
  platform::testing::ScriptedDesktopServices desktop;
  platform::testing::ScriptedChildProcesses processes(loop);
  // The feed offers 1.5 while the service is told it runs 1.4.2, so a check must find a newer
  // version.
  const std::string feed = R"({"version":"1.5","downloadPageURL":"https://palvokeyboard.tw/download"})";
  // The scripted answer is keyed by address and has to match the feed address handed to the
  // service below exactly.
  http.answers["https://h/feed"] = platform::HttpResponse{200, "https://h/feed", {feed.begin(), feed.end()}};
  const auto cache = scratch / "cache";
  updates::UpdateService service({http, notifications, desktop, processes, loop, clock, settings, language, cache,
                                  "1.4.2", [this] { return controller.isVisible(); }, "https://h/feed"});
  // Handed over before open(), so that the first show already has the service to work with.
  controller.services().updates = &service;

  open();
  // The one offer of update notices was made (and remembered) on the first show.
  EXPECT_TRUE(SettingsStore(preferences).boolean(keys::hasOfferedUpdateNotifications));
  auto* check = controller.window()->findChild<QPushButton*>("updateControl");
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->isEnabled());
  EXPECT_NE(controller.window()->findChild<QLabel*>(), nullptr);
  QTest::mouseClick(check, Qt::LeftButton);
  settle();
  // One click makes exactly one request, and opening the window by itself made none.
  ASSERT_EQ(http.requests.size(), 1u);
  ASSERT_TRUE(service.checker().pendingUpdate());
  settle();
  // The waiting version with the download page (this build cannot install by itself).
  auto* download = controller.window()->findChild<ExternalLinkButton*>("updateControl");
  // The control with this name is now a link button instead of a plain push button. The search is
  // by type as well as name, so finding it proves the swap.
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(download->text(), "Download");
  download->click();
  EXPECT_EQ(opened.back(), "https://palvokeyboard.tw/download");
  // The label has no name to search by, so every label in the window is compared and one match is
  // enough.
  bool shows_pending = false;
  for (auto* label : controller.window()->findChildren<QLabel*>()) shows_pending |= label->text() == "Version 1.5 is available";
  EXPECT_TRUE(shows_pending);
  // The window is closed and settled before the service is taken away. The controller is a member
  // and outlives this function's locals, so its pointer must not be left on the service.
  controller.window()->close();
  settle();
  controller.services().updates = nullptr;  // the service goes first here; in the program it outlives the window
}

// Ends the shared application once, after the last test and before static objects are destroyed.
struct ApplicationEnvironment : ::testing::Environment {
  void TearDown() override { testing::endApplication(); }
};
// Runs during static initialisation, ahead of the tests. The framework takes ownership of the
// environment, so nothing here deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace
}  // namespace palvo::shell::settings::qt
