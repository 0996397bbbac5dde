// Desktop notifications over D-Bus (org.freedesktop.Notifications) on the session bus. No call here waits for an
// answer: the main loop also carries the key events, and a hung service must never stall typing. Answers arrive
// later on the main loop.
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>

#include "shell/platform/notifications.h"

namespace palvo::shell::platform::qt {

class DbusNotifications final : public QObject, protected QDBusContext, public Notifications {
  Q_OBJECT

 public:
  DbusNotifications();

  // What the bus has told so far: false until the first answers have come back. While no service runs, each call
  // asks again in the background whether one can be started.
  bool available() const override;
  void post(const Notification& notification) override;
  void withdraw(const std::string& identifier) override;
  void onResponse(std::function<void(const std::string&, std::optional<std::string>)> handler) override {
    handler_ = std::move(handler);
  }

 private Q_SLOTS:
  // Signals of the service, connected by name; only those sent by the service's current owner count.
  void actionInvoked(uint id, const QString& action);
  void closed(uint id, uint reason);

 private:
  void askOwner();
  void askActivatable() const;
  void close(uint id);
  bool fromService() const;
  std::optional<std::string> identifierOf(uint id) const;

  QString owner_;  // the unique bus name that holds the service; empty while none does
  bool ownerChanged_ = false;  // a change was signalled, so an older answer about the owner is stale
  mutable bool activatable_ = false;
  mutable bool askingActivatable_ = false;
  std::map<std::string, uint> ids_;  // our identifier -> the service's id
  // Our identifier -> the newest post or withdrawal of it; an answer to an older post comes too late.
  std::map<std::string, std::uint64_t> latest_;
  std::uint64_t generation_ = 0;
  std::function<void(const std::string&, std::optional<std::string>)> handler_;
};

}  // namespace palvo::shell::platform::qt
