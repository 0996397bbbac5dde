/*
 * Turns check outcomes into text for the user and turns the answers into actions. Each path
 * refreshes the display language before it takes the resolver, so a language changed since the
 * last message applies. An automatic find becomes a notice, while a manual outcome becomes an
 * alert whose first button starts the in-app download or opens the download page.
 */
#include "shell/updates/update_alerts.h"

namespace palvo::shell::updates {

using strings::StringKey;

bool postUpdateAnnouncement(NotificationManager& manager, strings::DisplayLanguageStore& language,
                            const UpdateManifest& manifest) {
  language.refresh();
  const auto& resolver = language.resolver();
  const strings::FormatArgument version[] = {std::string_view(manifest.version)};
  // The fixed identifier lets later code address this notice. The result tells the caller whether
  // the post succeeded.
  return manager.post(NotificationManager::kUpdateNoticeIdentifier,
                      std::string(resolver.text(StringKey::desktopUpdateAvailableTitle)),
                      resolver.format(StringKey::desktopUpdateAvailableMessage, version), manifest.downloadPageURL);
}

void UpdateAlertPresenter::present(const UpdateChecker::Outcome& outcome) {
  // An unset callback counts as a closed window.
  if (!settingsWindowVisible_ || !settingsWindowVisible_()) return;
  language_.refresh();
  const auto& resolver = language_.resolver();
  auto text = [&](StringKey key) { return std::string(resolver.text(key)); };
  switch (outcome.kind) {
    case UpdateChecker::Outcome::Kind::updateAvailable: {
      const UpdateManifest& manifest = *outcome.manifest;
      // Decided once, before the alert, so the button's label and the action taken after it agree.
      const bool inApp = installation_.canInstallInApp(manifest);
      const strings::FormatArgument version[] = {std::string_view(manifest.version)};
      const int answer = desktop_.alert(platform::Alert{
          text(StringKey::desktopUpdateAvailableTitle),
          resolver.format(StringKey::desktopUpdateAvailableMessage, version),
          {text(inApp ? StringKey::desktopUpdateDownloadAndInstallAction : StringKey::desktopUpdateDownloadAction),
           text(StringKey::desktopUpdateLaterAction)}});
      // Buttons are numbered from 0 in the order given: 0 is the download button, and every other
      // answer leaves things as they are.
      if (answer != 0) return;
      if (inApp) return installation_.startDownload(manifest);
      // When the page can't be opened, a second alert shows its address, so the user can still
      // reach it by hand.
      if (!desktop_.openUrl(manifest.downloadPageURL))
        desktop_.alert(platform::Alert{
            text(StringKey::desktopOpenURLFailed), manifest.downloadPageURL, {text(StringKey::commonOk)}});
      return;
    }
    case UpdateChecker::Outcome::Kind::upToDate:
      desktop_.alert(platform::Alert{text(StringKey::desktopUpdateUpToDateTitle), "", {text(StringKey::commonOk)}});
      return;
    case UpdateChecker::Outcome::Kind::failed:
      desktop_.alert(platform::Alert{text(StringKey::desktopUpdateCheckFailedTitle),
                                     text(StringKey::desktopUpdateCheckFailedMessage),
                                     {text(StringKey::commonOk)}});
      return;
  }
}

bool UpdateNotificationOffer::offerIfNeeded() {
  // The stored flag holds across launches; isInFlight_ blocks a nested call made before that flag
  // is written.
  if (settings_.boolean(settings::keys::hasOfferedUpdateNotifications) || isInFlight_) return false;
  isInFlight_ = true;
  const auto reachability = manager_.reachability();
  // Written before the alert opens and also when nothing is asked, so either way the offer is used
  // up.
  settings_.set(settings::keys::hasOfferedUpdateNotifications, true);
  const bool ask = reachability == NotificationManager::Reachability::undecided && manager_.hasService();
  if (ask) {
    language_.refresh();
    const auto& resolver = language_.resolver();
    desktop_.alert(platform::Alert{std::string(resolver.text(strings::StringKey::desktopUpdateNotifyOfferTitle)),
                                   "",
                                   {std::string(resolver.text(strings::StringKey::desktopUpdateNotifyOfferEnable)),
                                    std::string(resolver.text(strings::StringKey::desktopUpdateLaterAction))}});
    // The desktop service grants every program; there is no authorisation to request.
  }
  isInFlight_ = false;
  return ask;
}

}  // namespace palvo::shell::updates
