// palvo-shell: the input-method process. `--version` answers without a display; otherwise the process starts
// the core and runs the main loop.
#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "shell/app/bundle.h"
#include "shell/app/debug_logger.h"
#include "shell/app/desktop_core_bridge.h"
#include "shell/app/desktop_core_runtime.h"
#include "shell/app/engine_bridge.h"
#include "shell/platform/local_files.h"
#include "shell/platform/qt/main_loop_scheduler.h"
#include "shell/platform/qt/preferred_languages.h"
#include "shell/platform/qt/settings_preference_store.h"

namespace {

using namespace palvo::shell;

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

// Switches the core's logging off, then configures and prepares the core from the user's preferences. Without
// a configure answer there is no runtime and no prepare; the core then refuses session requests.
void start_core(platform::PreferenceStore& preferences, platform::Files& files) {
  EngineBridge::installLoggerSink();
  const auto configuration = DesktopCoreRuntime::Configuration::launch(
      Bundle::running(platform::process_environment), platform::process_environment, files,
      platform::qt::preferred_languages());
  auto runtime = DesktopCoreRuntime::configure(configuration, preferences);
  if (!runtime) return;
  palvo::desktop_shell::DesktopRequest prepare;
  prepare.mutable_prepare();
  DesktopCoreBridge::roundtrip(prepare, DesktopCoreRuntime::settingsSnapshot(runtime->settings, runtime->userDefaults),
                               "prepare", palvo::desktop_shell::DesktopResponse::kPrepare);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) return print_version();
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("usage: palvo-shell [--version]\n");
      return 0;
    }
  }

  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  platform::qt::MainLoopScheduler loop;
  platform::LocalFiles files;
  auto preferences = platform::qt::SettingsPreferenceStore::standard(platform::process_environment, files, loop);
  if (!preferences) {
    DebugLogger().log("no preference store: " + preferences.error());
    return 1;
  }
  start_core(**preferences, files);
  return application.exec();
}
