/*
 * Compares the fetched manifest with the installed version and keeps memory, stored settings and
 * the installation in step with the result. Timers and manual requests both end in startCheck(),
 * whose fetch answer goes through deliver(): the pending update is changed first, then the outcome
 * is shown or announced. The callbacks hold a plain pointer to the checker, so it must outlive its
 * timers and a running fetch.
 */
#include "shell/updates/update_checker.h"

namespace palvo::shell::updates {
namespace {

namespace keys = settings::keys;

// Gives nothing for absent bytes, for bytes that don't decode and for a version that isn't newer.
// With 1.1 stored and 1.1 now installed, the offer has been fulfilled and is dropped.
std::optional<UpdateManifest> validPendingUpdate(const std::optional<platform::PreferenceBytes>& bytes,
                                                 const std::string& installedVersion) {
  if (!bytes) return std::nullopt;
  auto manifest = UpdateManifest::decode(*bytes);
  if (!manifest || !isNewer(manifest->version, installedVersion)) return std::nullopt;
  return *manifest;
}

}  // namespace

UpdateChecker::UpdateChecker(settings::SettingsStore& settings, const platform::Clock& clock,
                             std::string installedVersionText, Steps steps)
    : settings_(settings),
      clock_(clock),
      installedVersionText_(std::move(installedVersionText)),
      steps_(std::move(steps)) {
  const auto stored = settings_.bytes(keys::updatePendingManifest);
  pendingUpdate_ = validPendingUpdate(stored, installedVersionText_);
  // Bytes without a valid update mean a stale offer; absent bytes need no clean-up.
  if (stored && !pendingUpdate_) {
    // Updated meanwhile, or damaged: nothing of the old offer may stay.
    settings_.remove(keys::updatePendingManifest);
    if (steps_.resetInstallation) steps_.resetInstallation();
    if (steps_.withdrawAnnouncement) steps_.withdrawAnnouncement();
  }
}

bool UpdateChecker::checkAutomatically() {
  const platform::WallTime now = clock_.now();
  platform::WallTime next = settings_.date(keys::updateNextCheckDate);
  // A date more than a day ahead (a clock that was set back, a damaged value) would stop checks for good.
  if (next > now + kCheckInterval) {
    next = now + kCheckInterval;
    settings_.setDate(keys::updateNextCheckDate, next);
  }
  // A check 30 seconds after launch stores 24 h 30 s. The daily timer at 24 h sees 25 h with the
  // slack and starts; a call at 20 h sees 21 h and returns false.
  if (now + kDateSlack < next) return false;
  return startCheck(false);
}

bool UpdateChecker::startCheck(bool isManualCheck) {
  if (isCheckInFlight_) {
    // The running check keeps its own automatic flag, so the wish is remembered here and read in
    // deliver().
    if (isManualCheck) isManualOutcomeWanted_ = true;
    return false;
  }
  isCheckInFlight_ = true;
  // Also after a failure or a manual check: the next automatic check waits a day.
  settings_.setDate(keys::updateNextCheckDate, clock_.now() + kCheckInterval);
  steps_.fetchManifest([this, isManualCheck](std::optional<UpdateManifest> manifest) {
    Outcome outcome{Outcome::Kind::failed, std::nullopt};
    if (manifest) {
      outcome = isNewer(manifest->version, installedVersionText_)
                    ? Outcome{Outcome::Kind::updateAvailable, std::move(manifest)}
                    : Outcome{Outcome::Kind::upToDate, std::nullopt};
    }
    // Cleared before delivering, so a new check may start while this one's alert is still open.
    isCheckInFlight_ = false;
    deliver(outcome, isManualCheck);
  });
  return true;
}

void UpdateChecker::deliver(const Outcome& outcome, bool isManualCheck) {
  switch (outcome.kind) {
    case Outcome::Kind::updateAvailable:
      recordPendingUpdate(*outcome.manifest);
      break;
    case Outcome::Kind::upToDate:
      clearPendingUpdate();
      break;
    case Outcome::Kind::failed:
      break;  // a known update and its download survive a failed check
  }
  // A manual outcome replaces the notice and doesn't mark the version as notified, so a later
  // automatic check may still announce it.
  if (isManualCheck || isManualOutcomeWanted_) {
    // Cleared before presenting, so a check started while the alert is open doesn't inherit the
    // wish.
    isManualOutcomeWanted_ = false;
    if (steps_.presentManualOutcome) steps_.presentManualOutcome(outcome, [] {});
    return;
  }
  if (outcome.kind != Outcome::Kind::updateAvailable || hasAlreadyAnnounced(outcome.manifest->version)) return;
  if (!steps_.announce) return;
  steps_.announce(*outcome.manifest, [this, version = outcome.manifest->version](bool delivered) {
    // Undelivered notices are tried again at the next automatic check.
    if (delivered) settings_.setText(keys::updateLastNotifiedVersion.name, version);
  });
}

void UpdateChecker::recordPendingUpdate(const UpdateManifest& manifest) {
  setPendingUpdate(manifest);
  const std::string wire = manifest.encode();
  settings_.setBytes(keys::updatePendingManifest, platform::PreferenceBytes(wire.begin(), wire.end()));
  const auto target = steps_.installationTargetVersion ? steps_.installationTargetVersion() : std::nullopt;
  // Finding 1.1 again keeps a download of 1.1, while finding 1.2 resets it. The texts must match
  // exactly.
  if ((!target || *target != manifest.version) && steps_.resetInstallation) steps_.resetInstallation();
}

void UpdateChecker::clearPendingUpdate() {
  setPendingUpdate(std::nullopt);
  settings_.remove(keys::updatePendingManifest);
  if (steps_.resetInstallation) steps_.resetInstallation();
  if (steps_.withdrawAnnouncement) steps_.withdrawAnnouncement();
}

void UpdateChecker::setPendingUpdate(std::optional<UpdateManifest> value) {
  // An equal value returns early, so finding the same update daily doesn't call the observer.
  if (value == pendingUpdate_) return;
  pendingUpdate_ = std::move(value);
  if (pendingObserver_) pendingObserver_();
}

bool UpdateChecker::hasAlreadyAnnounced(const std::string& version) const {
  const auto stored = settings_.text(keys::updateLastNotifiedVersion);
  return sameVersion(stored.value_or(""), version);
}

std::vector<platform::TimerHandle> UpdateChecker::schedule(platform::Scheduler& scheduler) {
  std::vector<platform::TimerHandle> handles;
  // One shot without a repeat; the second timer first fires after a full day and then repeats.
  // Both go through checkAutomatically(), so the stored date still decides.
  handles.push_back(
      scheduler.start_timer(platform::TimerSpec{kFirstCheckDelay, std::nullopt, {}}, [this] { checkAutomatically(); }));
  handles.push_back(scheduler.start_timer(platform::TimerSpec{kCheckInterval, kCheckInterval, kTimerTolerance},
                                          [this] { checkAutomatically(); }));
  return handles;
}

}  // namespace palvo::shell::updates
