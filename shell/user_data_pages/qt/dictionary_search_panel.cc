/*
 * Runs a dictionary look-up from a search field and lists the hits above it. Typed text goes to
 * the model at once, while settle_ holds back model_->search() until the trimmed text has rested
 * for 300 ms. The model's observer then calls refresh(), which rebuilds the rows from the model's
 * hits. A click on a row leads through offerLinks() to a dialog of links and on to open(), which
 * raises alert_ if the link could not be opened. The wait is started when the panel is shown and
 * stopped when it is hidden.
 */
#include "shell/user_data_pages/qt/dictionary_search_panel.h"

#include <QEvent>
#include <QHBoxLayout>

#include "shell/strings/string_key.h"
#include "shell/user_data_pages/sheets.h"

namespace palvo::shell::user_data_pages::qt {
namespace {
constexpr auto kSearchSettle = std::chrono::milliseconds(300);


// The caption is scaled from the label's own font, so a 10 point font gives 8.5 points.
QLabel* badge(const QString& title) {
  auto* label = new QLabel(title);
  QFont caption = label->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  label->setFont(caption);
  label->setStyleSheet(
      "QLabel { background: palette(midlight); border-radius: 8px; padding: 1px 6px; }");
  return label;
}
}  // namespace

DictionarySearchPanel::DictionarySearchPanel(const strings::DisplayLanguageStore& language, platform::Scheduler& loop,
                                             settings::qt::LinkOpener openLink,
                                             std::unique_ptr<DictionarySearchModel> model, QWidget* parent)
    : QFrame(parent),
      language_(language),
      loop_(loop),
      openLink_(std::move(openLink)),
      model_(std::move(model)),
      settle_(loop, kSearchSettle, [this] { model_->search(); }),
      alert_(this, language) {
  setObjectName("dictionarySearchPanel");
  // The bar: window background with a divider along its top edge.
  setStyleSheet("#dictionarySearchPanel { background: palette(window); border-top: 1px solid palette(mid); }");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(8);
  results_ = new QWidget;
  resultsLayout_ = new QVBoxLayout(results_);
  resultsLayout_->setContentsMargins(0, 0, 0, 0);
  resultsLayout_->setSpacing(0);
  noResults_ = new QLabel;
  makeSecondary(noResults_);
  resultsLayout_->addWidget(noResults_);
  stack->addWidget(results_);
  field_ = new settings::qt::SearchField(language_, StringKey::dictionarySearchPlaceholder,
                                         [this](const std::string& typed) {
                                           model_->setQuery(typed);
                                           // Only the trimmed text restarts the wait.
                                           settle_.textChanged(trimmed(typed));
                                         });
  field_->setControlSize(settings::qt::ControlSize::large);
  showRomanisation(field_);
  stack->addWidget(field_);
  // The observer is set after the widgets are built because refresh() writes to results_,
  // resultsLayout_ and noResults_. The direct call below gives them their first state.
  model_->setObserver([this] { refresh(); });
  refresh();
}

void DictionarySearchPanel::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  settle_.start(trimmed(model_->query()));
}

void DictionarySearchPanel::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  settle_.stop();
}

// The field and the alert reword themselves, but the badges are plain labels, so refresh() builds
// the rows again to fetch their texts in the new language.
void DictionarySearchPanel::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    field_->retranslate();
    alert_.retranslate();
    refresh();
  }
}

// Throws away the old rows and builds new ones, so row pointers taken from rows() must not be kept
// across a call.
void DictionarySearchPanel::refresh() {
  for (auto* row : rows_) row->deleteLater();
  rows_.clear();
  // Dividers are children of the results too; remove everything but the no-results text.
  for (int i = resultsLayout_->count() - 1; i >= 0; --i) {
    auto* item = resultsLayout_->itemAt(i);
    if (item->widget() && item->widget() != noResults_) {
      // Deletion waits for the event loop, so the widget is hidden now or it would still be
      // painted over the new rows. The layout item is not a QObject and belongs to the caller
      // after removeItem(), hence the delete. Counting down keeps the indexes still to be visited
      // unchanged.
      item->widget()->hide();
      item->widget()->deleteLater();
      resultsLayout_->removeItem(item);
      delete item;
    }
  }
  const bool blank = trimmed(model_->query()).empty();
  results_->setVisible(!blank);
  const auto& hits = model_->hits();
  noResults_->setText(pageText(language_, StringKey::dictionaryNoResults));
  // An empty list counts as "no results" only when no search is running. For a blank query the
  // hidden results_ hides this label as well.
  noResults_->setVisible(hits.empty() && !model_->isSearching());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    const auto& hit = hits[i];
    auto* row = new QPushButton;
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet("QPushButton { border: none; text-align: left; }");
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 10, 0, 10);
    layout->setSpacing(8);
    auto* roman = new QLabel(QString::fromStdString(hit.roman()));
    showRomanisation(roman);
    layout->addWidget(roman);
    if (hit.has_hanji()) layout->addWidget(new QLabel(QString::fromStdString(hit.hanji())));
    for (const auto& key : hit.badge_keys()) {
      // A badge key that maps to no known string is left out.
      if (const auto known = strings::stringKey(key)) layout->addWidget(badge(pageText(language_, *known)));
    }
    layout->addStretch(1);
    auto* arrow = new QLabel(QString::fromUtf8("\u2197"));
    makeSecondary(arrow);
    layout->addWidget(arrow);
    // The labels lie on top of the button, so they must let the mouse through for the whole row to
    // react.
    for (auto* child : row->findChildren<QLabel*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A push button takes its size hint from its own text and icon, not from a layout inside it,
    // so the height is set by hand once the labels are in.
    row->setMinimumHeight(layout->sizeHint().height());
    row->setEnabled(hit.has_moe_url() || hit.has_chhoe_url());
    // The handler outlives this loop and the model's hits may be replaced, so it keeps its own
    // copy.
    const DictionarySearchHit copy = hit;
    connect(row, &QPushButton::clicked, this, [this, copy] { offerLinks(copy); });
    resultsLayout_->addWidget(row);
    rows_.push_back(row);
    // Dividers go between rows only: three hits get two.
    if (i + 1 < hits.size()) {
      auto* divider = new QFrame;
      divider->setFrameShape(QFrame::HLine);
      divider->setStyleSheet("color: palette(midlight);");
      resultsLayout_->addWidget(divider);
    }
  }
}

// Closes a link dialog that is still open before making the next one. The dialog deletes itself on
// closing, and the QPointer then becomes null. Each button holds its own copy of the link, so the
// hit need not outlive this call.
void DictionarySearchPanel::offerLinks(const DictionarySearchHit& hit) {
  if (!hit.has_moe_url() && !hit.has_chhoe_url()) return;
  if (linkDialog_) linkDialog_->close();
  linkDialog_ = new QMessageBox(this);
  linkDialog_->setAttribute(Qt::WA_DeleteOnClose);
  linkDialog_->setWindowModality(Qt::WindowModal);
  linkDialog_->setText(QString::fromStdString(hit.roman() + (hit.has_hanji() ? "  " + hit.hanji() : "")));
  auto addLink = [&](StringKey title, const std::string& link) {
    auto* button = linkDialog_->addButton(pageText(language_, title), QMessageBox::ActionRole);
    connect(button, &QAbstractButton::clicked, this, [this, link] { open(link); });
  };
  if (hit.has_moe_url()) addLink(StringKey::dictionaryLookupMoe, hit.moe_url());
  if (hit.has_chhoe_url()) addLink(StringKey::dictionaryLookupChhoe, hit.chhoe_url());
  linkDialog_->addButton(pageText(language_, StringKey::commonCancel), QMessageBox::RejectRole);
  linkDialog_->open();
}

// A true result from openLink_ ends the matter. Otherwise the alert is posted to the loop, and the
// weak pointer to alive_ tells the posted call whether the panel still exists before it touches
// alert_.
void DictionarySearchPanel::open(const std::string& link) {
  if (openLink_(link)) return;
  // After the dialog's button has returned and the dialog has closed.
  loop_.post([this, link, alive = std::weak_ptr<char>(alive_)] {
    if (alive.lock()) alert_.present(link);
  });
}

}  // namespace palvo::shell::user_data_pages::qt
