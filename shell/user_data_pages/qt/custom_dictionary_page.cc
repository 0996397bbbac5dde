/*
 * Builds the custom-dictionary page and keeps its widgets in step with the model. User actions go
 * to the model, whose observer calls refresh(), which rewrites the table, count, controls and
 * message from the model's state. Typing updates the filter at once, but the reload waits until
 * the text settles. A guard flag keeps the table's own selection signals during refresh() from
 * flowing back into the model.
 */
#include "shell/user_data_pages/qt/custom_dictionary_page.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/settings/settings_key.h"
#include "shell/platform/qt/romanisation_font.h"

namespace palvo::shell::user_data_pages::qt {
// The model and the timer take their references from env_, because the parameter has already been
// moved from.
CustomDictionaryPage::CustomDictionaryPage(PageEnvironment environment, QWidget* parent)
    : QWidget(parent),
      env_(std::move(environment)),
      model_(env_.requests, env_.panels, env_.clock),
      settle_(env_.loop, kFilterSettle, [this] {
        // The old page number belonged to the previous filter's matches, so a settled filter
        // starts again at the first page.
        model_.setPage(0);
        model_.load();
      }) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* form = new settings::qt::GroupedForm;
  outer->addWidget(form);

  // The switch writes the preference only; the page stays usable while it is off.
  auto* switchSection = addSection(form, nullptr);
  enabledLabel_ = settings::qt::formLabel({});
  enabled_ = new settings::qt::SwitchControl;
  settings::SettingsStore store(env_.preferences);
  enabled_->setChecked(store.boolean(settings::keys::customDictEnabled));
  // Connected after setChecked(), so restoring the stored state does not write the preference
  // back.
  connect(enabled_, &QAbstractButton::toggled, this, [this](bool on) {
    settings::SettingsStore(env_.preferences).set(settings::keys::customDictEnabled, on);
  });
  switchSection->addRow(enabledLabel_, enabled_);

  entriesTitle_ = new QLabel;
  count_ = new QLabel;
  auto* entries = addSection(form, headerRow(entriesTitle_, count_));
  filter_ = new settings::qt::SearchField(env_.language, StringKey::dictionarySearchPlaceholder,
                                          [this](const std::string& typed) {
                                            // The model gets the text before the wait restarts, so
                                            // the delayed load already uses the new filter.
                                            model_.setFilter(typed);
                                            settle_.textChanged(typed);
                                          });
  showRomanisation(filter_);
  entries->addWide(padded(filter_));
  table_ = new QTableWidget(0, 2);
  table_->setFixedHeight(kTableHeight);
  table_->setAlternatingRowColors(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  table_->horizontalHeader()->setHighlightSections(false);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->setFrameShape(QFrame::NoFrame);
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    // Refilling the table in refresh() can emit this signal too. Without the guard, shrinking the
    // table would overwrite the model's selection.
    if (syncing_) return;
    const auto selected = table_->selectionModel()->selectedRows();
    const CustomDictionaryRow* row = selected.isEmpty() ? nullptr : rowAt(selected.front().row());
    // The id is stored rather than the table row, so the selection follows the entry when a reload
    // moves it.
    model_.setSelectedRowID(row ? std::optional<std::string>(row->id) : std::nullopt);
  });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int tableRow, int) {
    if (const auto* row = rowAt(tableRow)) openSheet(*row);
  });
  connect(table_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) { showContextMenu(at); });
  // The label is a child of the viewport and belongs to no layout, so its geometry is set by hand
  // in resizeEvent() and refresh().
  empty_ = new QLabel(table_->viewport());
  empty_->setAlignment(Qt::AlignCenter);
  entries->addWide(padded(table_, 2));
  // Adding opens the sheet on a blank entry with a fresh id. Removing looks the selection up at
  // the moment of the click and does nothing if that row is no longer listed.
  controls_ = new ListControls(
      env_.language,
      {.addLabel = StringKey::dictionaryAddEntry,
       .add = [this] { openSheet({newEntryID(), "", ""}); },
       .remove =
           [this] {
             if (const auto* row = model_.list().selectedRow()) model_.deleteRow(*row);
           },
       .rowActionLabel = std::nullopt,
       .rowAction = {},
       .backward = [this] { model_.pageBackward(); },
       .forward = [this] { model_.pageForward(); }});
  entries->addWide(padded(controls_));

  auto* actions = addSection(form, nullptr);
  import_ = textButton([this] {
    if (panelHostVisible(this)) model_.importCSV();
  });
  export_ = textButton([this] {
    if (panelHostVisible(this)) model_.exportCSV();
  });
  actions->addWide(padded(importExportRow(import_, export_)));
  deleteAll_ = new settings::qt::WideActionRow(env_.language, StringKey::dictionaryDeleteAll,
                                               [this] { deleteAllAfterConfirmation(); },
                                               settings::qt::WideActionRow::Role::destructive);
  actions->addWide(padded(deleteAll_));
  form->finish();

  chrome_ = new PageChrome(this, form, env_.language, env_.loop);
  // Set only now, because refresh() uses the controls and the chrome, and the chrome is built
  // last.
  model_.setObserver([this] { refresh(); });
  retranslate();
  refresh();
}

void CustomDictionaryPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each showing schedules a load one delay later, which also returns to the first page; the
  // constructor itself loads nothing.
  settle_.start(model_.filter());
}

void CustomDictionaryPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A wait cut short here loses nothing: the model already holds the typed filter, and the next
  // showing starts from it.
  settle_.stop();
}

void CustomDictionaryPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
}

void CustomDictionaryPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  empty_->setGeometry(table_->viewport()->rect());
}

void CustomDictionaryPage::deleteAllAfterConfirmation() {
  // One click must not erase what a person built over months.
  if (env_.confirmErase(this, StringKey::dictionaryDeleteAll)) model_.deleteAll();
}

void CustomDictionaryPage::openSheet(const CustomDictionaryRow& row) {
  // One sheet at a time: an open one is closed before its pointer is overwritten. The QPointer
  // becomes null by itself once a dialog is destroyed.
  if (sheet_) sheet_->close();
  sheet_ = new EntrySheetDialog(env_.language, row, [this](CustomDictionaryRow saved) { return model_.save(saved); }, this);
  // open() returns at once, so a save arrives later through the callback, which passes the result
  // of model_.save() back to the dialog.
  sheet_->open();
}

// Null for an index outside the rows, including the -1 that QTableWidget::rowAt() gives below the
// last row. The pointer is valid only until the next load replaces the rows.
const CustomDictionaryRow* CustomDictionaryPage::rowAt(int tableRow) const {
  const auto& rows = model_.list().rows;
  if (tableRow < 0 || tableRow >= static_cast<int>(rows.size())) return nullptr;
  return &rows[static_cast<std::size_t>(tableRow)];
}

void CustomDictionaryPage::showContextMenu(const QPoint& at) {
  const CustomDictionaryRow* found = rowAt(table_->rowAt(at.y()));
  if (!found) return;  // no menu below the rows
  // Copied because exec() runs an event loop: a load landing while the menu is open replaces the
  // rows and would leave `found` dangling.
  const CustomDictionaryRow row = *found;
  QMenu menu(this);
  menu.addAction(pageText(env_.language, StringKey::dictionaryEditEntry), this, [this, row] { openSheet(row); });
  menu.addAction(pageText(env_.language, StringKey::commonDelete), this, [this, row] { model_.deleteRow(row); });
  // The requested position is in viewport coordinates, so it is the viewport, not the table, that
  // maps it to the screen.
  menu.exec(table_->viewport()->mapToGlobal(at));
}

void CustomDictionaryPage::retranslate() {
  enabledLabel_->setText(pageText(env_.language, StringKey::dictionaryCustomDictEnabled));
  entriesTitle_->setText(pageText(env_.language, StringKey::desktopEntriesSection));
  table_->setHorizontalHeaderLabels(
      {pageText(env_.language, StringKey::dictionaryRomanLabel), pageText(env_.language, StringKey::dictionaryHanziLabel)});
  import_->setText(pageText(env_.language, StringKey::dictionaryImportCSV));
  export_->setText(pageText(env_.language, StringKey::dictionaryExportCSV));
  controls_->retranslate();
  chrome_->retranslate();
  // The empty-state text is set in refresh(), so it too needs a new pass after a language change.
  refresh();
}

void CustomDictionaryPage::refresh() {
  const auto& list = model_.list();
  // Held until the selection is restored, since resizing, selecting and clearing can all emit
  // itemSelectionChanged.
  syncing_ = true;
  table_->setRowCount(static_cast<int>(list.rows.size()));
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  const QFont romanisation = platform::qt::romanisationFont(table_->font());
  int selectedRow = -1;
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    const auto& row = list.rows[i];
    auto* roman = new QTableWidgetItem(QString::fromStdString(row.roman));
    roman->setForeground(secondary);
    roman->setFont(romanisation);
    // The table takes ownership and deletes the item it replaces, so old items are not freed here.
    table_->setItem(static_cast<int>(i), 0, roman);
    table_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::fromStdString(row.hanji)));
    if (list.selectedID == row.id) selectedRow = static_cast<int>(i);
  }
  if (selectedRow >= 0)
    table_->selectRow(selectedRow);
  else
    table_->clearSelection();
  syncing_ = false;

  // With 3 matches among 120 entries this reads "3 / 120"; when everything matches it reads "120".
  count_->setText(QString::fromStdString(list.countLabel()));
  if (list.rows.empty()) {
    // The flag tells whether a filter is set, which separates a search without matches from an
    // empty dictionary.
    showEmptyState(empty_, env_.language, !model_.filter().empty(), StringKey::dictionaryCustomDictEmpty);
    empty_->setGeometry(table_->viewport()->rect());
    empty_->show();
  } else {
    empty_->hide();
  }
  // The page is zero-based and the page count is at least 1: 23 matches give (23 + 9) / 10 = 3
  // pages, numbered 0 to 2.
  controls_->update(list.selectedRow() != nullptr, false, false, list.page, list.pageCount());
  filter_->setBoundText(model_.filter());
  chrome_->follow(model_.activity());
  chrome_->show(model_.message(), [this] { model_.dismissMessage(); });
}

}  // namespace palvo::shell::user_data_pages::qt
