/*
 * Ties a click on a desktop notice to the link the notice was posted with. post stores the link
 * under the notice's identifier before the service gets the notice, and the callback registered at
 * construction looks it up there when a response arrives. withdraw drops the link, so a later
 * click on that notice opens nothing.
 */
#include "shell/updates/notification_manager.h"

#include "shell/updates/update_manifest.h"

namespace palvo::shell::updates {

NotificationManager::NotificationManager(platform::Notifications& notifications, platform::DesktopServices& desktop)
    : notifications_(notifications), desktop_(desktop) {
  notifications_.onResponse(
      [this](const std::string& identifier, std::optional<std::string> action) { respond(identifier, action); });
}

NotificationManager::Reachability NotificationManager::reachability() const {
  return notifications_.available() ? Reachability::reachable : Reachability::undecided;
}

bool NotificationManager::post(const std::string& identifier, const std::string& title, const std::string& body,
                               const std::string& linkURL) {
  if (reachability() != Reachability::reachable) return false;
  notifications_.withdraw(identifier);
  links_[identifier] = linkURL;
  notifications_.post(platform::Notification{identifier, title, body, {{"default", ""}}});
  return true;
}

void NotificationManager::withdraw(const std::string& identifier) {
  // The link goes even while no service is available.
  links_.erase(identifier);
  if (notifications_.available()) notifications_.withdraw(identifier);
}

// A response with no action name counts as a click, just like "default".
void NotificationManager::respond(const std::string& identifier, const std::optional<std::string>& action) {
  // Only a click on the notice itself counts; dismissal and other actions do nothing.
  if (action && *action != "default") return;
  const auto link = links_.find(identifier);
  if (link == links_.end() || !isHttpsUrl(link->second)) return;
  desktop_.openUrl(link->second);
}

}  // namespace palvo::shell::updates
