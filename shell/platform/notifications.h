// Desktop notifications with actions (org.freedesktop.Notifications on Linux).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace palvo::shell::platform {

struct NotificationAction {
  std::string identifier;
  std::string label;
};

struct Notification {
  std::string identifier;  // a later notification with the same identifier replaces it
  std::string title;
  std::string body;
  std::vector<NotificationAction> actions;
};

class Notifications {
 public:
  virtual ~Notifications() = default;
  // None when the desktop offers no notification service.
  virtual bool available() const = 0;
  virtual void post(const Notification& notification) = 0;
  virtual void withdraw(const std::string& identifier) = 0;
  // Called on the main loop with the notification's identifier and the action chosen (none: the body clicked).
  virtual void onResponse(std::function<void(const std::string& identifier, std::optional<std::string> action)>
                              handler) = 0;
};

}  // namespace palvo::shell::platform
