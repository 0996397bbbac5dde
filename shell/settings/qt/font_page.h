// The font page: the filter, the table of typefaces (ten rows a page), the add and remove controls with the
// pager, the missing-font note and the weight picker. FontPageModel decides; this shows it, and shows the
// model's message as an alert.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shell/fonts/font_registry_observer.h"
#include "shell/platform/handle.h"
#include "shell/settings/qt/form_widgets.h"
#include "shell/settings/qt/search_field.h"
#include "shell/settings/window/font_page.h"

namespace palvo::shell::settings::qt {

class FontPage : public QWidget {
  Q_OBJECT
 public:
  using ChooseFile = std::function<std::optional<std::filesystem::path>()>;

  // `observer` (may be null) reloads the page whenever the registered fonts change.
  FontPage(std::unique_ptr<FontPageModel> model, SettingsStore store, const strings::DisplayLanguageStore& language,
           fonts::FontRegistryObserver* observer, ChooseFile choose_file, QWidget* parent = nullptr);

  FontPageModel& model() { return *model_; }
  void refresh();
  void add();
  void removeSelected();

  QTableWidget* table() const { return table_; }
  SearchField* filterField() const { return filter_; }
  QToolButton* addButton() const { return add_; }
  QToolButton* removeButton() const { return remove_; }
  QToolButton* backButton() const { return back_; }
  QToolButton* forwardButton() const { return forward_; }
  QLabel* pageLabel() const { return page_label_; }
  QLabel* missingNote() const { return missing_; }
  QComboBox* weightPicker() const { return weight_; }
  QMessageBox* alert() const { return alert_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showMessage();

  std::unique_ptr<FontPageModel> model_;
  const strings::DisplayLanguageStore& language_;
  ChooseFile choose_file_;
  GroupedForm* form_ = nullptr;
  QLabel* missing_ = nullptr;
  SearchField* filter_ = nullptr;
  QTableWidget* table_ = nullptr;
  QToolButton* add_ = nullptr;
  QToolButton* remove_ = nullptr;
  QToolButton* back_ = nullptr;
  QToolButton* forward_ = nullptr;
  QLabel* page_label_ = nullptr;
  FormSection* weight_section_ = nullptr;
  QLabel* weight_label_ = nullptr;
  QComboBox* weight_ = nullptr;
  QPointer<QMessageBox> alert_;
  std::vector<std::string> shown_ids_;
  std::vector<platform::Observation> observations_;
  bool refreshing_ = false;
};

}  // namespace palvo::shell::settings::qt
