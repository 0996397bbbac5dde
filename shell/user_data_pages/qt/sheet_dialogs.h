// The two sheets as window-modal dialogs over the page: the custom-dictionary entry sheet and the learning-record
// count sheet. They hand their result to a callback and close; what is stored is the page model's business.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <functional>
#include <optional>

#include "shell/strings/display_language_store.h"
#include "shell/user_data_pages/sheets.h"

namespace palvo::shell::user_data_pages::qt {

class EntrySheetDialog : public QDialog {
 public:
  // Titled for adding when `isNew`; none: exactly when the row's romanisation is empty. `onSave` answers whether
  // the save was started; the sheet closes only then, so a refused save keeps what was typed.
  EntrySheetDialog(const strings::DisplayLanguageStore& language, CustomDictionaryRow row,
                   std::function<bool(CustomDictionaryRow)> onSave, QWidget* parent,
                   std::optional<bool> isNew = std::nullopt);

  QLineEdit* romanField() const { return roman_; }
  QLineEdit* hanjiField() const { return hanji_; }
  QPushButton* saveButton() const { return save_; }
  QLabel* titleLabel() const { return title_; }

 private:
  void refresh();

  CustomDictionaryEntrySheet sheet_;
  std::function<bool(CustomDictionaryRow)> onSave_;
  QLabel* title_;
  QLineEdit* roman_;
  QLineEdit* hanji_;
  QPushButton* save_;
};

class CountSheetDialog : public QDialog {
 public:
  // `onSave` and `onAdd` answer whether the change was started; the sheet closes only then.
  CountSheetDialog(const strings::DisplayLanguageStore& language, engine::LearningRecord record,
                   std::function<bool(std::int64_t)> onSave,
                   std::function<bool(std::string roman, std::string hanji)> onAdd, QWidget* parent);

  QLineEdit* countField() const { return count_; }
  QSpinBox* stepper() const { return stepper_; }
  QTabBar* tabs() const { return tabs_; }
  QLineEdit* romanField() const { return roman_; }
  QPushButton* confirmButton() const { return confirm_; }

 private:
  void refresh();
  void confirm();

  const strings::DisplayLanguageStore& language_;
  LearningRecordCountSheet sheet_;
  std::function<bool(std::int64_t)> onSave_;
  std::function<bool(std::string, std::string)> onAdd_;
  QTabBar* tabs_ = nullptr;
  QWidget* countSection_;
  QWidget* addSection_;
  QLineEdit* count_;
  QSpinBox* stepper_;
  QLineEdit* roman_;
  QLineEdit* hanji_;
  QPushButton* confirm_;
  bool syncing_ = false;
};

}  // namespace palvo::shell::user_data_pages::qt
