// The D-Bus notifications against a stand-in notification service on a private session bus (run under
// dbus-run-session).
#include "shell/platform/qt_services/dbus_notifications.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QVariantMap>

namespace palvo::shell::platform::qt {
namespace {

// Speaks the part of org.freedesktop.Notifications we use, on a connection of its own.
class StandInService final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Call {
    uint replaces;
    QString summary, body;
    QStringList actions;
  };
  std::vector<Call> notified;
  std::vector<uint> closed;

 public Q_SLOTS:
  uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap&, int) {
    notified.push_back({replaces, summary, body, actions});
    return replaces ? replaces : ++next_;
  }
  void CloseNotification(uint id) { closed.push_back(id); }

 Q_SIGNALS:
  void ActionInvoked(uint id, const QString& action);

 private:
  uint next_ = 40;
};

class DbusNotificationsTest : public ::testing::Test {
 protected:
  template <class Done>
  bool spinUntil(Done done, qint64 limitMs = 5'000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
  }

  int argc_ = 1;
  char name_[12] = "palvo-tests";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
};

TEST_F(DbusNotificationsTest, PostsReplacesWithdrawsAndReportsClicks) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  DbusNotifications notifications;
  EXPECT_FALSE(notifications.available());

  QDBusConnection serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stand-in");
  StandInService service;
  ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/Notifications", &service,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
  ASSERT_TRUE(serviceBus.registerService("org.freedesktop.Notifications"));
  EXPECT_TRUE(spinUntil([&] { return notifications.available(); }));

  std::vector<std::pair<std::string, std::optional<std::string>>> responses;
  notifications.onResponse([&](const std::string& identifier, std::optional<std::string> action) {
    responses.emplace_back(identifier, std::move(action));
  });
  notifications.post(Notification{"update-available", "Title", "Body", {{"default", ""}}});
  ASSERT_TRUE(spinUntil([&] { return service.notified.size() == 1; }));
  EXPECT_EQ(service.notified[0].replaces, 0u);
  EXPECT_EQ(service.notified[0].summary, "Title");
  EXPECT_EQ(service.notified[0].actions, (QStringList{"default", ""}));
  spinUntil([] { return false; }, 300);  // let the answer with the id arrive

  notifications.post(Notification{"update-available", "Title 2", "Body 2", {}});
  ASSERT_TRUE(spinUntil([&] { return service.notified.size() == 2; }));
  EXPECT_EQ(service.notified[1].replaces, 41u);

  Q_EMIT service.ActionInvoked(41, "default");
  Q_EMIT service.ActionInvoked(99, "default");  // not ours
  ASSERT_TRUE(spinUntil([&] { return !responses.empty(); }));
  spinUntil([&] { return responses.size() > 1; }, 300);
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].first, "update-available");
  EXPECT_FALSE(responses[0].second);

  notifications.withdraw("update-available");
  ASSERT_TRUE(spinUntil([&] { return !service.closed.empty(); }));
  EXPECT_EQ(service.closed, std::vector<uint>{41});
}

}  // namespace
}  // namespace palvo::shell::platform::qt

#include "dbus_notifications_test.moc"
