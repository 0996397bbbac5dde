/*
 * Shows stored learning records one page at a time and lets the user filter, recount, delete, back
 * up and clear them. Input handlers change model_, and the model's observer calls refresh(), which
 * copies the model's state back into the widgets. While the code itself writes to the pickers and
 * the table, syncing_ is true, so their handlers don't take those writes for user input. A new
 * kind, order or settled filter goes back to page 0 before loading. Texts are set in
 * retranslate(), which ends in refresh() and so also fills the page for the first time.
 */
#include "shell/user_data_pages/qt/learning_records_page.h"

#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>
#include "shell/platform/qt/romanisation_font.h"

namespace palvo::shell::user_data_pages::qt {
// Builds the sections from top to bottom, then connects the model. The chrome, the controls and
// the table must exist before the observer is set and retranslate() runs, because refresh() uses
// them without null checks.
LearningRecordsPage::LearningRecordsPage(PageEnvironment environment, QWidget* parent)
    : QWidget(parent),
      env_(std::move(environment)),
      model_(env_.requests, settings::SettingsStore(env_.preferences), env_.panels, env_.clock),
      settle_(env_.loop, kFilterSettle, [this] {
        // The filter may leave fewer pages than before, so loading starts again at the first one.
        model_.setPage(0);
        model_.load();
      }) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* form = new settings::qt::GroupedForm;
  outer->addWidget(form);

  auto* pickers = addSection(form, nullptr);
  kindLabel_ = settings::qt::formLabel({});
  orderLabel_ = settings::qt::formLabel({});
  kind_ = new QComboBox;
  order_ = new QComboBox;
  // The items are added without text to fix the indexes, and retranslate() names them. Index 0 is
  // frequency or most used, index 1 is learned phrase or most recent, and the handlers and
  // refresh() rely on this same mapping.
  for (int i = 0; i < 2; ++i) {
    kind_->addItem({});
    order_->addItem({});
  }
  // Set before the signals are connected, so choosing the stored values does not start a load.
  kind_->setCurrentIndex(model_.kind() == engine::LEARNING_RECORD_KIND_LEARNED_PHRASE ? 1 : 0);
  order_->setCurrentIndex(model_.order() == engine::LEARNING_RECORD_ORDER_MOST_RECENT ? 1 : 0);
  connect(kind_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (syncing_) return;
    const auto before = model_.kind();
    model_.setKind(index == 1 ? engine::LEARNING_RECORD_KIND_LEARNED_PHRASE : engine::LEARNING_RECORD_KIND_FREQUENCY);
    // The model is asked again after the call, so records are loaded only if its kind really
    // changed.
    if (model_.kind() != before) showFromFirstPage();
  });
  connect(order_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (syncing_) return;
    const auto before = model_.order();
    model_.setOrder(index == 1 ? engine::LEARNING_RECORD_ORDER_MOST_RECENT : engine::LEARNING_RECORD_ORDER_MOST_USED);
    if (model_.order() != before) showFromFirstPage();
  });
  pickers->addRow(kindLabel_, kind_);
  pickers->addRow(orderLabel_, order_);

  entriesTitle_ = new QLabel;
  count_ = new QLabel;
  auto* records = addSection(form, headerRow(entriesTitle_, count_));
  filter_ = new settings::qt::SearchField(env_.language, StringKey::dictionarySearchPlaceholder,
                                          [this](const std::string& typed) {
                                            // The model holds the new filter at once, but loading
                                            // waits for settle_, so typing several letters quickly
                                            // does not ask for records at each one.
                                            model_.setFilter(typed);
                                            settle_.textChanged(typed);
                                          });
  showRomanisation(filter_);
  records->addWide(padded(filter_));
  table_ = new QTableWidget(0, 4);
  table_->setFixedHeight(kTableHeight);
  table_->setAlternatingRowColors(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  table_->setFrameShape(QFrame::NoFrame);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  auto* header = table_->horizontalHeader();
  header->setHighlightSections(false);
  // The two text columns share the spare width, while count and last use start at the fixed widths
  // below and can be dragged by the user.
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  header->setSectionResizeMode(1, QHeaderView::Stretch);
  header->setSectionResizeMode(2, QHeaderView::Interactive);
  header->setSectionResizeMode(3, QHeaderView::Interactive);
  header->setMinimumSectionSize(40);
  table_->setColumnWidth(2, 56);
  table_->setColumnWidth(3, 96);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The model remembers the selection by record id rather than by row number, so refresh() can
  // find the same record again at another position. With nothing selected the id is cleared.
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    if (syncing_) return;
    const auto selected = table_->selectionModel()->selectedRows();
    const auto* row = selected.isEmpty() ? nullptr : rowAt(selected.front().row());
    model_.setSelectedRowID(row ? std::optional<std::int64_t>(row->id()) : std::nullopt);
  });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int tableRow, int) {
    if (const auto* row = rowAt(tableRow)) openCountSheet(*row);
  });
  connect(table_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) { showContextMenu(at); });
  // A child of the viewport, outside any layout, so that it lies over the table's empty area. Its
  // geometry therefore has to be set by hand, in resizeEvent() and refresh().
  empty_ = new QLabel(table_->viewport());
  empty_->setAlignment(Qt::AlignCenter);
  records->addWide(padded(table_, 2));
  // This page has no add button, since records are not typed in here. The remove and row actions
  // look up the selected record at the moment of the click and do nothing if there is none.
  controls_ = new ListControls(
      env_.language,
      {.addLabel = std::nullopt,
       .add = {},
       .remove =
           [this] {
             if (const auto* row = model_.list().selectedRow()) model_.deleteRecord(*row);
           },
       .rowActionLabel = StringKey::dictionaryLearningRecordsAddToCustomDictionary,
       .rowAction =
           [this] {
             if (const auto* row = model_.list().selectedRow()) openEntrySheet(*row);
           },
       .backward = [this] { model_.pageBackward(); },
       .forward = [this] { model_.pageForward(); }});
  records->addWide(padded(controls_));

  backupTitle_ = new QLabel;
  auto* backup = addSection(form, headerRow(backupTitle_, nullptr));
  import_ = textButton([this] {
    // Import and export start only while the page's window is visible.
    if (panelHostVisible(this)) model_.importBackup();
  });
  export_ = textButton([this] {
    if (panelHostVisible(this)) model_.exportBackup();
  });
  backup->addWide(padded(importExportRow(import_, export_)));

  auto* clearSection = addSection(form, nullptr);
  clear_ = new settings::qt::WideActionRow(env_.language, StringKey::dictionaryClearLearningRecords,
                                           [this] { clearAfterConfirmation(); },
                                           settings::qt::WideActionRow::Role::destructive);
  clearSection->addWide(padded(clear_));
  form->finish();

  // The chrome takes the form as the content to disable during long work, and the page itself as
  // the parent of its overlay and alerts.
  chrome_ = new PageChrome(this, form, env_.language, env_.loop);
  model_.setObserver([this] { refresh(); });
  retranslate();
}

// Starts settle_ from the filter the model already holds. hideEvent() stops it again, so the two
// calls must stay paired.
void LearningRecordsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  settle_.start(model_.filter());
}

void LearningRecordsPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  settle_.stop();
}

void LearningRecordsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
}

void LearningRecordsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  empty_->setGeometry(table_->viewport()->rect());
}

// The page number is reset first because load() follows at once: a page 4 of the old list may not
// exist in the new one.
void LearningRecordsPage::showFromFirstPage() {
  model_.setPage(0);
  model_.load();
}

void LearningRecordsPage::clearAfterConfirmation() {
  // One click must not erase what a person built over months.
  if (env_.confirmErase(this, StringKey::dictionaryClearLearningRecords)) model_.clearAll();
}

// Only one count sheet is kept, so an earlier one is closed first. The callbacks hold copies of
// the record because the list can be reloaded while the sheet is open, and they hand the model's
// result back to the sheet.
void LearningRecordsPage::openCountSheet(const engine::LearningRecord& record) {
  if (countSheet_) countSheet_->close();
  countSheet_ = new CountSheetDialog(
      env_.language, record, [this, record](std::int64_t count) { return model_.setCount(record, count); },
      [this, record](std::string roman, std::string hanji) {
        return model_.addToCustomDictionary(record, roman, hanji);
      },
      this);
  countSheet_->open();
}

void LearningRecordsPage::openEntrySheet(const engine::LearningRecord& record) {
  if (entrySheet_) entrySheet_->close();
  // The adding form over a new row that starts from the record's texts.
  CustomDictionaryRow row{newEntryID(), record.tl(), record.text()};
  // Only the two texts of the saved row are passed on. The id made by newEntryID() serves the form
  // and does not reach the model from here.
  entrySheet_ = new EntrySheetDialog(env_.language, row, [this, record](CustomDictionaryRow saved) {
    return model_.addToCustomDictionary(record, saved.roman, saved.hanji);
  }, this, /*isNew=*/true);
  entrySheet_->open();
}

// Maps a table row to its record, relying on refresh() to fill the table in list order. A number
// outside the list gives null: with ten records, 0 to 9 are valid, and the -1 that Qt returns for
// a point below the last row is not. The pointer leads into the model's list, so it must not be
// kept once the rows can change.
const engine::LearningRecord* LearningRecordsPage::rowAt(int tableRow) const {
  const auto& rows = model_.list().rows;
  if (tableRow < 0 || tableRow >= static_cast<int>(rows.size())) return nullptr;
  return &rows[static_cast<std::size_t>(tableRow)];
}

void LearningRecordsPage::showContextMenu(const QPoint& at) {
  const auto* found = rowAt(table_->rowAt(at.y()));
  if (!found) return;
  // A copy, because exec() below runs its own event loop and the model's list may be replaced
  // while the menu is open.
  const engine::LearningRecord record = *found;
  QMenu menu(this);
  menu.addAction(pageText(env_.language, StringKey::dictionaryLearningRecordsEditCount), this,
                 [this, record] { openCountSheet(record); });
  if (record.can_add_to_custom_dictionary())
    menu.addAction(pageText(env_.language, StringKey::dictionaryLearningRecordsAddToCustomDictionary), this,
                   [this, record] { openEntrySheet(record); });
  menu.addAction(pageText(env_.language, StringKey::commonDelete), this, [this, record] { model_.deleteRecord(record); });
  // The point is relative to the table's viewport, not to the page, so it is mapped from there.
  menu.exec(table_->viewport()->mapToGlobal(at));
}

void LearningRecordsPage::retranslate() {
  kindLabel_->setText(pageText(env_.language, StringKey::dictionaryLearningRecords));
  orderLabel_->setText(pageText(env_.language, StringKey::dictionaryLearningRecordsOrder));
  // Guards the pickers' handlers while the item texts change.
  syncing_ = true;
  kind_->setItemText(0, pageText(env_.language, StringKey::dictionaryLearningRecordsFrequency));
  kind_->setItemText(1, pageText(env_.language, StringKey::dictionaryLearningRecordsPhrases));
  order_->setItemText(0, pageText(env_.language, StringKey::dictionaryLearningRecordsOrderMostUsed));
  order_->setItemText(1, pageText(env_.language, StringKey::dictionaryLearningRecordsOrderMostRecent));
  syncing_ = false;
  entriesTitle_->setText(pageText(env_.language, StringKey::desktopEntriesSection));
  table_->setHorizontalHeaderLabels({pageText(env_.language, StringKey::dictionaryRomanLabel),
                                     pageText(env_.language, StringKey::dictionaryHanziLabel),
                                     pageText(env_.language, StringKey::dictionaryLearningRecordsCount),
                                     pageText(env_.language, StringKey::dictionaryLearningRecordsLastUsed)});
  backupTitle_->setText(pageText(env_.language, StringKey::dictionaryBackupRestore));
  import_->setText(pageText(env_.language, StringKey::dictionaryImportBackup));
  export_->setText(pageText(env_.language, StringKey::dictionaryExportBackup));
  controls_->retranslate();
  chrome_->retranslate();
  // Needed for the texts that are not set above, such as the empty state's.
  refresh();
}

// Copies the model's state into the widgets and may be called at any time after construction. The
// part that touches the pickers and the table runs with syncing_ set; an early return added there
// would leave the flag on and make the page deaf to input.
void LearningRecordsPage::refresh() {
  const auto& list = model_.list();
  syncing_ = true;
  kind_->setCurrentIndex(model_.kind() == engine::LEARNING_RECORD_KIND_LEARNED_PHRASE ? 1 : 0);
  order_->setCurrentIndex(model_.order() == engine::LEARNING_RECORD_ORDER_MOST_RECENT ? 1 : 0);
  // Drops surplus rows. In the rows that stay, setItem() takes ownership of the new item and
  // deletes the old one.
  table_->setRowCount(static_cast<int>(list.rows.size()));
  const QColor secondary = palette().color(QPalette::PlaceholderText);
  // The system font's digits are of one width already (Qt 6.4 cannot ask for tabular figures).
  const QFont digits = table_->font();
  const QFont romanisation = platform::qt::romanisationFont(table_->font());
  int selectedRow = -1;
  for (std::size_t i = 0; i < list.rows.size(); ++i) {
    const auto& record = list.rows[i];
    const int r = static_cast<int>(i);
    auto* roman = new QTableWidgetItem(QString::fromStdString(record.tl()));
    roman->setForeground(secondary);
    roman->setFont(romanisation);
    table_->setItem(r, 0, roman);
    table_->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(record.text())));
    auto* count = new QTableWidgetItem(QString::number(record.count()));  // no grouping separators
    count->setFont(digits);
    count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table_->setItem(r, 2, count);
    auto* lastUsed = new QTableWidgetItem(
        QString::fromStdString(LearningRecordsPageModel::lastUsedLabel(record.last_used_ms())));
    lastUsed->setFont(digits);
    lastUsed->setForeground(secondary);
    table_->setItem(r, 3, lastUsed);
    if (list.selectedID == record.id()) selectedRow = r;
  }
  // Filling the table does not move the selection with its record, so it is set again from the id.
  // If the record is not on this page the table shows no selection, and because of syncing_ the
  // model's id is left as it is.
  if (selectedRow >= 0)
    table_->selectRow(selectedRow);
  else
    table_->clearSelection();
  syncing_ = false;

  count_->setText(QString::fromStdString(list.countLabel()));
  if (list.rows.empty()) {
    // A non-empty filter gives the "no results" text, an empty one the tray symbol for a list that
    // has no records.
    showEmptyState(empty_, env_.language, !model_.filter().empty(), StringKey::dictionaryLearningRecordsEmpty);
    empty_->setGeometry(table_->viewport()->rect());
    empty_->show();
  } else {
    empty_->hide();
  }
  const auto* selected = list.selectedRow();
  const bool phrases = model_.kind() == engine::LEARNING_RECORD_KIND_LEARNED_PHRASE;
  // Removing needs a selected record. The row action is shown for learned phrases only, and is
  // enabled only if the selected one can be added to the custom dictionary.
  controls_->update(selected != nullptr, phrases, selected && selected->can_add_to_custom_dictionary(), list.page,
                    list.pageCount());
  filter_->setBoundText(model_.filter());
  chrome_->follow(model_.activity());
  // Called on each refresh, which is harmless because the chrome ignores a message it is already
  // showing.
  chrome_->show(model_.message(), [this] { model_.dismissMessage(); });
}

}  // namespace palvo::shell::user_data_pages::qt
