// The D-Bus notifications against a stand-in notification service on a private session bus (run under
// dbus-run-session).
#include "shell/platform/qt_services/dbus_notifications.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QVariantMap>

namespace palvo::shell::platform::qt {
namespace {

// Speaks the part of org.freedesktop.Notifications we use, on a connection of its own.
class StandInService final : public QObject, protected QDBusContext {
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
  bool holdAnswers = false;  // a hung service: Notify is answered only when the test says so
  std::vector<QDBusMessage> held;

 public Q_SLOTS:
  uint Notify(const QString&, uint replaces, const QString&, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap&, int) {
    notified.push_back({replaces, summary, body, actions});
    if (holdAnswers) {
      setDelayedReply(true);
      held.push_back(message());
      return 0;
    }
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

  // Speaks as the notification service on a connection of its own.
  struct Served {
    explicit Served(const QString& connection)
        : name(connection), bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection)) {
      registered = bus.registerObject("/org/freedesktop/Notifications", &service,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    }
    bool claimName() { return bus.registerService("org.freedesktop.Notifications"); }
    ~Served() {
      bus.unregisterObject("/org/freedesktop/Notifications");
      bus.unregisterService("org.freedesktop.Notifications");
      QDBusConnection::disconnectFromBus(name);
    }
    QString name;
    StandInService service;
    QDBusConnection bus;
    bool registered = false;
  };

  int argc_ = 1;
  char name_[12] = "palvo-tests";
  char* argv_[2] = {name_, nullptr};
  QCoreApplication app_{argc_, argv_};
};

TEST_F(DbusNotificationsTest, PostsReplacesWithdrawsAndReportsClicks) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  DbusNotifications notifications;
  EXPECT_FALSE(notifications.available());

  Served served("stand-in");
  StandInService& service = served.service;
  ASSERT_TRUE(served.registered);
  ASSERT_TRUE(served.claimName());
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

TEST_F(DbusNotificationsTest, AnswersArriveLaterOnTheMainLoopAndAHungServiceStallsNothing) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  Served served("hung");
  ASSERT_TRUE(served.registered);
  ASSERT_TRUE(served.claimName());
  served.service.holdAnswers = true;

  // The service is there, but nothing has been waited for: the first answer has not been delivered yet.
  DbusNotifications notifications;
  EXPECT_FALSE(notifications.available());
  ASSERT_TRUE(spinUntil([&] { return notifications.available(); }));

  // Posting and withdrawing return at once although the service never answers; the call reaches it only once
  // the loop runs.
  notifications.post(Notification{"update-available", "Title", "Body", {}});
  EXPECT_TRUE(served.service.notified.empty());
  ASSERT_TRUE(spinUntil([&] { return served.service.notified.size() == 1; }));
  notifications.withdraw("update-available");
  spinUntil([] { return false; }, 200);
  EXPECT_TRUE(served.service.closed.empty());  // no id known yet

  // The late answer of a withdrawn notice closes what it made.
  served.bus.send(served.service.held.front().createReply(uint(77)));
  ASSERT_TRUE(spinUntil([&] { return !served.service.closed.empty(); }));
  EXPECT_EQ(served.service.closed, std::vector<uint>{77});

  // Posted again while the first answer is on its way: the older notice goes, the newer one stays known.
  served.service.closed.clear();
  notifications.post(Notification{"update-available", "Title", "Body", {}});
  notifications.post(Notification{"update-available", "Title 2", "Body 2", {}});
  ASSERT_TRUE(spinUntil([&] { return served.service.held.size() == 3; }));
  served.bus.send(served.service.held[1].createReply(uint(78)));
  served.bus.send(served.service.held[2].createReply(uint(79)));
  ASSERT_TRUE(spinUntil([&] { return !served.service.closed.empty(); }));
  spinUntil([] { return false; }, 200);
  EXPECT_EQ(served.service.closed, std::vector<uint>{78});
  notifications.withdraw("update-available");
  ASSERT_TRUE(spinUntil([&] { return served.service.closed.size() == 2; }));
  EXPECT_EQ(served.service.closed.back(), 79u);
}

TEST_F(DbusNotificationsTest, OnlyTheServiceItselfReportsClicks) {
  if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
  Served served("real");
  Served impostor("impostor");  // same object path and interface, but not the name's owner
  ASSERT_TRUE(served.registered && impostor.registered);
  ASSERT_TRUE(served.claimName());
  DbusNotifications notifications;
  ASSERT_TRUE(spinUntil([&] { return notifications.available(); }));
  std::vector<std::string> clicked;
  notifications.onResponse([&](const std::string& identifier, std::optional<std::string>) { clicked.push_back(identifier); });
  notifications.post(Notification{"update-available", "Title", "Body", {{"default", ""}}});
  ASSERT_TRUE(spinUntil([&] { return served.service.notified.size() == 1; }));
  spinUntil([] { return false; }, 300);  // let the answer with the id arrive

  Q_EMIT impostor.service.ActionInvoked(41, "default");
  spinUntil([] { return false; }, 300);
  EXPECT_TRUE(clicked.empty());
  Q_EMIT served.service.ActionInvoked(41, "default");
  ASSERT_TRUE(spinUntil([&] { return !clicked.empty(); }));
  EXPECT_EQ(clicked, std::vector<std::string>{"update-available"});
}

}  // namespace
}  // namespace palvo::shell::platform::qt

#include "dbus_notifications_test.moc"
