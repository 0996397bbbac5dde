// The learning-records page: kind and order pickers, the records (filter, table of ten, controls and pager), the
// backup row and "Delete Learning Records", over one LearningRecordsPageModel.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPointer>

#include "shell/settings/qt/wide_action_row.h"
#include "shell/user_data_pages/learning_records_page_model.h"
#include "shell/user_data_pages/qt/records_page.h"
#include "shell/user_data_pages/qt/sheet_dialogs.h"

namespace palvo::shell::user_data_pages::qt {

// Ties the page's widgets to one model, which holds the kind, order, filter, selection and page
// number. The widgets only mirror these.
class LearningRecordsPage : public RecordsPage {
 public:
  explicit LearningRecordsPage(PageEnvironment environment, QWidget* parent = nullptr);

  LearningRecordsPageModel& model() { return model_; }
  QComboBox* kindPicker() const { return kind_; }
  QComboBox* orderPicker() const { return order_; }
  settings::qt::WideActionRow* clearRow() const { return clear_; }
  // Null before the first sheet is opened and again once that sheet has been destroyed. The same
  // holds for entrySheet().
  CountSheetDialog* countSheet() const { return countSheet_; }
  EntrySheetDialog* entrySheet() const { return entrySheet_; }

  // Both sheets copy the record, so the reference needs to be valid only during the call.
  void openCountSheet(const engine::LearningRecord& record);
  void openEntrySheet(const engine::LearningRecord& record);
  // Erases nothing unless the confirmation returns true.
  void clearAfterConfirmation();

 private:
  const std::string& filter() const override { return model_.filter(); }
  // Passes the text on and does not ask for a load itself.
  void setFilter(const std::string& typed) override { model_.setFilter(typed); }
  void showFirstPage() override;
  void selectTableRow(int row) override;
  void openTableRow(int row) override;
  void showContextMenu(const QPoint& at) override;
  void retranslate() override;
  void refresh();
  // Null for a row outside the list; otherwise valid only until the model's rows change.
  const engine::LearningRecord* rowAt(int tableRow) const;

  LearningRecordsPageModel model_;
  QLabel* kindLabel_;
  QLabel* orderLabel_;
  QComboBox* kind_;
  QComboBox* order_;
  QLabel* backupTitle_;
  settings::qt::WideActionRow* clear_;
  // Guarded pointers, since a dialog can be destroyed while the page lives on.
  QPointer<CountSheetDialog> countSheet_;
  QPointer<EntrySheetDialog> entrySheet_;
};

}  // namespace palvo::shell::user_data_pages::qt
