// palvo-shell: the input-method process. `--version` answers without a display; `--ibus` is how the IBus
// daemon starts it (the component file names that command); without it the process registers its engine with
// the running daemon itself. `--dictionary DIR` and `--user-data DIR` run it from a build tree.
#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/app/bundle.h"
#include "shell/app/debug_logger.h"
#include "shell/app/desktop_core_bridge.h"
#include "shell/app/desktop_core_runtime.h"
#include "shell/app/engine_bridge.h"
#include "shell/app/user_data_client.h"
#include "shell/app/user_data_directory.h"
#include "shell/controller/composing_backend.h"
#include "shell/controller/input_controller.h"
#include "shell/controller/session_coordinator.h"
#include "shell/frontend/controller_session.h"
#include "shell/frontend/global_shortcuts.h"
#include "shell/frontend/input_source_menu.h"
#include "shell/platform/ibus/ibus_front_end.h"
#include "shell/platform/local_files.h"
#include "shell/platform/preference_shortcut_registry.h"
#include "shell/platform/qt/desktop_services.h"
#include "shell/platform/qt/fonts.h"
#include "shell/platform/qt/main_loop_scheduler.h"
#include "shell/platform/qt/preferred_languages.h"
#include "shell/platform/qt/screens.h"
#include "shell/platform/qt/settings_preference_store.h"
#include "shell/platform/qt_services/dbus_notifications.h"
#include "shell/platform/qt_services/qt_child_processes.h"
#include "shell/platform/qt_services/qt_http.h"
#include "shell/platform/system_clock.h"
#include "shell/presentation/candidate_fonts.h"
#include "shell/presentation/qt/qt_candidate_windows.h"
#include "shell/settings/input_mode_switch.h"
#include "shell/settings/qt/program_services.h"
#include "shell/settings/settings_store.h"
#include "shell/strings/display_language_store.h"
#include "shell/strings/string_key.h"
#include "shell/typing_aids/qt/qt_typing_aids.h"
#include "shell/updates/update_service.h"
#include "shell/user_data_pages/qt/user_data_pages.h"

namespace {

using namespace palvo::shell;
namespace fs = std::filesystem;

struct Options {
  bool ibus = false;
  bool componentXml = false;
  std::optional<std::string> exec;  // the command line the component file names
  std::optional<fs::path> dictionary;
  std::optional<fs::path> userData;
};

const char* kUsage =
    "usage: palvo-shell [--ibus] [--dictionary DIR] [--user-data DIR]\n"
    "       palvo-shell --component-xml [--exec COMMAND]\n"
    "                     print the IBus component file (naming this program with --ibus, or COMMAND)\n"
    "       palvo-shell --version\n";

std::string core_version() {
  palvo::desktop_shell::DesktopRequest request;
  request.mutable_version();
  auto reply = DesktopCoreBridge::roundtrip(request, std::nullopt, "version",
                                            palvo::desktop_shell::DesktopResponse::kVersion);
  return reply ? reply->version().version() : std::string("unavailable");
}

int print_version() {
  EngineBridge::installLoggerSink();
  std::printf("palvo-shell %s (core %s)\n", AppVersion::installed().c_str(), core_version().c_str());
  return 0;
}

fs::path own_executable() {
  std::error_code error;
  auto path = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path("palvo-shell") : path;
}

platform::ibus::EngineDescription engine_description(const Options& options) {
  platform::ibus::EngineDescription description;
  description.exec = options.exec ? *options.exec : own_executable().string() + " --ibus";
  description.version = AppVersion::installed();
  return description;
}

// The installation check of a daemon-started process: the program must sit in a folder named "bin" (as under
// /usr or ~/.local), symbolic links resolved; anything else ends the process quietly. A run that names its
// dictionary folder is a run from a build tree and is not checked.
bool installed_where_expected(const Options& options) {
  if (!options.ibus || options.dictionary) return true;
  std::error_code error;
  const auto resolved = fs::canonical(own_executable(), error);
  return !error && resolved.parent_path().filename() == "bin";
}

// Switches the core's logging off, then configures and prepares the core from the user's preferences. Without
// a configure answer there is no runtime and no prepare; the core then refuses session requests.
void start_core(platform::PreferenceStore& preferences, platform::Files& files, const Options& options) {
  EngineBridge::installLoggerSink();
  auto configuration = DesktopCoreRuntime::Configuration::launch(
      Bundle::running(platform::process_environment), platform::process_environment, files,
      platform::qt::preferred_languages());
  if (options.userData) {
    std::error_code error;
    fs::create_directories(*options.userData, error);
    fs::permissions(*options.userData, fs::perms::owner_all, fs::perm_options::replace, error);
    configuration.dataDirectory = fs::absolute(*options.userData);
  }
  auto runtime = DesktopCoreRuntime::configure(configuration, preferences);
  if (!runtime) return;
  palvo::desktop_shell::DesktopRequest prepare;
  prepare.mutable_prepare();
  DesktopCoreBridge::roundtrip(prepare, DesktopCoreRuntime::settingsSnapshot(runtime->settings, runtime->userDefaults),
                               "prepare", palvo::desktop_shell::DesktopResponse::kPrepare);
}

// The user-data folder: the one named with --user-data, else $XDG_DATA_HOME/palvo (created).
std::expected<fs::path, std::string> user_data_folder(const Options& options, platform::Files& files) {
  if (options.userData) return fs::absolute(*options.userData);
  auto folder = UserDataDirectory::container(platform::UserFolder::data, platform::process_environment, files);
  if (!folder) return std::unexpected(folder.error().text);
  return *folder;
}

// The update path over the real network, notification and process services. Checks run on the main loop and
// answer there; no key ever waits on them.
struct UpdatePath {
  // `settingsWindowVisible`: a manual check's outcome is shown only on the settings window.
  UpdatePath(platform::PreferenceStore& store, platform::DesktopServices& desktop, platform::Scheduler& loop,
             const platform::Clock& clock, strings::DisplayLanguageStore& language, fs::path cacheFolder,
             std::function<bool()> settingsWindowVisible)
      : settings(store),
        service({http, notifications, desktop, processes, loop, clock, settings, language, std::move(cacheFolder),
                 AppVersion::installed(), std::move(settingsWindowVisible)}) {}
  platform::qt::QtHttp http;
  platform::qt::DbusNotifications notifications;
  platform::qt::QtChildProcesses processes;
  settings::SettingsStore settings;
  updates::UpdateService service;
};

// Shortcut labels as a Linux desktop writes them.
std::string shortcut_text(const platform::MenuItem& item) {
  if (item.keyEquivalent.empty()) return {};
  std::string text;
  if (item.modifiers & platform::modifier::control) text += "Ctrl+";
  if (item.modifiers & platform::modifier::option) text += "Alt+";
  if (item.modifiers & platform::modifier::shift) text += "Shift+";
  if (item.modifiers & platform::modifier::command) text += "Super+";
  std::string key = item.keyEquivalent;
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text + key;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version") return print_version();
    if (arg == "--help") {
      std::printf("%s", kUsage);
      return 0;
    }
    if (arg == "--ibus") {
      options.ibus = true;
    } else if (arg == "--component-xml") {
      options.componentXml = true;
    } else if (arg == "--exec" && i + 1 < argc) {
      options.exec = argv[++i];
    } else if ((arg == "--dictionary" || arg == "--user-data") && i + 1 < argc) {
      (arg == "--dictionary" ? options.dictionary : options.userData) = fs::path(argv[++i]);
    } else {
      std::fprintf(stderr, "palvo-shell: unknown argument %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }
  if (options.componentXml) {
    std::printf("%s", platform::ibus::IbusFrontEnd::componentXml(engine_description(options)).c_str());
    return 0;
  }
  if (!installed_where_expected(options)) return 0;
  if (options.dictionary) setenv("PALVO_DICTIONARY_DIR", fs::absolute(*options.dictionary).c_str(), 1);

  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  platform::qt::MainLoopScheduler loop;
  platform::LocalFiles files;
  auto preferences = platform::qt::SettingsPreferenceStore::standard(platform::process_environment, files, loop);
  if (!preferences) {
    DebugLogger().log("no preference store: " + preferences.error());
    return 1;
  }
  platform::PreferenceStore& store = **preferences;
  // Candidate fonts before the core: the built-in typefaces checked, the registry observer installed, the stored
  // imported font activated.
  platform::qt::QtFonts qtFonts;
  presentation::CandidateFonts fonts(qtFonts, loop, [&] { return user_data_folder(options, files); });
  fonts.launch(settings::SettingsStore(store));
  start_core(store, files, options);

  platform::qt::QtDesktopServices desktop;
  strings::DisplayLanguageStore language(settings::SettingsStore(store),
                                         strings::DisplayLanguageStore::systemLanguageSubtag(desktop));
  settings::RetiredSettingsCleanup::run(store);

  // Global shortcuts: the registry in the preferences, conflicts resolved once the core can translate chords,
  // handlers registered disabled, armed only while one of our sessions owns input.
  auto& coordinator = ComposingSessionCoordinator::shared();
  platform::PreferenceShortcutRegistry shortcuts(store);
  declareShortcuts(shortcuts);
  ShortcutConflicts conflicts(shortcuts, KeyRules());
  reconcileShortcutsAtStartUp(conflicts, shortcuts, store,
                              [](const platform::PreferenceStore& settings) { return composingShortcuts(settings); });
  // The hot keys are on while a session owns input and no shortcut recorder of the settings window records.
  settings::GlobalShortcutGate shortcutGate(
      [&shortcuts](bool enabled) { shortcuts.setEnabled(ShortcutHotkeys::allNames(), enabled); });

  // The update path over the real services; a manual check's outcome shows on the settings window when it is up.
  const settings::qt::SettingsWindowController* settingsWindowShown = nullptr;
  const platform::SystemClock clock;
  std::unique_ptr<UpdatePath> updates;
  if (auto cache = platform::user_folder(platform::UserFolder::cache, platform::process_environment)) {
    updates = std::make_unique<UpdatePath>(store, desktop, loop, clock, language, *cache, [&settingsWindowShown] {
      return settingsWindowShown && settingsWindowShown->isVisible();
    });
  }

  // The settings window, made on its first show; its font page works on the program's imported-font library.
  auto settingsServices = settings::qt::programServices(store, language, shortcuts, conflicts, shortcutGate, desktop);
  settingsServices.fontLibrary = &fonts.library();
  settingsServices.faces = &fonts.faces();
  settingsServices.fontObserver = &fonts.observer();
  settingsServices.updates = updates ? &updates->service : nullptr;
  // The user-data pages and the dictionary search panel: one request queue for both pages.
  EngineUserDataClient userDataClient(EngineBridge::shared(), files, AppVersion::installed());
  user_data_pages::UserDataRequests userDataRequests(userDataClient, loop);
  user_data_pages::SystemFilePanels filePanels(desktop, files);
  const auto userDataPages = user_data_pages::qt::userDataPageFactories(
      {language, userDataRequests, filePanels, clock, loop, store, settings::qt::systemLinkOpener(),
       user_data_pages::qt::askBeforeErasing(language)});
  settingsServices.userDataPage = [userDataPages](settings::SettingsPane pane, QWidget* parent) -> QWidget* {
    if (pane == settings::SettingsPane::customDictionary) return userDataPages.customDictionaryPage(parent);
    if (pane == settings::SettingsPane::learningRecords) return userDataPages.learningRecordsPage(parent);
    return nullptr;
  };
  settingsServices.dictionarySearchPanel = userDataPages.dictionarySearchPanel;
  settings::qt::SettingsWindowController settingsWindow(std::move(settingsServices));
  settingsWindowShown = &settingsWindow;
  auto show_settings = [&settingsWindow] { settingsWindow.show(); };
  auto hotkeys = ShortcutHotkeys::registerHandlers(shortcuts, coordinator, show_settings);
  coordinator.shortcutAvailabilityDidChange = [&shortcutGate](bool available) { shortcutGate.setAvailable(available); };

  // Our own windows at the caret the context reports; with no display at all Qt's offscreen platform still
  // gives them a screen, so the controllers never go without.
  platform::qt::QtScreens screens;
  presentation::qt::QtCandidateWindows windows(store, screens, loop);
  typing_aids::qt::QtTypingAids typingAids([&language] { return language.resolver(); }, screens, loop);
  windows.follow(fonts);
  ControllerEnvironment environment{
      coordinator,
      ComposingBackend::shared(),
      KeyRules(),
      store,
      windows.candidates(),
      windows.symbolPicker(),
      typingAids.tpsKeyboard(),
      typingAids.telexGuide(),
      &shortcuts,
      windows.modeFlash(),
      settings::coreInputModeSwitcher(),
      &language,
  };

  ControllerMenu menu(language, shortcuts, coordinator,
                      {[&store, show_settings](std::optional<settings::SettingsPane> pane) {
                         if (pane) settings::SettingsStore(store).setSelectedSettingsPane(*pane);
                         show_settings();
                       },
                       [&updates] {
                         if (updates) updates->service.checker().startCheck(true);
                       }});

  platform::ibus::IbusFrontEnd frontEnd(engine_description(options), options.ibus);
  frontEnd.setScreens(&screens);
  GlobalShortcutKeyRoad shortcutRoad(shortcuts);
  frontEnd.setKeyFilter([&shortcutRoad](const platform::KeyEvent& event) { return shortcutRoad.take(event); });
  auto refresh_menu = [&] {
    auto built = menu.menu();
    for (auto& item : built.items) {
      if (const auto keys = shortcut_text(item); !keys.empty()) item.keyEquivalent = keys;
    }
    frontEnd.setInputSourceMenu(std::move(built));
  };
  frontEnd.setFocusChanged(refresh_menu);
  language.setLanguageDidChange(refresh_menu);
  frontEnd.setDisconnected([] { QApplication::quit(); });
  if (!frontEnd.start("palvo", [&environment] { return std::make_unique<ControllerSession>(environment); })) {
    return 1;
  }
  // Updates once the front end serves: staged packages of earlier runs removed, the first check 30 s after launch,
  // then daily. A run from a build tree checks only when asked.
  if (updates && !options.dictionary) updates->service.start();
  return application.exec();
}
