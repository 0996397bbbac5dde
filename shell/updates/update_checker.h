// Decides when Palvo looks for a newer version, runs one check at a time, keeps a newer version as the pending
// update across launches and routes each outcome: a notice after an automatic check, an alert after a manual one.
// Main thread only; the fetch answers on the main loop.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/platform/clock.h"
#include "shell/platform/handle.h"
#include "shell/platform/scheduler.h"
#include "shell/settings/settings_store.h"
#include "shell/updates/update_manifest.h"

namespace palvo::shell::updates {

class UpdateChecker {
 public:
  struct Outcome {
    enum class Kind { updateAvailable, upToDate, failed };
    Kind kind;
    std::optional<UpdateManifest> manifest;  // for updateAvailable
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  struct Steps {
    // Answers once, on the main loop: a manifest, or none when the check failed for any reason.
    std::function<void(std::function<void(std::optional<UpdateManifest>)>)> fetchManifest;
    // Posts the update notice; answers whether it reached the notification service.
    std::function<void(const UpdateManifest&, std::function<void(bool)>)> announce;
    std::function<void()> withdrawAnnouncement;
    // Shows a manual check's outcome; calls back when the user dismissed it.
    std::function<void(const Outcome&, std::function<void()>)> presentManualOutcome;
    // The installation state the pending update drives.
    std::function<std::optional<std::string>()> installationTargetVersion;
    std::function<void()> resetInstallation;
  };

  static constexpr std::chrono::seconds kCheckInterval{86'400};
  static constexpr std::chrono::seconds kTimerTolerance{8'640};
  static constexpr std::chrono::seconds kFirstCheckDelay{30};
  // A timer firing this much before the stored date still checks, so a check started 30 seconds after launch does
  // not make the daily timer skip a day.
  static constexpr std::chrono::seconds kDateSlack{3'600};

  UpdateChecker(settings::SettingsStore& settings, const platform::Clock& clock, std::string installedVersionText,
                Steps steps);

  // Starts an automatic check when the next-check date has come; true when a check started.
  bool checkAutomatically();
  // Starts a check; while one runs, a manual request only asks for the running check's outcome to be shown.
  bool startCheck(bool isManualCheck);

  const std::optional<UpdateManifest>& pendingUpdate() const { return pendingUpdate_; }
  // Called after pendingUpdate changed to an unequal value.
  void onPendingUpdateChanged(std::function<void()> observer) { pendingObserver_ = std::move(observer); }

  // The start-up schedule: one check 30 seconds after launch, then a daily timer. Keep the handles.
  [[nodiscard]] std::vector<platform::TimerHandle> schedule(platform::Scheduler& scheduler);

 private:
  void deliver(const Outcome& outcome, bool isManualCheck);
  void recordPendingUpdate(const UpdateManifest& manifest);
  void clearPendingUpdate();
  void setPendingUpdate(std::optional<UpdateManifest> value);
  bool hasAlreadyAnnounced(const std::string& version) const;

  settings::SettingsStore& settings_;
  const platform::Clock& clock_;
  std::string installedVersionText_;
  Steps steps_;
  bool isCheckInFlight_ = false;
  bool isManualOutcomeWanted_ = false;
  std::optional<UpdateManifest> pendingUpdate_;
  std::function<void()> pendingObserver_;
};

}  // namespace palvo::shell::updates
