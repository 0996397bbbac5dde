// The shared pieces of the user-data pages in Qt Widgets: what every page is given, the chrome (slow-work
// indicator and message alert), the list controls with their pager, the import and export row, the grouped
// form sections, and the confirmation asked before a whole store is erased.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "shell/platform/clock.h"
#include "shell/platform/preference_store.h"
#include "shell/platform/scheduler.h"
#include "shell/settings/qt/external_link_button.h"
#include "shell/settings/qt/form_widgets.h"
#include "shell/strings/display_language_store.h"
#include "shell/user_data_pages/file_panels.h"
#include "shell/user_data_pages/page_chrome.h"
#include "shell/user_data_pages/paged_list.h"
#include "shell/user_data_pages/user_data_requests.h"

namespace palvo::shell::user_data_pages::qt {

// The text of a key in the display language in effect.
QString pageText(const strings::DisplayLanguageStore& language, StringKey key);

// Asks before erasing a whole store: true only when the user confirmed. The title names the command.
using EraseConfirmation = std::function<bool(QWidget* parent, StringKey title)>;
// A window-modal question with a destructive "Delete" and a default "Cancel".
EraseConfirmation askBeforeErasing(const strings::DisplayLanguageStore& language);

// What the pages are built with; one per settings window.
struct PageEnvironment {
  const strings::DisplayLanguageStore& language;
  UserDataRequests& requests;
  UserDataFilePresenting& panels;
  const platform::Clock& clock;
  platform::Scheduler& loop;
  platform::PreferenceStore& preferences;
  settings::qt::LinkOpener openLink;
  EraseConfirmation confirmErase;
};

// The slow-work indicator over a page (after 0.4 s of work, the page disabled meanwhile) and the page's message
// as a window-modal alert with one OK button; dismissing it hands back to the model.
class PageChrome : public QObject {
 public:
  PageChrome(QWidget* page, QWidget* content, const strings::DisplayLanguageStore& language,
             platform::Scheduler& loop);

  void follow(const UserDataPageActivity& activity) { indicator_.follow(activity); }
  void show(const std::optional<UserDataPageMessage>& message, std::function<void()> dismissed);
  bool indicatorShown() const { return overlay_->isVisible(); }
  QMessageBox* alert() const { return alert_; }
  void retranslate();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void indicatorChanged();
  void place();

  QWidget* page_;
  QWidget* content_;
  const strings::DisplayLanguageStore& language_;
  QFrame* overlay_;
  QLabel* overlayLabel_;
  SlowWorkIndicator indicator_;
  QPointer<QMessageBox> alert_;
  std::optional<UserDataPageMessage> shown_;
};

// Add, remove, an optional row action, then the pager ("1 / 3" with previous and next) at the trailing edge.
class ListControls : public QWidget {
 public:
  struct Actions {
    std::optional<StringKey> addLabel;  // none: no add button
    std::function<void()> add;
    std::function<void()> remove;
    std::optional<StringKey> rowActionLabel;  // none: no row action
    std::function<void()> rowAction;
    std::function<void()> backward, forward;
  };
  ListControls(const strings::DisplayLanguageStore& language, Actions actions, QWidget* parent = nullptr);

  void update(bool removeEnabled, bool rowActionShown, bool rowActionEnabled, std::int64_t page,
              std::int64_t pageCount);
  void retranslate();

  QToolButton* addButton() const { return add_; }
  QToolButton* removeButton() const { return remove_; }
  QToolButton* rowActionButton() const { return rowAction_; }
  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }
  QLabel* pageLabel() const { return pageLabel_; }

 private:
  const strings::DisplayLanguageStore& language_;
  Actions actions_;
  QToolButton* add_ = nullptr;
  QToolButton* remove_;
  QToolButton* rowAction_ = nullptr;
  QLabel* pageLabel_;
  QToolButton* previous_;
  QToolButton* next_;
};

// A section of the settings window's grouped form under a header widget (or none), as its own headers sit.
settings::qt::FormSection* addSection(settings::qt::GroupedForm* form, QWidget* header);

// `widget` with room above and below, as a wide row of a form section.
QWidget* padded(QWidget* widget, int vertical = 6);
// A header line: a title at the leading edge and a secondary text at the trailing edge.
QWidget* headerRow(QLabel* title, QLabel* trailing);
// Import first, then export, both at the trailing edge.
QWidget* importExportRow(QToolButton* importButton, QToolButton* exportButton);
QToolButton* textButton(std::function<void()> action);
// Secondary (dimmed) text colour for a label.
void makeSecondary(QLabel* label);
// A widget that shows or takes romanisation, in the shared face order (`platform::qt::romanisationFont`).
void showRomanisation(QWidget* widget);
// The empty list's symbol: an open tray, drawn in the given colour, 34 points high.
QPixmap traySymbol(const QColor& colour, qreal devicePixelRatio);
// Shows an empty list's state in `label`: "No results" while a filter is typed, the tray otherwise.
void showEmptyState(QLabel* label, const strings::DisplayLanguageStore& language, bool filtered,
                    StringKey accessibilityLabel);
// Whether a file panel may be shown: the page's window exists and is visible.
bool panelHostVisible(const QWidget* page);

}  // namespace palvo::shell::user_data_pages::qt
