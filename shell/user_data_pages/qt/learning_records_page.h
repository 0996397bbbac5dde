// The learning-records page: kind and order pickers, the records (filter, table of ten, controls and pager), the
// backup row and "Delete Learning Records", over one LearningRecordsPageModel.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTableWidget>
#include <QWidget>

#include "shell/settings/qt/search_field.h"
#include "shell/settings/qt/wide_action_row.h"
#include "shell/user_data_pages/learning_records_page_model.h"
#include "shell/user_data_pages/qt/page_kit.h"
#include "shell/user_data_pages/qt/sheet_dialogs.h"

namespace palvo::shell::user_data_pages::qt {

class LearningRecordsPage : public QWidget {
 public:
  explicit LearningRecordsPage(PageEnvironment environment, QWidget* parent = nullptr);

  LearningRecordsPageModel& model() { return model_; }
  PageChrome& chrome() { return *chrome_; }
  QComboBox* kindPicker() const { return kind_; }
  QComboBox* orderPicker() const { return order_; }
  settings::qt::SearchField* filterField() const { return filter_; }
  QTableWidget* table() const { return table_; }
  ListControls* controls() const { return controls_; }
  QLabel* emptyState() const { return empty_; }
  settings::qt::WideActionRow* clearRow() const { return clear_; }
  CountSheetDialog* countSheet() const { return countSheet_; }
  EntrySheetDialog* entrySheet() const { return entrySheet_; }

  void openCountSheet(const engine::LearningRecord& record);
  void openEntrySheet(const engine::LearningRecord& record);
  void clearAfterConfirmation();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void retranslate();
  void showFromFirstPage();
  void showContextMenu(const QPoint& at);
  const engine::LearningRecord* rowAt(int tableRow) const;

  PageEnvironment env_;
  LearningRecordsPageModel model_;
  FilterSettle settle_;
  QLabel* kindLabel_;
  QLabel* orderLabel_;
  QComboBox* kind_;
  QComboBox* order_;
  QLabel* entriesTitle_;
  QLabel* count_;
  settings::qt::SearchField* filter_;
  QTableWidget* table_;
  QLabel* empty_;
  ListControls* controls_;
  QLabel* backupTitle_;
  QToolButton* import_;
  QToolButton* export_;
  settings::qt::WideActionRow* clear_;
  PageChrome* chrome_;
  QPointer<CountSheetDialog> countSheet_;
  QPointer<EntrySheetDialog> entrySheet_;
  bool syncing_ = false;
};

}  // namespace palvo::shell::user_data_pages::qt
