/*
 * Builds the typeface table with its filter, pager and weight picker, and keeps them in step with
 * the model. A user action first changes the model and then calls refresh(), which reads the
 * values back, so the widgets show what the model accepted rather than what was clicked. Font
 * registry and preference store changes arrive through subscriptions and end in the same
 * refresh(). shown_ids_ ties table row numbers to model ids and is rebuilt together with the rows.
 * Adding or removing a font is followed by showMessage(), which presents the result if the model
 * left one.
 */
#include "shell/settings/qt/font_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>

#include "shell/platform/qt/qt_text.h"

namespace palvo::shell::settings::qt {

using strings::StringKey;

namespace {

using palvo::shell::platform::qt::qtext;

// The visible text is a bare symbol, so the spoken name doubles as the tooltip. The button starts
// without a parent; the layout it is added to gives it one.
QToolButton* smallButton(const QString& text, const QString& accessible) {
  auto* button = new QToolButton;
  button->setText(text);
  button->setAccessibleName(accessible);
  button->setToolTip(accessible);
  button->setAutoRaise(false);
  button->setFixedSize(26, 22);
  return button;
}

}  // namespace

FontPage::FontPage(std::unique_ptr<FontPageModel> model, SettingsStore store,
                   const strings::DisplayLanguageStore& language, fonts::FontRegistryObserver* observer,
                   ChooseFile choose_file, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), language_(language), choose_file_(std::move(choose_file)) {
  const auto& resolver = language_.resolver();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  form_ = new GroupedForm(this);
  layout->addWidget(form_);

  FormSection* section = form_->addSection();
  missing_ = formLabel(qtext(resolver.text(StringKey::desktopCustomFontMissing)), true);
  section->addWide(missing_);
  filter_ = new SearchField(language_, StringKey::dictionarySearchPlaceholder, [this](const std::string& text) {
    model_->setFilter(text);
    refresh();
  });
  auto* filter_row = new QWidget;
  auto* filter_line = new QHBoxLayout(filter_row);
  filter_line->setContentsMargins(0, 8, 0, 4);
  filter_line->addWidget(filter_);
  section->addWide(filter_row);

  table_ = new QTableWidget(0, 1);
  table_->setHorizontalHeaderLabels({qtext(resolver.text(StringKey::themeCustomFont))});
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  table_->verticalHeader()->hide();
  // Single selection by whole rows means selectedRows() below holds at most one entry.
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(false);
  table_->setShowGrid(false);
  // Ten rows of 24 pixels take 240, which leaves 28 for the header and the frame.
  table_->setFixedHeight(268);
  table_->verticalHeader()->setDefaultSectionSize(24);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  section->addWide(table_);
  // The row number is turned into an id through shown_ids_ before the model is told. refreshing_
  // backs up the signal blocker in refresh(): a selection change made there must not select again
  // or start a nested refresh.
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    if (refreshing_) return;
    const auto rows = table_->selectionModel()->selectedRows();
    if (!rows.isEmpty()) {
      const auto at = static_cast<std::size_t>(rows.front().row());
      if (at < shown_ids_.size()) model_->select(shown_ids_[at]);
    }
    // A selection that names no row changes nothing: the stored one shows again.
    refresh();
  });
  // The position is in viewport coordinates, which is what indexAt() expects and why the viewport
  // maps it to the screen below. A click below the last row gives an invalid index and opens no
  // menu.
  connect(table_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = table_->indexAt(at);
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= shown_ids_.size()) return;
    const auto font = model_->menuDeleteTarget(shown_ids_[static_cast<std::size_t>(index.row())]);
    if (!font) return;  // the menu of a built-in or installed row holds nothing
    QMenu menu(this);
    QAction* remove = menu.addAction(qtext(language_.resolver().text(StringKey::commonDelete)));
    // exec() runs its own event loop, during which the rows may be rebuilt, so the font was looked
    // up beforehand and the row number is not used again. Closing the menu without a choice
    // returns null, which never equals the action.
    if (menu.exec(table_->viewport()->mapToGlobal(at)) == remove) {
      model_->remove(*font);
      refresh();
      showMessage();
    }
  });

  auto* controls = new QWidget;
  auto* line = new QHBoxLayout(controls);
  line->setContentsMargins(0, 4, 0, 6);
  line->setSpacing(4);
  add_ = smallButton("+", qtext(resolver.text(StringKey::desktopCustomFontAdd)));
  remove_ = smallButton(QString::fromUtf8("−"), qtext(resolver.text(StringKey::commonDelete)));
  back_ = smallButton(QString::fromUtf8("‹"), qtext(resolver.text(StringKey::commonPagePrevious)));
  forward_ = smallButton(QString::fromUtf8("›"), qtext(resolver.text(StringKey::commonPageNext)));
  page_label_ = formLabel({}, true);
  page_label_->setWordWrap(false);
  line->addWidget(add_);
  line->addWidget(remove_);
  line->addStretch(1);
  line->addWidget(page_label_);
  line->addWidget(back_);
  line->addWidget(forward_);
  section->addWide(controls);
  connect(add_, &QToolButton::clicked, this, [this] { add(); });
  connect(remove_, &QToolButton::clicked, this, [this] { removeSelected(); });
  connect(back_, &QToolButton::clicked, this, [this] {
    model_->pageBackward();
    refresh();
  });
  connect(forward_, &QToolButton::clicked, this, [this] {
    model_->pageForward();
    refresh();
  });

  weight_section_ = form_->addSection();
  weight_label_ = formLabel(qtext(resolver.text(StringKey::desktopFontWeight)));
  weight_ = new QComboBox;
  weight_->setMinimumWidth(170);
  weight_->setAccessibleName(weight_label_->text());
  weight_section_->addRow(weight_label_, weight_);
  // activated comes from the user's choice alone, not from refresh() setting the index. The styles
  // are asked for again here, and the range check covers a list that has become shorter since the
  // picker was filled.
  connect(weight_, &QComboBox::activated, this, [this](int index) {
    const auto styles = model_->weightStyles();
    if (index >= 0 && static_cast<std::size_t>(index) < styles.size()) model_->pickWeight(styles[static_cast<std::size_t>(index)]);
    refresh();
  });
  form_->finish();

  // The subscriptions are kept in observations_, which is declared after model_ and therefore
  // destroyed before it, while the callbacks' target still exists.
  if (observer) {
    observations_.push_back(observer->subscribeCachesDropped([this] {
      model_->reload();
      refresh();
    }));
  }
  // The family decides which faces there are, so those are reloaded before redrawing; the three
  // keys below need only a redraw.
  observations_.push_back(store.observeChanges(keys::installedFontFamily, [this] {
    model_->reloadFaces();
    refresh();
  }));
  for (const auto name : {keys::fontType.name, keys::customFontFile.name, keys::installedFontFace.name}) {
    observations_.push_back(store.observeChanges(name, [this] { refresh(); }));
  }
  model_->reload();
  refresh();
}

// Fonts may have changed while the page was hidden, so each show event loads them again.
void FontPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_->reload();
  refresh();
}

// Copies the model's state into the widgets and writes nothing back. Every handler relies on this
// to undo a choice the model did not take.
void FontPage::refresh() {
  refreshing_ = true;
  missing_->setVisible(model_->showsMissingNote());
  filter_->setBoundText(model_->filter());
  const auto rows = model_->visibleRows();
  const auto selected = model_->selectedId();
  shown_ids_.clear();
  {
    // Clearing, resizing and reselecting would otherwise emit itemSelectionChanged for a
    // half-built table.
    const QSignalBlocker quiet(table_);
    table_->clearSelection();
    table_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      auto* item = new QTableWidgetItem(QString::fromStdString(rows[i].title));
      table_->setItem(static_cast<int>(i), 0, item);
      // Pushed in the same pass as the item, so shown_ids_[i] is always the id of row i.
      shown_ids_.push_back(rows[i].id());
      if (selected && rows[i].id() == *selected) table_->selectRow(static_cast<int>(i));
    }
  }
  table_->viewport()->update();
  remove_->setEnabled(model_->removableFont().has_value());
  const int page = model_->shownPage();
  const int count = model_->pageCount();
  // The model counts pages from zero. With page 0 of 3 the label reads "1 / 3", back is off and
  // forward is on; on page 2 the test 3 < 3 turns forward off.
  page_label_->setText(QString("%1 / %2").arg(page + 1).arg(count));
  back_->setEnabled(page >= 1);
  forward_->setEnabled(page + 1 < count);
  const bool weights = model_->showsWeightPicker();
  weight_section_->setVisible(weights);
  if (weights) {
    const QSignalBlocker quiet(weight_);
    weight_->clear();
    for (const auto& style : model_->weightStyles()) weight_->addItem(QString::fromStdString(style));
    const auto shown = model_->shownWeight();
    // Adding the first item to an empty combo box makes it current, so the index is set even when
    // no weight is known: -1 leaves the picker blank. findText() also gives -1 for a style that is
    // not listed.
    weight_->setCurrentIndex(shown ? weight_->findText(QString::fromStdString(*shown)) : -1);
  }
  refreshing_ = false;
}

void FontPage::add() {
  // Only while the page is on screen in a visible window: a file panel needs a window to belong to.
  if (!window() || !window()->isVisible() || !choose_file_) return;
  // No file means the choice was cancelled, and the model stays untouched.
  const auto file = choose_file_();
  if (!file) return;
  model_->add(*file);
  refresh();
  showMessage();
}

// Asks the model again instead of trusting the button's enabled state, so a call with nothing
// removable does nothing.
void FontPage::removeSelected() {
  if (const auto font = model_->removableFont()) {
    model_->remove(*font);
    refresh();
    showMessage();
  }
}

// Does nothing when the model has no message. One alert box is created on first need and reused;
// closing it clears the message in the model, so it is not presented again after a later action.
void FontPage::showMessage() {
  const auto& message = model_->message();
  if (!message) return;
  if (!alert_) {
    alert_ = new QMessageBox(this);
    alert_->setWindowModality(Qt::WindowModal);
    alert_->setStandardButtons(QMessageBox::Ok);
    connect(alert_, &QMessageBox::finished, this, [this] { model_->dismissMessage(); });
  }
  const auto& resolver = language_.resolver();
  alert_->setIcon(message->kind == FontPageMessage::Kind::failure ? QMessageBox::Warning : QMessageBox::Information);
  alert_->setText(qtext(resolver.text(message->title)));
  alert_->setInformativeText(QString::fromStdString(message->detail));
  // Set on each showing, so the button follows the current display language.
  if (auto* ok = alert_->button(QMessageBox::Ok)) ok->setText(qtext(resolver.text(StringKey::commonOk)));
  // open() returns at once; the rest happens when finished is emitted.
  alert_->open();
}

}  // namespace palvo::shell::settings::qt
