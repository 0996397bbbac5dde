// The custom-dictionary page: the switch, the entries (filter, table of ten, controls and pager) and the CSV
// import, export and delete-all row, over one CustomDictionaryPageModel.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QWidget>

#include "shell/settings/qt/search_field.h"
#include "shell/settings/qt/wide_action_row.h"
#include "shell/user_data_pages/custom_dictionary_page_model.h"
#include "shell/user_data_pages/qt/page_kit.h"
#include "shell/user_data_pages/qt/sheet_dialogs.h"

namespace palvo::shell::user_data_pages::qt {

class CustomDictionaryPage : public QWidget {
 public:
  explicit CustomDictionaryPage(PageEnvironment environment, QWidget* parent = nullptr);

  CustomDictionaryPageModel& model() { return model_; }
  PageChrome& chrome() { return *chrome_; }
  settings::qt::SearchField* filterField() const { return filter_; }
  QTableWidget* table() const { return table_; }
  ListControls* controls() const { return controls_; }
  QLabel* emptyState() const { return empty_; }
  QLabel* countLabel() const { return count_; }
  QAbstractButton* enabledSwitch() const { return enabled_; }
  settings::qt::WideActionRow* deleteAllRow() const { return deleteAll_; }
  QToolButton* importButton() const { return import_; }
  QToolButton* exportButton() const { return export_; }
  // The entry sheet while it is open.
  EntrySheetDialog* entrySheet() const { return sheet_; }

  void openSheet(const CustomDictionaryRow& row);
  void deleteAllAfterConfirmation();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void retranslate();
  void showContextMenu(const QPoint& at);
  const CustomDictionaryRow* rowAt(int tableRow) const;

  PageEnvironment env_;
  CustomDictionaryPageModel model_;
  FilterSettle settle_;
  QLabel* enabledLabel_;
  QAbstractButton* enabled_;
  QLabel* entriesTitle_;
  QLabel* count_;
  settings::qt::SearchField* filter_;
  QTableWidget* table_;
  QLabel* empty_;
  ListControls* controls_;
  QToolButton* import_;
  QToolButton* export_;
  settings::qt::WideActionRow* deleteAll_;
  PageChrome* chrome_;
  QPointer<EntrySheetDialog> sheet_;
  bool syncing_ = false;
};

}  // namespace palvo::shell::user_data_pages::qt
