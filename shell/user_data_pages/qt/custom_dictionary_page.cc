#include "shell/user_data_pages/qt/custom_dictionary_page.h"

#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

#include "shell/settings/settings_key.h"
#include "shell/platform/qt/romanisation_font.h"

namespace palvo::shell::user_data_pages::qt {

CustomDictionaryPage::CustomDictionaryPage(PageEnvironment environment, QWidget* parent)
    : RecordsPage(std::move(environment), parent), model_(env_.requests, env_.panels, env_.clock) {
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
  connect(enabled_, &QAbstractButton::toggled, this, [this](bool on) {
    settings::SettingsStore(env_.preferences).set(settings::keys::customDictEnabled, on);
  });
  switchSection->addRow(enabledLabel_, enabled_);

  auto* entries = addRecordsSection(form, 2);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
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
  finish(form);
  model_.setObserver([this] { refresh(); });
  retranslate();
  refresh();
}

void CustomDictionaryPage::showFirstPage() {
  model_.setPage(0);
  model_.load();
}

void CustomDictionaryPage::selectTableRow(int tableRow) {
  const CustomDictionaryRow* row = rowAt(tableRow);
  model_.setSelectedRowID(row ? std::optional<std::string>(row->id) : std::nullopt);
}

void CustomDictionaryPage::openTableRow(int tableRow) {
  if (const auto* row = rowAt(tableRow)) openSheet(*row);
}

void CustomDictionaryPage::deleteAllAfterConfirmation() {
  // One click must not erase what a person built over months.
  if (env_.confirmErase(this, StringKey::dictionaryDeleteAll)) model_.deleteAll();
}

void CustomDictionaryPage::openSheet(const CustomDictionaryRow& row) {
  if (sheet_) sheet_->close();
  sheet_ = new EntrySheetDialog(env_.language, row, [this](CustomDictionaryRow saved) { return model_.save(saved); }, this);
  sheet_->open();
}

const CustomDictionaryRow* CustomDictionaryPage::rowAt(int tableRow) const {
  const auto& rows = model_.list().rows;
  if (tableRow < 0 || tableRow >= static_cast<int>(rows.size())) return nullptr;
  return &rows[static_cast<std::size_t>(tableRow)];
}

void CustomDictionaryPage::showContextMenu(const QPoint& at) {
  const CustomDictionaryRow* found = rowAt(table_->rowAt(at.y()));
  if (!found) return;  // no menu below the rows
  const CustomDictionaryRow row = *found;
  QMenu menu(this);
  menu.addAction(text(StringKey::dictionaryEditEntry), this, [this, row] { openSheet(row); });
  menu.addAction(text(StringKey::commonDelete), this, [this, row] { model_.deleteRow(row); });
  menu.exec(table_->viewport()->mapToGlobal(at));
}

void CustomDictionaryPage::retranslate() {
  enabledLabel_->setText(text(StringKey::dictionaryCustomDictEnabled));
  import_->setText(text(StringKey::dictionaryImportCSV));
  export_->setText(text(StringKey::dictionaryExportCSV));
  retranslateRecords({text(StringKey::dictionaryRomanLabel), text(StringKey::dictionaryHanziLabel)});
  refresh();
}

void CustomDictionaryPage::refresh() {
  const auto& list = model_.list();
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
    table_->setItem(static_cast<int>(i), 0, roman);
    table_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::fromStdString(row.hanji)));
    if (list.selectedID == row.id) selectedRow = static_cast<int>(i);
  }
  if (selectedRow >= 0)
    table_->selectRow(selectedRow);
  else
    table_->clearSelection();
  syncing_ = false;

  showListState(list.countLabel(), list.rows.empty(), StringKey::dictionaryCustomDictEmpty);
  controls_->update(list.selectedRow() != nullptr, false, false, list.page, list.pageCount());
  chrome_->follow(model_.activity());
  chrome_->show(model_.message(), [this] { model_.dismissMessage(); });
}

}  // namespace palvo::shell::user_data_pages::qt
