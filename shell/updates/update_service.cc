/*
 * Assembles the update path: the constructor builds the parts over the stored platform references,
 * then gives the checker lambdas that fetch the feed, post or withdraw the notice, show outcomes
 * and consult the installation. start() is a separate step that clears staged packages and then
 * keeps the timer handles.
 */
#include "shell/updates/update_service.h"

namespace palvo::shell::updates {

// platform_ is declared first and so initialised first; the other members must read from it, since
// the parameter has been moved from. The lambdas capture `this`, so the object must stay where it
// was built.
UpdateService::UpdateService(Platform platform, std::optional<UpdateInstallation::Steps> installationSteps)
    : platform_(std::move(platform)),
      manager_(platform_.notifications, platform_.desktop),
      installation_(installationSteps ? std::move(*installationSteps)
                                      : UpdateInstallation::defaultSteps(platform_.http, platform_.loop,
                                                                         platform_.processes, platform_.cacheFolder)),
      presenter_(platform_.desktop, platform_.language, installation_, platform_.settingsWindowVisible),
      offer_(platform_.settings, manager_, platform_.desktop, platform_.language) {
  UpdateChecker::Steps steps;
  steps.fetchManifest = [this](std::function<void(std::optional<UpdateManifest>)> done) {
    fetchPublished(
        platform_.http,
        [done = std::move(done)](FetchResult result) {
          // The reason for a failed fetch is dropped here; the checker sees only that there is no
          // manifest.
          done(result ? std::optional<UpdateManifest>(std::move(*result)) : std::nullopt);
        },
        platform_.feedURL);
  };
  steps.announce = [this](const UpdateManifest& manifest, std::function<void(bool)> done) {
    done(postUpdateAnnouncement(manager_, platform_.language, manifest));
  };
  steps.withdrawAnnouncement = [this] { manager_.withdraw(NotificationManager::kUpdateNoticeIdentifier); };
  // `dismissed` runs as soon as present returns.
  steps.presentManualOutcome = [this](const UpdateChecker::Outcome& outcome, std::function<void()> dismissed) {
    presenter_.present(outcome);
    dismissed();
  };
  steps.installationTargetVersion = [this] { return installation_.targetVersion(); };
  steps.resetInstallation = [this] { installation_.reset(); };
  checker_ = std::make_unique<UpdateChecker>(platform_.settings, platform_.clock, platform_.installedVersion,
                                             std::move(steps));
}

// Removal comes before scheduling, so it is finished before this call sets up any check.
void UpdateService::start() {
  UpdatePackageDownload::removeStagedPackages(platform_.cacheFolder);
  timers_ = checker_->schedule(platform_.loop);
}

}  // namespace palvo::shell::updates
