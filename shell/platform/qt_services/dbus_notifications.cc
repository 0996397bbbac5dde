#include "shell/platform/qt_services/dbus_notifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace palvo::shell::platform::qt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

DbusNotifications::DbusNotifications() {
  auto bus = QDBusConnection::sessionBus();
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
}

bool DbusNotifications::available() const {
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (bus.interface()->isServiceRegistered(kService)) return true;
  const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(kService);
}

void DbusNotifications::post(const Notification& notification) {
  QStringList actions;
  for (const auto& action : notification.actions)
    actions << QString::fromStdString(action.identifier) << QString::fromStdString(action.label);
  const auto existing = ids_.find(notification.identifier);
  const uint replaces = existing == ids_.end() ? 0 : existing->second;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  call << QStringLiteral("Palvo") << replaces << QString() << QString::fromStdString(notification.title)
       << QString::fromStdString(notification.body) << actions << QVariantMap() << -1;
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, identifier = notification.identifier] {
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isValid()) ids_[identifier] = reply.value();
    watcher->deleteLater();
  });
}

void DbusNotifications::withdraw(const std::string& identifier) {
  const auto found = ids_.find(identifier);
  if (found == ids_.end()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
  call << found->second;
  QDBusConnection::sessionBus().asyncCall(call);
  ids_.erase(found);
}

std::optional<std::string> DbusNotifications::identifierOf(uint id) const {
  for (const auto& [identifier, known] : ids_)
    if (known == id) return identifier;
  return std::nullopt;
}

void DbusNotifications::actionInvoked(uint id, const QString& action) {
  const auto identifier = identifierOf(id);
  if (!identifier || !handler_) return;
  handler_(*identifier, action == QLatin1String("default") ? std::nullopt : std::optional(action.toStdString()));
}

void DbusNotifications::closed(uint id, uint) {
  if (const auto identifier = identifierOf(id)) ids_.erase(*identifier);
}

}  // namespace palvo::shell::platform::qt
