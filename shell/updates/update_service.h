// The update path assembled over the platform, with the start-up steps: staged packages of earlier runs removed,
// an automatic check 30 seconds after launch, then the daily timer. The menu command and the settings window
// reach the checker, the installation and the offer through it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/platform/child_process.h"
#include "shell/platform/clock.h"
#include "shell/platform/desktop_services.h"
#include "shell/platform/http.h"
#include "shell/platform/notifications.h"
#include "shell/platform/scheduler.h"
#include "shell/settings/settings_store.h"
#include "shell/strings/display_language_store.h"
#include "shell/updates/notification_manager.h"
#include "shell/updates/update_alerts.h"
#include "shell/updates/update_checker.h"
#include "shell/updates/update_installation.h"

namespace palvo::shell::updates {

class UpdateService {
 public:
  struct Platform {
    platform::Http& http;
    platform::Notifications& notifications;
    platform::DesktopServices& desktop;
    platform::ChildProcesses& processes;
    platform::Scheduler& loop;
    const platform::Clock& clock;
    settings::SettingsStore& settings;
    strings::DisplayLanguageStore& language;
    std::filesystem::path cacheFolder;  // $XDG_CACHE_HOME
    std::string installedVersion;
    std::function<bool()> settingsWindowVisible;
    std::string feedURL = UpdateManifest::publishedURL();
  };

  // `installationSteps` none: the steps of the running program.
  explicit UpdateService(Platform platform, std::optional<UpdateInstallation::Steps> installationSteps = std::nullopt);

  void start();

  UpdateChecker& checker() { return *checker_; }
  UpdateInstallation& installation() { return installation_; }
  NotificationManager& notificationManager() { return manager_; }
  UpdateNotificationOffer& notificationOffer() { return offer_; }

 private:
  Platform platform_;
  NotificationManager manager_;
  UpdateInstallation installation_;
  UpdateAlertPresenter presenter_;
  UpdateNotificationOffer offer_;
  std::unique_ptr<UpdateChecker> checker_;
  std::vector<platform::TimerHandle> timers_;
};

}  // namespace palvo::shell::updates
