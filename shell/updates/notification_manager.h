// The update path's one link to the desktop notification service: whether notices can reach the user, posting
// the update notice, withdrawing it, and opening a notice's https link when it is clicked.
#pragma once

#include <map>
#include <string>

#include "shell/platform/desktop_services.h"
#include "shell/platform/notifications.h"

namespace palvo::shell::updates {

class NotificationManager {
 public:
  // The desktop service has no per-program permission: it is there (reachable) or not (undecided).
  enum class Reachability { reachable, blocked, undecided };
  static constexpr const char* kUpdateNoticeIdentifier = "update-available";

  NotificationManager(platform::Notifications& notifications, platform::DesktopServices& desktop);

  Reachability reachability() const;
  bool hasService() const { return notifications_.available(); }
  // False when no service takes it. A later notice of the same identifier replaces the earlier one.
  bool post(const std::string& identifier, const std::string& title, const std::string& body,
            const std::string& linkURL);
  void withdraw(const std::string& identifier);

 private:
  void respond(const std::string& identifier, const std::optional<std::string>& action);

  platform::Notifications& notifications_;
  platform::DesktopServices& desktop_;
  std::map<std::string, std::string> links_;  // identifier -> link to open on a click
};

}  // namespace palvo::shell::updates
