/*
 * Builds two modal sheets that edit their own copy of a row or record in sheet_ and hand the
 * result to a callback. Edits in the fields are written to sheet_, and refresh then asks it
 * whether the confirming button may be enabled. A click asks sheet_ once more, runs the callback
 * and accepts the dialog when that returns true. In the count sheet a text field and a stepper
 * show one number, and syncing_ keeps their signals from answering each other. Both dialogs delete
 * themselves on closing, so a pointer kept to one can dangle.
 */
#include "shell/user_data_pages/qt/sheet_dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "shell/user_data_pages/qt/page_kit.h"

namespace palvo::shell::user_data_pages::qt {
namespace {
QLabel* headline(const QString& title) {
  auto* label = new QLabel(title);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.1);
  label->setFont(font);
  return label;
}
// Gives back two things: the frame, which the caller places, and through `form` the layout inside
// it, which the frame owns.
QFrame* groupedForm(QFormLayout*& form) {
  auto* frame = new QFrame;
  frame->setObjectName("sheetForm");
  // The object name in the selector keeps the border and background off the labels and fields
  // inside the frame, which would otherwise inherit the rule.
  frame->setStyleSheet("#sheetForm { background: palette(base); border: 1px solid palette(midlight); border-radius: 8px; }");
  form = new QFormLayout(frame);
  form->setContentsMargins(12, 10, 12, 10);
  return frame;
}
}  // namespace

EntrySheetDialog::EntrySheetDialog(const strings::DisplayLanguageStore& language, CustomDictionaryRow row,
                                   std::function<bool(CustomDictionaryRow)> onSave, QWidget* parent,
                                   std::optional<bool> isNew)
    : QDialog(parent), sheet_(std::move(row)), onSave_(std::move(onSave)) {
  // Replaces what sheet_ worked out from the row, so a row that already has a romanisation can
  // still be titled as an addition.
  if (isNew) sheet_.isNew = *isNew;
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedWidth(360);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(16);
  title_ = headline(pageText(language, sheet_.isNew ? StringKey::dictionaryAddEntry : StringKey::dictionaryEditEntry));
  setWindowTitle(title_->text());
  stack->addWidget(title_);
  QFormLayout* form = nullptr;
  stack->addWidget(groupedForm(form));
  roman_ = new QLineEdit(QString::fromStdString(sheet_.roman));
  showRomanisation(roman_);
  hanji_ = new QLineEdit(QString::fromStdString(sheet_.hanji));
  form->addRow(pageText(language, StringKey::dictionaryRomanLabel), roman_);
  form->addRow(pageText(language, StringKey::dictionaryHanziLabel), hanji_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(pageText(language, StringKey::commonCancel));
  save_ = new QPushButton(pageText(language, StringKey::commonSave));
  save_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(save_);
  stack->addLayout(buttons);
  connect(roman_, &QLineEdit::textChanged, this, [this](const QString& t) {
    sheet_.roman = t.toStdString();
    refresh();
  });
  // Unlike the romanisation, this text does not refresh the button. If canSave ever came to depend
  // on it, a refresh() would be needed here.
  connect(hanji_, &QLineEdit::textChanged, this, [this](const QString& t) { sheet_.hanji = t.toStdString(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, [this] {
    const auto row = sheet_.save();
    if (!row) return;  // a disabled Save ignores Return too
    if (onSave_(*row)) accept();
  });
  // Text given to a QLineEdit constructor emits no textChanged to these later connections, so the
  // button's first state is set here.
  refresh();
}

void EntrySheetDialog::refresh() { save_->setEnabled(sheet_.canSave()); }

// The language store is kept by reference because refresh changes the confirming button's text
// with the tab, so the store must outlive the dialog.
CountSheetDialog::CountSheetDialog(const strings::DisplayLanguageStore& language, engine::LearningRecord record,
                                   std::function<bool(std::int64_t)> onSave,
                                   std::function<bool(std::string, std::string)> onAdd, QWidget* parent)
    : QDialog(parent), language_(language), sheet_(std::move(record)), onSave_(std::move(onSave)), onAdd_(std::move(onAdd)) {
  setWindowModality(Qt::WindowModal);
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedWidth(360);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(16);

  auto* header = new QVBoxLayout;
  header->setSpacing(4);
  auto* title = headline(pageText(language, sheet_.offersAdding() ? StringKey::commonEdit
                                                             : StringKey::dictionaryLearningRecordsEditCount));
  setWindowTitle(title->text());
  header->addWidget(title);
  auto* subtitle = new QLabel(QString::fromStdString(sheet_.record.text() + "  " + sheet_.record.tl()));
  makeSecondary(subtitle);
  showRomanisation(subtitle);
  header->addWidget(subtitle);
  stack->addLayout(header);

  // For a record that cannot be added tabs_ stays null, and so does what tabs() returns.
  if (sheet_.offersAdding()) {
    tabs_ = new QTabBar;
    tabs_->setExpanding(true);
    tabs_->addTab(pageText(language, StringKey::dictionaryLearningRecordsEditCount));
    tabs_->addTab(pageText(language, StringKey::dictionaryLearningRecordsAddToCustomDictionary));
    // Connected after both tabs are added: adding the first one makes it current and emits
    // currentChanged, which would run refresh before the sections, the stepper and the button
    // exist.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
      sheet_.tab = index == 1 ? LearningRecordCountSheet::Tab::add : LearningRecordCountSheet::Tab::count;
      refresh();
    });
    stack->addWidget(tabs_);
  }

  QFormLayout* countForm = nullptr;
  countSection_ = new QWidget;
  auto* countBox = new QVBoxLayout(countSection_);
  countBox->setContentsMargins(0, 0, 0, 0);
  countBox->addWidget(groupedForm(countForm));
  auto* countRow = new QHBoxLayout;
  countRow->setSpacing(4);
  count_ = new QLineEdit(QString::fromStdString(sheet_.countText));
  count_->setAlignment(Qt::AlignRight);
  count_->setFixedWidth(96);
  stepper_ = new QSpinBox;
  // The range comes before the value, since a QSpinBox starts with 0 to 99 and would cut a count
  // of 250 down to 99.
  stepper_->setRange(1, static_cast<int>(LearningRecordCountSheet::kMaximumCount));
  stepper_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // Wide enough for the arrows alone; the number itself is read and typed in count_.
  stepper_->setFixedWidth(22);
  stepper_->setValue(static_cast<int>(sheet_.stepperValue()));
  countRow->addWidget(count_);
  countRow->addWidget(stepper_);
  countRow->addStretch(1);
  countForm->addRow(pageText(language, StringKey::dictionaryLearningRecordsCount), countRow);
  if (sheet_.record.kind() == engine::LEARNING_RECORD_KIND_FREQUENCY) {
    auto* footer = new QLabel(pageText(language, StringKey::dictionaryLearningRecordsCountCapInfo));
    makeSecondary(footer);
    countBox->addWidget(footer);
  }
  stack->addWidget(countSection_);

  QFormLayout* addForm = nullptr;
  addSection_ = groupedForm(addForm);
  roman_ = new QLineEdit(QString::fromStdString(sheet_.roman));
  showRomanisation(roman_);
  hanji_ = new QLineEdit(QString::fromStdString(sheet_.hanji));
  addForm->addRow(pageText(language, StringKey::dictionaryRomanLabel), roman_);
  addForm->addRow(pageText(language, StringKey::dictionaryHanziLabel), hanji_);
  stack->addWidget(addSection_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(pageText(language, StringKey::commonCancel));
  confirm_ = new QPushButton;
  confirm_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(confirm_);
  stack->addLayout(buttons);

  connect(count_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (syncing_) return;
    sheet_.countText = t.toStdString();
    refresh();
  });
  // A step goes to sheet_ first, and the text field then shows the countText that results.
  // syncing_ is a plain flag, so it is cleared before refresh, which sets and clears it for
  // itself; nested use would end the protection early.
  connect(stepper_, &QSpinBox::valueChanged, this, [this](int value) {
    if (syncing_) return;
    sheet_.setStepperValue(value);
    syncing_ = true;
    count_->setText(QString::fromStdString(sheet_.countText));
    syncing_ = false;
    refresh();
  });
  connect(roman_, &QLineEdit::textChanged, this, [this](const QString& t) {
    sheet_.roman = t.toStdString();
    refresh();
  });
  connect(hanji_, &QLineEdit::textChanged, this, [this](const QString& t) { sheet_.hanji = t.toStdString(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
  refresh();
}

// Derives the visible section, the button and the stepper from sheet_, so the handlers for the
// tab, the count and the romanisation call it after each change. The count field is left alone:
// "1,000" disables the button but stays as typed.
void CountSheetDialog::refresh() {
  const bool adding = sheet_.isAdding();
  countSection_->setVisible(!adding);
  addSection_->setVisible(adding);
  confirm_->setText(pageText(language_, adding ? StringKey::dictionaryLearningRecordsAddToCustomDictionary
                                           : StringKey::commonSave));
  confirm_->setEnabled(adding ? sheet_.canAdd() : sheet_.count().has_value());
  // setValue emits valueChanged when the number differs. Without the flag that handler would write
  // the stepper's number over the text being typed.
  syncing_ = true;
  stepper_->setValue(static_cast<int>(sheet_.stepperValue()));
  syncing_ = false;
  // The two sections differ in height, so the dialog is fitted again to the one now visible.
  adjustSize();
}

// Runs one of the two callbacks, chosen by the tab, after checking again that its input is valid.
// When the callback refuses, the dialog stays open with its fields unchanged.
void CountSheetDialog::confirm() {
  bool started = false;
  if (sheet_.isAdding()) {
    if (!sheet_.canAdd()) return;
    started = onAdd_(sheet_.roman, sheet_.hanji);  // as typed: the engine trims
  } else {
    const auto count = sheet_.count();
    if (!count) return;
    started = onSave_(*count);
  }
  if (started) accept();
}

}  // namespace palvo::shell::user_data_pages::qt
