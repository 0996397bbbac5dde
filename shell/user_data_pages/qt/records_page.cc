/*
 * Builds the filter, table and empty state of a records page and passes their signals on to
 * virtual methods that the derived page implements. Typed text reaches setFilter at once, while
 * showFirstPage waits for the settle timer. Construction has an order: addRecordsSection creates
 * the widgets, the derived page adds its controls, and finish puts the chrome over the completed
 * form. The event handlers and showListState use those widgets without a null check, so they
 * depend on that order.
 */
#include "shell/user_data_pages/qt/records_page.h"

#include <QEvent>
#include <QHeaderView>
#include <QVBoxLayout>

namespace palvo::shell::user_data_pages::qt {
namespace {
constexpr auto kRecordsFilterSettle = std::chrono::milliseconds(200);
constexpr int kRecordsTableHeight = 268;
// Ten rows take 240 of the 268 pixels and leave 28 for the header, so the two heights must change
// together.
constexpr int kRecordsRowHeight = 24;  // ten rows and the header fit the table's height
}  // namespace

// settle_ takes its loop from env_, so env_ must stay declared before it.
RecordsPage::RecordsPage(PageEnvironment environment, QWidget* parent)
    : QWidget(parent), env_(std::move(environment)), settle_(env_.loop, kRecordsFilterSettle, [this] {
        showFirstPage();
      }) {}

RecordsPage::~RecordsPage() {
  // The table is a child that ~QWidget deletes after this body has run. It is null if
  // addRecordsSection was not called.
  if (table_) table_->disconnect(this);
}

QString RecordsPage::text(StringKey key) const { return pageText(env_.language, key); }

settings::qt::FormSection* RecordsPage::addRecordsSection(settings::qt::GroupedForm* form, int columns) {
  entriesTitle_ = new QLabel;
  count_ = new QLabel;
  auto* section = addSection(form, headerRow(entriesTitle_, count_));
  filter_ = new settings::qt::SearchField(env_.language, StringKey::dictionarySearchPlaceholder,
                                          [this](const std::string& typed) {
                                            // The filter is stored before the wait starts because
                                            // showFirstPage is given no text.
                                            setFilter(typed);
                                            settle_.textChanged(typed);
                                          });
  showRomanisation(filter_);
  section->addWide(padded(filter_));

  table_ = new QTableWidget(0, columns);
  table_->setFixedHeight(kRecordsTableHeight);
  table_->setAlternatingRowColors(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  table_->setFrameShape(QFrame::NoFrame);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(kRecordsRowHeight);
  table_->horizontalHeader()->setHighlightSections(false);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    if (syncing_) return;
    const auto selected = table_->selectionModel()->selectedRows();
    selectTableRow(selected.isEmpty() ? -1 : selected.front().row());
  });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openTableRow(row); });
  connect(table_, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& at) { showContextMenu(at); });
  // A child of the viewport outside any layout, so its geometry is set by hand.
  empty_ = new QLabel(table_->viewport());
  empty_->setAlignment(Qt::AlignCenter);
  section->addWide(padded(table_, 2));
  return section;
}

void RecordsPage::finish(settings::qt::GroupedForm* form) {
  form->finish();
  chrome_ = new PageChrome(this, form, env_.language, env_.loop);
}

void RecordsPage::showListState(const std::string& countLabel, bool empty, StringKey emptyLabel) {
  count_->setText(QString::fromStdString(countLabel));
  if (empty) {
    showEmptyState(empty_, env_.language, !filter().empty(), emptyLabel);
    // A scroll bar can change the viewport's size without a resize of the page.
    empty_->setGeometry(table_->viewport()->rect());
    empty_->show();
  } else {
    empty_->hide();
  }
  filter_->setBoundText(filter());
}

void RecordsPage::retranslateRecords(const QStringList& columnTitles) {
  entriesTitle_->setText(text(StringKey::desktopEntriesSection));
  table_->setHorizontalHeaderLabels(columnTitles);
  controls_->retranslate();
  chrome_->retranslate();
}

void RecordsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Showing the page starts the 200 ms wait that leads to its first load.
  settle_.start(filter());
}

void RecordsPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  settle_.stop();
}

void RecordsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
}

void RecordsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  empty_->setGeometry(table_->viewport()->rect());
}

}  // namespace palvo::shell::user_data_pages::qt
