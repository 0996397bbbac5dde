/*
 * Shows one settings page at a time beside a sidebar, with the preference store deciding which. A
 * sidebar click only writes the store; the store's observer then swaps the page, so a write from
 * elsewhere takes the same path. Other observers repaint the window for a new appearance and
 * rebuild the page for a new language. News from the update service rebuilds just the version rows
 * of the general page. The controller makes the window on the first show, places it, and reuses it
 * afterwards.
 */
#include "shell/settings/qt/settings_window.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMoveEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/settings/qt/about_page.h"
#include "shell/settings/qt/font_page.h"
#include "shell/settings/qt/form_pane.h"
#include "shell/settings/qt/shortcut_pane.h"
#include "shell/settings/window/appearance_pane.h"
#include "shell/settings/window/dictionary_sources_pane.h"
#include "shell/settings/window/general_pane.h"
#include "shell/platform/qt/qt_text.h"

namespace palvo::shell::settings::qt {

using strings::StringKey;

namespace {

using palvo::shell::platform::qt::qtext;

// An empty area where a page of another module goes until the program hands in its factory.
QWidget* emptyArea(QWidget* parent) {
  auto* area = new QWidget(parent);
  area->setObjectName("emptyPaneArea");
  return area;
}

}  // namespace

QPalette lightPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0xf2, 0xf2, 0xf5));
  p.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
  p.setColor(QPalette::Base, QColor(0xff, 0xff, 0xff));
  p.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf7));
  p.setColor(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
  p.setColor(QPalette::PlaceholderText, QColor(0x86, 0x86, 0x8b));
  p.setColor(QPalette::Button, QColor(0xfb, 0xfb, 0xfd));
  p.setColor(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f));
  p.setColor(QPalette::Highlight, QColor(0x00, 0x6e, 0xd6));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x00, 0x66, 0xcc));
  p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xe0));
  p.setColor(QPalette::ToolTipText, Qt::black);
  // setColor without a group writes all colour groups, so the disabled text colours have to come
  // after the plain ones; set earlier, they would be overwritten.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(0xb0, 0xb0, 0xb5));
  return p;
}

QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
  p.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf7));
  p.setColor(QPalette::Base, QColor(0x28, 0x28, 0x2a));
  p.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x34));
  p.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf7));
  p.setColor(QPalette::PlaceholderText, QColor(0x98, 0x98, 0x9f));
  p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
  p.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf7));
  p.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x40, 0x9c, 0xff));
  p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3c));
  p.setColor(QPalette::ToolTipText, Qt::white);
  // The edge shades are set as well, since roles left unset are taken from the application's
  // palette, whose light edges could stand out on these dark surfaces.
  p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4c));
  p.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3c));
  p.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2c));
  p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
  p.setColor(QPalette::Shadow, Qt::black);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(0x6e, 0x6e, 0x73));
  return p;
}

// The sidebar and the detail area are built before the observers and the first fill at the end,
// because all of those work on them.
SettingsWindow::SettingsWindow(SettingsWindowServices& services, QWidget* parent)
    : QWidget(parent), services_(services), store_(services.preferences) {
  // The controller owns the window through a unique_ptr, so closing may only hide it; if Qt
  // deleted it on close, the controller would be left with a dangling pointer.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The minimum and maximum width are the same, so the user can change only the height.
  setMinimumSize(SettingsWindowSize::width, SettingsWindowSize::minimumHeight);
  setMaximumWidth(SettingsWindowSize::width);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  sidebar_ = new QListWidget(this);
  sidebar_->setFixedWidth(SettingsWindowSize::sidebarWidth);
  sidebar_->setFrameShape(QFrame::NoFrame);
  sidebar_->setIconSize(QSize(18, 18));
  sidebar_->setSpacing(1);
  sidebar_->setObjectName("settingsSidebar");
  for (const auto pane : sidebarPanes()) {
    // The rows start without text and get it from relabelSidebar. symbol.data() is passed without
    // a length, so the name has to end in a zero byte.
    auto* item = new QListWidgetItem(QIcon::fromTheme(QString::fromUtf8(paneInfo(pane).symbol.data())), QString(), sidebar_);
    // Each row carries its pane's value, and all later lookups compare that value, so the order of
    // the rows can change freely.
    item->setData(Qt::UserRole, static_cast<int>(pane));
    item->setSizeHint(QSize(SettingsWindowSize::sidebarWidth - 24, 30));
  }
  // The click only stores the pane; the window follows the preference, as it does for every other writer.
  connect(sidebar_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    selectFromSidebar(store_, static_cast<SettingsPane>(item->data(Qt::UserRole).toInt()));
  });
  layout->addWidget(sidebar_);
  detail_ = new QWidget(this);
  detail_->setObjectName("settingsDetail");
  auto* detail_layout = new QVBoxLayout(detail_);
  detail_layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(detail_, 1);

  observations_.push_back(store_.observeChanges(keys::selectedSettingsPane, [this] {
    // A write of the pane already shown (a second click on its row) keeps the page and what the user did on it.
    if (pane_ && store_.selectedSettingsPane() == shown_pane_) {
      // The window title is looked up from the store, so it is refreshed here even though the page
      // stays.
      relabelSidebar();
      const QSignalBlocker quiet(sidebar_);
      // Clearing the current row first leaves nothing highlighted when the stored pane has no row
      // in the sidebar.
      sidebar_->setCurrentRow(-1);
      const auto selection = sidebarSelection(store_);
      for (int i = 0; i < sidebar_->count(); ++i)
        if (selection && sidebar_->item(i)->data(Qt::UserRole).toInt() == static_cast<int>(*selection)) sidebar_->setCurrentRow(i);
      return;
    }
    showStoredPane();
  }));
  observations_.push_back(store_.observeChanges(keys::candidateAppearanceMode, [this] { applyAppearance(); }));
  observations_.push_back(store_.observeChanges(keys::displayLanguage, [this] {
    // The store applies the stored language itself too; reading it first makes the order of the two not matter.
    services_.language.refresh();
    retranslate();
  }));
  // Both callbacks capture this window and stay set until the destructor replaces them.
  if (services_.updates) {
    services_.updates->checker().onPendingUpdateChanged([this] { updateRowsChanged(); });
    services_.updates->installation().onChange([this] { updateRowsChanged(); });
  }
  // The first fill: colours, then texts, then the page, which is thus built under the palette
  // already in force.
  applyAppearance();
  relabelSidebar();
  showStoredPane();
}

SettingsWindow::~SettingsWindow() {
  // Empty functions take the place of the callbacks that captured this window, so later update
  // news does not call into a destroyed object. The services are read here, so they must still
  // exist when the window goes.
  if (services_.updates) {
    services_.updates->checker().onPendingUpdateChanged({});
    services_.updates->installation().onChange({});
  }
}

QSize SettingsWindow::sizeHint() const { return {SettingsWindowSize::width, SettingsWindowSize::initialHeight}; }

void SettingsWindow::applyAppearance() {
  const ForcedAppearance wanted = forcedAppearance(store_);
  // The style sheet is empty only before the first call, so that call does the work even if the
  // wanted appearance equals the initial value of appearance_. Later calls with no change stop
  // here.
  if (wanted == appearance_ && !sidebar_->styleSheet().isEmpty()) return;
  appearance_ = wanted;
  switch (wanted) {
    case ForcedAppearance::light: setPalette(lightPalette()); break;
    case ForcedAppearance::dark: setPalette(darkPalette()); break;
    case ForcedAppearance::none:
      // An empty palette removes the forced colours, and the window inherits the application's
      // again.
      setPalette(QPalette());
      setAttribute(Qt::WA_SetPalette, false);
      break;
  }
  setAutoFillBackground(true);
  // Style sheets take colours when set, so the sidebar's is made again from the palette in force.
  const QPalette& colours = palette();
  sidebar_->setStyleSheet(
      QString("QListWidget#settingsSidebar { background: %1; padding: 8px 6px; outline: 0; }"
              "QListWidget#settingsSidebar::item { padding: 2px 8px; border-radius: 6px; color: %2; }"
              "QListWidget#settingsSidebar::item:selected { background: %3; color: %4; }")
          .arg(colours.color(QPalette::Base).name(), colours.color(QPalette::Text).name(),
               colours.color(QPalette::Highlight).name(), colours.color(QPalette::HighlightedText).name()));
  update();
}

// Gives each sidebar row and the window title their text in the current language; the pane comes
// from the row's stored value, not its position.
void SettingsWindow::relabelSidebar() {
  const auto& resolver = services_.language.resolver();
  for (int i = 0; i < sidebar_->count(); ++i) {
    QListWidgetItem* item = sidebar_->item(i);
    const auto pane = static_cast<SettingsPane>(item->data(Qt::UserRole).toInt());
    item->setText(qtext(resolver.text(paneInfo(pane).titleKey)));
  }
  setWindowTitle(qtext(resolver.text(windowTitleKey(store_))));
}

void SettingsWindow::retranslate() {
  relabelSidebar();
  // Open alerts and the shared controls of other modules relabel themselves on this event.
  QEvent change(QEvent::LanguageChange);
  // sendEvent delivers before it returns and does not take ownership, so the event can live on the
  // stack. QWidget hands a language change on to its children, which is how it reaches them.
  QCoreApplication::sendEvent(this, &change);
  // The page is then built anew, so the panes need no relabelling code of their own, but input not
  // yet stored in the old page is lost.
  showStoredPane();
}

void SettingsWindow::showStoredPane() {
  // Recorded before the page is made: the store's observer compares against this value to tell a
  // repeated write from a real change of pane.
  shown_pane_ = store_.selectedSettingsPane();
  const auto selection = sidebarSelection(store_);
  {
    // The blocker lives only in this inner scope, so moving the highlight sends no signals, while
    // the sidebar is audible again before the new page is built.
    const QSignalBlocker quiet(sidebar_);
    sidebar_->clearSelection();
    sidebar_->setCurrentItem(nullptr);
    for (int i = 0; i < sidebar_->count(); ++i) {
      if (selection && sidebar_->item(i)->data(Qt::UserRole).toInt() == static_cast<int>(*selection)) {
        sidebar_->setCurrentRow(i);
      }
    }
  }
  setWindowTitle(qtext(services_.language.resolver().text(windowTitleKey(store_))));
  // Removed at once (so nothing of the old pane answers a later change), deleted on the next turn of the loop
  // (so a control of the old pane may still be returning from the call that got us here).
  if (pane_) {
    pane_->hide();
    detail_->layout()->removeWidget(pane_);
    pane_->deleteLater();
  }
  // makePane returns a widget on every path, so pane_ is not null from here on and the next call
  // can hide it without further checks.
  pane_ = makePane(shown_pane_);
  detail_->layout()->addWidget(pane_);
  pane_->show();
}

// Builds the page for a pane as a child of the detail area. A page whose services are not there
// yet becomes an empty area, so the rest of the window works before the program has supplied
// everything.
QWidget* SettingsWindow::makePane(SettingsPane pane) {
  auto& language = services_.language;
  switch (pane) {
    case SettingsPane::general: return makeGeneralPane();
    case SettingsPane::appearance:
      return new FormPane(std::make_unique<AppearancePaneModel>(store_), store_, language, {}, nullptr, detail_);
    case SettingsPane::shortcuts:
      // Both pointers are dereferenced below, so both are needed before the pane can be built.
      if (!services_.shortcutRegistry || !services_.shortcutConflicts) return emptyArea(detail_);
      return new ShortcutPane(std::make_unique<ShortcutPaneModel>(store_, *services_.shortcutRegistry,
                                                                  *services_.shortcutConflicts, services_.composingShortcuts),
                              language, services_.recorders, detail_);
    case SettingsPane::dictionarySources: {
      // The panel is optional: without a factory the form gets a null pointer in its place.
      QWidget* panel = services_.dictionarySearchPanel ? services_.dictionarySearchPanel(detail_) : nullptr;
      return new FormPane(std::make_unique<DictionarySourcesPaneModel>(store_), store_, language, {}, panel, detail_);
    }
    case SettingsPane::customDictionary:
    case SettingsPane::learningRecords:
      if (services_.userDataPage) {
        // A factory may decline a pane by returning null, which leads to the empty area as well.
        if (QWidget* page = services_.userDataPage(pane, detail_)) return page;
      }
      return emptyArea(detail_);
    case SettingsPane::fontManagement:
      if (!services_.fontLibrary || !services_.faces) return emptyArea(detail_);
      return new FontPage(std::make_unique<FontPageModel>(store_, language, *services_.fontLibrary, *services_.faces),
                          store_, language, services_.fontObserver, services_.chooseFontFile, detail_);
    case SettingsPane::about: return new AboutPage(language, services_.openLink, detail_);
  }
  // Reached for a value without a case above; the pane comes from stored data and from integers
  // cast to the enum, so the function still has to return a widget.
  return emptyArea(detail_);
}

// The general pane's version and update rows, rebuilt whenever the update service's state changes.
class UpdateRows : public QWidget {
 public:
  // notices_blocked is kept as a reference to the window's own flag, so each rebuild reads its
  // current value without being told it.
  UpdateRows(SettingsWindowServices& services, const bool& notices_blocked)
      : services_(services), notices_blocked_(notices_blocked), column_(new QVBoxLayout(this)) {
    setObjectName("updateRows");
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    rebuild();
  }

  void rebuild() {
    // takeAt hands over the layout item but not its widget, so the two are freed separately. The
    // widget waits for the event loop because a rebuild can start inside its own click: a button
    // starts a download, the service reports the change, and the rows are rebuilt before the click
    // returns. Hiding it keeps the old row from showing beside the new one meanwhile.
    while (QLayoutItem* item = column_->takeAt(0)) {
      if (QWidget* old = item->widget()) {
        old->hide();
        old->deleteLater();
      }
      delete item;
    }
    auto& language = services_.language;
    const auto& resolver = language.resolver();
    updates::UpdateService* service = services_.updates;
    // Without a service there is no pending update, so the offer lambda below, which dereferences
    // service, must be called only with a manifest.
    const std::optional<updates::UpdateManifest> pending =
        service ? service->checker().pendingUpdate() : std::optional<updates::UpdateManifest>();
    const UpdateRow row = UpdateRow::choose(
        pending, [service](const updates::UpdateManifest& m) { return service->installation().offer(m); },
        services_.installedVersion, resolver);
    auto* line = new QWidget(this);
    auto* across = new QHBoxLayout(line);
    across->setContentsMargins(0, 7, 0, 7);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(1);
    labels->addWidget(formLabel(QString::fromStdString(row.label)));
    if (row.installFailedNote) labels->addWidget(formLabel(qtext(resolver.text(StringKey::desktopUpdateInstallFailedNote)), true));
    across->addLayout(labels, 1);
    // Makes a button that owns its action. The helper itself captures locals by reference and is
    // used only during this rebuild, whereas the action is moved into the connection and lives as
    // long as the button.
    const auto button = [&](StringKey key, std::function<void()> action) {
      auto* b = new QPushButton(qtext(resolver.text(key)));
      // Without the update service (a build that does not check) the button has nothing to start.
      b->setEnabled(service != nullptr);
      QObject::connect(b, &QPushButton::clicked, b, [run = std::move(action)] { run(); });
      return b;
    };
    QWidget* control = nullptr;
    switch (row.control) {
      case UpdateRow::Control::checkNow:
        // The service pointer is used without a test in these actions, because a button made
        // without the service is disabled and cannot be clicked.
        control = button(StringKey::desktopUpdateCheckNow, [service] { service->checker().startCheck(true); });
        break;
      case UpdateRow::Control::downloadLink:
        control = new ExternalLinkButton(language, StringKey::desktopUpdateDownloadAction, row.downloadPageURL,
                                         ExternalLinkButton::Style::standard(), services_.openLink);
        break;
      case UpdateRow::Control::downloadAndInstall:
        // The manifest is copied into the action, as pending is gone by the time of the click.
        // This control and retry both require a pending update, since the optional is dereferenced
        // unchecked.
        control = button(StringKey::desktopUpdateDownloadAndInstallAction,
                         [service, m = *pending] { service->installation().startDownload(m); });
        break;
      case UpdateRow::Control::progress: {
        auto* spinner = new QProgressBar;
        // Equal minimum and maximum make Qt show a busy indicator instead of a percentage.
        spinner->setRange(0, 0);
        spinner->setFixedWidth(60);
        spinner->setTextVisible(false);
        control = spinner;
        break;
      }
      case UpdateRow::Control::retry:
        control = button(StringKey::desktopUpdateRetryAction,
                         [service, m = *pending] { service->installation().startDownload(m); });
        break;
      case UpdateRow::Control::install:
        control = button(StringKey::desktopUpdateInstallAction, [service] { service->installation().install(); });
        break;
    }
    // Each case above has set control; a new kind of control needs its own case, or this line
    // would use a null pointer.
    control->setObjectName("updateControl");
    across->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    column_->addWidget(line);
    if (notices_blocked_ && service) {
      auto* note = new QWidget(this);
      auto* note_line = new QHBoxLayout(note);
      note_line->setContentsMargins(0, 7, 0, 7);
      note_line->addWidget(formLabel(qtext(resolver.text(StringKey::desktopUpdateNotificationsOffNote))), 1);
      // The desktop has no settings page of its own for our notices to open.
      auto* open = new QPushButton(qtext(resolver.text(StringKey::desktopUpdateOpenNotificationSettings)));
      open->setEnabled(false);
      note_line->addWidget(open);
      column_->addWidget(note);
    }
  }

 private:
  SettingsWindowServices& services_;
  const bool& notices_blocked_;
  QVBoxLayout* column_;
};

// The form calls build_updates to place the update section among its own, and the rows are
// remembered so that later news can reach them without rebuilding the whole page.
QWidget* SettingsWindow::makeGeneralPane() {
  auto build_updates = [this](GroupedForm& form) {
    FormSection* section = form.addSection();
    auto* rows = new UpdateRows(services_, notices_blocked_);
    section->addWide(rows);
    update_rows_ = rows;
  };
  return new FormPane(std::make_unique<GeneralPaneModel>(store_, services_.language, services_.inputModeSwitcher),
                      store_, services_.language, build_updates, nullptr, detail_);
}

void SettingsWindow::updateRowsChanged() {
  // UpdateRows has no Q_OBJECT, so qobject_cast cannot be used; the static cast holds because only
  // makeGeneralPane stores a widget here. With no rows there is nothing to do, as new rows read
  // the current state when they are made.
  if (auto* rows = static_cast<UpdateRows*>(update_rows_.data())) rows->rebuild();
}

void SettingsWindow::setUserDataPageFactory(std::function<QWidget*(SettingsPane, QWidget*)> factory) {
  services_.userDataPage = std::move(factory);
  // If one of these panes is already open, it is built again at once and the empty area gives way
  // to the real page; otherwise the factory is used when the pane is next chosen.
  if (shown_pane_ == SettingsPane::customDictionary || shown_pane_ == SettingsPane::learningRecords) showStoredPane();
}

void SettingsWindow::setDictionarySearchPanelFactory(std::function<QWidget*(QWidget*)> factory) {
  services_.dictionarySearchPanel = std::move(factory);
  // An open dictionary pane was built with the former factory or none, so it is rebuilt to take in
  // the new panel.
  if (shown_pane_ == SettingsPane::dictionarySources) showStoredPane();
}

void SettingsWindow::saveFrame() {
  // Placing a hidden window is not stored. The controller centres the window before it reads the
  // saved frame, and without this test that centring could overwrite the frame.
  if (restoring_ || !isVisible()) return;
  const QRect frame = geometry();
  SavedWindowFrame{frame.x(), frame.y(), frame.width(), frame.height()}.write(store_);
}

// Moving and resizing each store the whole frame, so either one alone leaves a complete record.
void SettingsWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  saveFrame();
}

void SettingsWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  saveFrame();
}

bool SettingsWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && services_.updates) {
    // The note about blocked notices is refreshed each time the window comes to the front.
    const bool blocked = services_.updates->notificationManager().reachability() ==
                         updates::NotificationManager::Reachability::blocked;
    if (blocked != notices_blocked_) {
      // The flag is set before the rebuild because the rows read it through their reference. An
      // unchanged state rebuilds nothing, so coming to the front usually leaves the rows alone.
      notices_blocked_ = blocked;
      updateRowsChanged();
    }
  }
  // The activation is passed on in either case, so Qt's own handling still takes place.
  return QWidget::event(event);
}

void SettingsWindowController::show() {
  // The texts follow a language chosen elsewhere since the last change notice.
  services_.language.refresh();
  if (!window_) {
    window_ = std::make_unique<SettingsWindow>(services_);
    SettingsStore store(services_.preferences);
    // The default size and the centred position come first and a saved frame then replaces them,
    // so a first start without one still has a sensible place.
    window_->resize(SettingsWindowSize::width, SettingsWindowSize::initialHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      // Half the window's size is taken from the centre of the usable area: with a width of 800
      // and a centre at x = 960, the left edge lands at 560.
      window_->move(area.center() - QPoint(SettingsWindowSize::width / 2, SettingsWindowSize::initialHeight / 2));
    }
    if (const auto saved = SavedWindowFrame::read(store)) {
      // A saved frame never changes the width nor goes below the minimum height.
      window_->move(saved->x, saved->y);
      window_->resize(SettingsWindowSize::width, SettingsWindowSize::restoredHeight(saved->height));
    }
  }
  window_->show();
  // show does nothing for a window that is already open, so it is also raised and activated in
  // case it lies behind others.
  window_->raise();
  window_->activateWindow();
  SettingsStore store(services_.preferences);
  if (!store.boolean(keys::hasOfferedUpdateNotifications) && services_.updates) {
    // After show returns, as the offer may put a question in front of the window.
    updates::UpdateService* service = services_.updates;
    // The window is the timer's context, so the offer is dropped if the window is destroyed first.
    // The preference is not written here: each show calls again until it is set elsewhere.
    QTimer::singleShot(0, window_.get(), [service] { service->notificationOffer().offerIfNeeded(); });
  }
}

}  // namespace palvo::shell::settings::qt
