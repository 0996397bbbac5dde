// Desktop notifications over D-Bus (org.freedesktop.Notifications) on the session bus.
#pragma once

#include <QObject>

#include <map>

#include "shell/platform/notifications.h"

namespace palvo::shell::platform::qt {

class DbusNotifications final : public QObject, public Notifications {
  Q_OBJECT

 public:
  DbusNotifications();

  bool available() const override;
  void post(const Notification& notification) override;
  void withdraw(const std::string& identifier) override;
  void onResponse(std::function<void(const std::string&, std::optional<std::string>)> handler) override {
    handler_ = std::move(handler);
  }

 private Q_SLOTS:
  // Signals of the service, connected by name.
  void actionInvoked(uint id, const QString& action);
  void closed(uint id, uint reason);

 private:
  std::optional<std::string> identifierOf(uint id) const;

  std::map<std::string, uint> ids_;  // our identifier -> the service's id
  std::function<void(const std::string&, std::optional<std::string>)> handler_;
};

}  // namespace palvo::shell::platform::qt
