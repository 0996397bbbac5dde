#include "shell/platform/qt_services/dbus_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

namespace palvo::shell::platform::qt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// Runs `answered` with the reply on the main loop once it has come; never waits for it.
template <class Reply, class Answered>
void whenAnswered(QObject* owner, const QDBusMessage& call, Answered answered) {
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), owner);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner, [watcher, answered] {
    answered(Reply(*watcher));
    watcher->deleteLater();
  });
}

}  // namespace

DbusNotifications::DbusNotifications() {
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Connected without naming the service: naming it makes the connection look up its owner and wait for the
  // answer. The slots check the sender against the owner followed here instead.
  bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
  bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
  auto* watcher = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& newOwner) {
            ownerChanged_ = true;
            owner_ = newOwner;
          });
  askOwner();
  askActivatable();
}

void DbusNotifications::askOwner() {
  QDBusMessage call = QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("GetNameOwner"));
  call << kService;
  whenAnswered<QDBusPendingReply<QString>>(this, call, [this](const QDBusPendingReply<QString>& reply) {
    // An error means no owner; either way a signalled change is newer than this answer.
    if (!ownerChanged_) owner_ = reply.isValid() ? reply.value() : QString();
  });
}

void DbusNotifications::askActivatable() const {
  if (askingActivatable_) return;
  askingActivatable_ = true;
  const QDBusMessage call = QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("ListActivatableNames"));
  auto* self = const_cast<DbusNotifications*>(this);
  whenAnswered<QDBusPendingReply<QStringList>>(self, call, [self](const QDBusPendingReply<QStringList>& reply) {
    self->askingActivatable_ = false;
    if (reply.isValid()) self->activatable_ = reply.value().contains(kService);
  });
}

bool DbusNotifications::available() const {
  if (!QDBusConnection::sessionBus().isConnected()) return false;
  if (!owner_.isEmpty()) return true;
  askActivatable();
  return activatable_;
}

void DbusNotifications::post(const Notification& notification) {
  QStringList actions;
  for (const auto& action : notification.actions)
    actions << QString::fromStdString(action.identifier) << QString::fromStdString(action.label);
  const auto existing = ids_.find(notification.identifier);
  const uint replaces = existing == ids_.end() ? 0 : existing->second;
  const std::uint64_t generation = latest_[notification.identifier] = ++generation_;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  call << QStringLiteral("Palvo") << replaces << QString() << QString::fromStdString(notification.title)
       << QString::fromStdString(notification.body) << actions << QVariantMap() << -1;
  whenAnswered<QDBusPendingReply<uint>>(
      this, call, [this, identifier = notification.identifier, generation, replaces](const QDBusPendingReply<uint>& reply) {
        if (!reply.isValid()) return;
        const uint id = reply.value();
        if (latest_[identifier] == generation) {
          ids_[identifier] = id;
        } else if (id != replaces) {
          // Withdrawn or posted again while this answer was on its way: the notice it made must not linger. (A
          // notice that replaced an earlier one in place is the later call's business.)
          close(id);
        }
      });
}

void DbusNotifications::withdraw(const std::string& identifier) {
  latest_[identifier] = ++generation_;  // a post still waiting for its answer is withdrawn when the answer comes
  const auto found = ids_.find(identifier);
  if (found == ids_.end()) return;
  close(found->second);
  ids_.erase(found);
}

void DbusNotifications::close(uint id) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
  call << id;
  QDBusConnection::sessionBus().asyncCall(call);
}

bool DbusNotifications::fromService() const {
  return calledFromDBus() && !owner_.isEmpty() && message().service() == owner_;
}

std::optional<std::string> DbusNotifications::identifierOf(uint id) const {
  for (const auto& [identifier, known] : ids_)
    if (known == id) return identifier;
  return std::nullopt;
}

void DbusNotifications::actionInvoked(uint id, const QString& action) {
  if (!fromService()) return;
  const auto identifier = identifierOf(id);
  if (!identifier || !handler_) return;
  handler_(*identifier, action == QLatin1String("default") ? std::nullopt : std::optional(action.toStdString()));
}

void DbusNotifications::closed(uint id, uint) {
  if (!fromService()) return;
  if (const auto identifier = identifierOf(id)) ids_.erase(*identifier);
}

}  // namespace palvo::shell::platform::qt
