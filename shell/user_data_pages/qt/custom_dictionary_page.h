// The custom-dictionary page: the switch, the entries (filter, table of ten, controls and pager) and the CSV
// import, export and delete-all row, over one CustomDictionaryPageModel.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>

#include "shell/settings/qt/wide_action_row.h"
#include "shell/user_data_pages/custom_dictionary_page_model.h"
#include "shell/user_data_pages/qt/records_page.h"
#include "shell/user_data_pages/qt/sheet_dialogs.h"

namespace palvo::shell::user_data_pages::qt {

class CustomDictionaryPage : public RecordsPage {
 public:
  explicit CustomDictionaryPage(PageEnvironment environment, QWidget* parent = nullptr);

  CustomDictionaryPageModel& model() { return model_; }
  QAbstractButton* enabledSwitch() const { return enabled_; }
  settings::qt::WideActionRow* deleteAllRow() const { return deleteAll_; }
  // The entry sheet while it is open.
  EntrySheetDialog* entrySheet() const { return sheet_; }

  void openSheet(const CustomDictionaryRow& row);
  void deleteAllAfterConfirmation();

 private:
  const std::string& filter() const override { return model_.filter(); }
  void setFilter(const std::string& typed) override { model_.setFilter(typed); }
  void showFirstPage() override;
  void selectTableRow(int row) override;
  void openTableRow(int row) override;
  void showContextMenu(const QPoint& at) override;
  void retranslate() override;
  void refresh();
  const CustomDictionaryRow* rowAt(int tableRow) const;

  CustomDictionaryPageModel model_;
  QLabel* enabledLabel_;
  QAbstractButton* enabled_;
  settings::qt::WideActionRow* deleteAll_;
  QPointer<EntrySheetDialog> sheet_;
};

}  // namespace palvo::shell::user_data_pages::qt
