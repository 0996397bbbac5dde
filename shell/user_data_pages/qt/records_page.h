// What the custom-dictionary and learning-records pages share: the records section (title and count, the filter
// that settles before it loads, a table of ten rows with its empty state, the list controls), the page chrome,
// and the page's answers to being shown, hidden, resized and retranslated.
#pragma once

#include <QLabel>
#include <QTableWidget>
#include <QWidget>
#include <string>

#include "shell/settings/qt/search_field.h"
#include "shell/user_data_pages/page_chrome.h"
#include "shell/user_data_pages/qt/page_kit.h"

namespace palvo::shell::user_data_pages::qt {

class RecordsPage : public QWidget {
 public:
  PageChrome& chrome() { return *chrome_; }
  settings::qt::SearchField* filterField() const { return filter_; }
  QTableWidget* table() const { return table_; }
  ListControls* controls() const { return controls_; }
  QLabel* emptyState() const { return empty_; }
  QLabel* countLabel() const { return count_; }
  QToolButton* importButton() const { return import_; }
  QToolButton* exportButton() const { return export_; }

 protected:
  RecordsPage(PageEnvironment environment, QWidget* parent);
  // The table's signals stop here: what they would call belongs to the page that is already gone.
  ~RecordsPage() override;

  // The page's model, as far as the shared parts read and drive it.
  virtual const std::string& filter() const = 0;
  virtual void setFilter(const std::string& typed) = 0;
  virtual void showFirstPage() = 0;
  // The table's selection moved to a row (-1: none); a row was double-clicked.
  virtual void selectTableRow(int row) = 0;
  virtual void openTableRow(int row) = 0;
  virtual void showContextMenu(const QPoint& at) = 0;
  virtual void retranslate() = 0;

  QString text(StringKey key) const;
  // The records section: a header of the entries title and the count, the filter, and a table of `columns`
  // columns with its empty state. The caller sizes the columns and adds the list controls.
  settings::qt::FormSection* addRecordsSection(settings::qt::GroupedForm* form, int columns);
  // After the form is complete: the chrome over it.
  void finish(settings::qt::GroupedForm* form);
  // The count, the empty state in place of no rows, and the filter's text, as the model has them.
  void showListState(const std::string& countLabel, bool empty, StringKey emptyLabel);
  // The shared texts: the entries title and the table's header, then the controls and the chrome.
  void retranslateRecords(const QStringList& columnTitles);

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  PageEnvironment env_;
  FilterSettle settle_;
  QLabel* entriesTitle_ = nullptr;
  QLabel* count_ = nullptr;
  settings::qt::SearchField* filter_ = nullptr;
  QTableWidget* table_ = nullptr;
  QLabel* empty_ = nullptr;
  ListControls* controls_ = nullptr;
  QToolButton* import_ = nullptr;
  QToolButton* export_ = nullptr;
  PageChrome* chrome_ = nullptr;
  // Set while the view writes the model's state into its widgets, so their signals do not write it back.
  bool syncing_ = false;
};

}  // namespace palvo::shell::user_data_pages::qt
