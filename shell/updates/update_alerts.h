// The two presenters of the checker: the notice after an automatic check, and the alert after a manual one.
#pragma once

#include <functional>

#include "shell/platform/desktop_services.h"
#include "shell/strings/display_language_store.h"
#include "shell/updates/notification_manager.h"
#include "shell/updates/update_checker.h"
#include "shell/updates/update_installation.h"

namespace palvo::shell::updates {

// Title and body of the update notice; the body carries the version text unchanged.
bool postUpdateAnnouncement(NotificationManager& manager, strings::DisplayLanguageStore& language,
                            const UpdateManifest& manifest);

class UpdateAlertPresenter {
 public:
  UpdateAlertPresenter(platform::DesktopServices& desktop, strings::DisplayLanguageStore& language,
                       UpdateInstallation& installation, std::function<bool()> settingsWindowVisible)
      : desktop_(desktop),
        language_(language),
        installation_(installation),
        settingsWindowVisible_(std::move(settingsWindowVisible)) {}

  // Shows nothing while the settings window is closed: the outcome is dropped.
  void present(const UpdateChecker::Outcome& outcome);

 private:
  platform::DesktopServices& desktop_;
  strings::DisplayLanguageStore& language_;
  UpdateInstallation& installation_;
  std::function<bool()> settingsWindowVisible_;
};

// Asks once, at the first opening of the settings window, whether update notices are wanted. Without a
// notification service nothing is asked: there would be nothing to turn on.
class UpdateNotificationOffer {
 public:
  UpdateNotificationOffer(settings::SettingsStore& settings, NotificationManager& manager,
                          platform::DesktopServices& desktop, strings::DisplayLanguageStore& language)
      : settings_(settings), manager_(manager), desktop_(desktop), language_(language) {}
  // Answers whether the question was shown.
  bool offerIfNeeded();

 private:
  settings::SettingsStore& settings_;
  NotificationManager& manager_;
  platform::DesktopServices& desktop_;
  strings::DisplayLanguageStore& language_;
  bool isInFlight_ = false;
};

}  // namespace palvo::shell::updates
