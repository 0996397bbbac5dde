// The settings window: a fixed-width window with the sidebar of panes on the left and the chosen pane on the
// right. The pane shown is the preference "selectedSettingsPane" and nothing else; the window follows it, the
// display language (relabelling everything at once) and "candidateAppearanceMode" (forcing light or dark).
//
// The two user-data pages and the dictionary search panel belong to the user-data pages: the program hands in
// factories for them; until it does, those panes show an empty area.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "shell/fonts/custom_font_library.h"
#include "shell/fonts/font_registry_observer.h"
#include "shell/fonts/registered_face.h"
#include "shell/platform/handle.h"
#include "shell/settings/qt/external_link_button.h"
#include "shell/settings/window/panes.h"
#include "shell/settings/window/shortcut_pane.h"
#include "shell/settings/window/shortcut_recorder.h"
#include "shell/updates/update_service.h"

namespace palvo::shell::settings::qt {

// Everything the window's panes work with; the program fills it in. Pointers may be null: the pane that needs
// one then shows what it can without it.
struct SettingsWindowServices {
  platform::PreferenceStore& preferences;
  strings::DisplayLanguageStore& language;
  InputModeSwitcher inputModeSwitcher{};
  LinkOpener openLink{};
  std::string installedVersion{};

  // Shortcuts pane.
  platform::ShortcutRegistry* shortcutRegistry = nullptr;
  ShortcutConflicts* shortcutConflicts = nullptr;
  ShortcutPaneModel::TableSource composingShortcuts{};
  ShortcutRecorder::Environment recorders{};

  // Font page.
  fonts::CustomFontLibrary* fontLibrary = nullptr;
  fonts::RegisteredFace* faces = nullptr;
  fonts::FontRegistryObserver* fontObserver = nullptr;
  std::function<std::optional<std::filesystem::path>()> chooseFontFile{};

  // General pane's update rows; must outlive the window.
  updates::UpdateService* updates = nullptr;

  // The pages of the user-data module: customDictionary and learningRecords, and the dictionary search panel.
  std::function<QWidget*(SettingsPane pane, QWidget* parent)> userDataPage{};
  std::function<QWidget*(QWidget* parent)> dictionarySearchPanel{};
};

class SettingsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsWindow(SettingsWindowServices& services, QWidget* parent = nullptr);
  ~SettingsWindow() override;

  QListWidget* sidebar() const { return sidebar_; }
  QWidget* detail() const { return detail_; }
  SettingsPane shownPane() const { return shown_pane_; }
  // The appearance forced on the window now.
  ForcedAppearance appearance() const { return appearance_; }

  // Reads "candidateAppearanceMode" again and recolours the window when it changed.
  void applyAppearance();
  // Relabels the sidebar and the title and rebuilds the pane in the display language now in force.
  void retranslate();
  // Shows the stored pane (rebuilt: each pane is made anew when it is shown).
  void showStoredPane();
  // The general pane's update rows read the update service again.
  void updateRowsChanged();
  void setUserDataPageFactory(std::function<QWidget*(SettingsPane, QWidget*)> factory);
  void setDictionarySearchPanelFactory(std::function<QWidget*(QWidget*)> factory);

  QSize sizeHint() const override;

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QWidget* makePane(SettingsPane pane);
  QWidget* makeGeneralPane();
  void relabelSidebar();
  void saveFrame();

  SettingsWindowServices& services_;
  SettingsStore store_;
  QListWidget* sidebar_ = nullptr;
  QWidget* detail_ = nullptr;
  QPointer<QWidget> pane_;
  SettingsPane shown_pane_ = SettingsPane::general;
  ForcedAppearance appearance_ = ForcedAppearance::none;
  bool notices_blocked_ = false;
  bool restoring_ = false;
  QPointer<QWidget> update_rows_;  // the general pane's update rows while it is shown
  std::vector<platform::Observation> observations_;
};

// Owns the one settings window of the process, made on the first show and kept (also while closed).
class SettingsWindowController {
 public:
  explicit SettingsWindowController(SettingsWindowServices services) : services_(std::move(services)) {}

  // Applies the stored display language, makes the window if needed (sized and placed by the saved frame),
  // raises it, and offers the update notices once.
  void show();
  SettingsWindow* window() const { return window_.get(); }
  bool isVisible() const { return window_ && window_->isVisible(); }
  SettingsWindowServices& services() { return services_; }

 private:
  SettingsWindowServices services_;
  std::unique_ptr<SettingsWindow> window_;
};

// The palettes the window takes when an appearance is forced; none follows the desktop.
QPalette lightPalette();
QPalette darkPalette();

}  // namespace palvo::shell::settings::qt
