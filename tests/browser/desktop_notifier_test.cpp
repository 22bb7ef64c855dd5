// Desktop notifications over a private session bus of the test's own, with a
// small notification service registered on a second connection.
#include "app/desktop_notifier.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/browser/qt_test_helpers.h"

#ifdef QUORVIN_HAVE_DBUS
#include <optional>

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QVariantMap>
#endif

using namespace Qt::Literals::StringLiterals;

#ifdef QUORVIN_HAVE_DBUS
namespace notifier_test {

struct Notice {
  QString app_name;
  QString summary;
  QString body;
};

class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  QList<Notice> notices;

 public slots:
  uint Notify(const QString& app_name, uint, const QString&, const QString& summary,
              const QString& body, const QStringList&, const QVariantMap&, int) {
    notices << Notice{app_name, summary, body};
    return static_cast<uint>(notices.size());
  }
};

}  // namespace notifier_test
#endif

namespace {

using browser_tests::WaitFor;

TEST(DesktopNotifierTest, WithoutABusNoticesAreRefused) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  app::DesktopNotifier notifier(u"unix:path="_s + dir.filePath(u"no-bus"_s));
  EXPECT_FALSE(notifier.Notify(u"采集异常"_s, u"logged-out"_s));
}

#ifdef QUORVIN_HAVE_DBUS

const QString kService = u"org.freedesktop.Notifications"_s;
constexpr int kBusBoundMs = 10000;

// A bus daemon of the test's own, with nothing it could start by itself, so no
// notification service of the machine answers.
class PrivateBus {
 public:
  PrivateBus() {
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    if (daemon.isEmpty() || !dir_.isValid()) return;
    QFile config(dir_.filePath(u"bus.conf"_s));
    if (!config.open(QIODevice::WriteOnly)) return;
    // Without <auth> no client gets in, and without receive_sender no reply
    // gets back.
    config.write("<busconfig><type>session</type><listen>unix:dir=" + dir_.path().toUtf8() +
                 "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                 "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                 "<allow own=\"*\"/></policy></busconfig>");
    config.close();
    daemon_.start(daemon, {u"--config-file="_s + config.fileName(), u"--nofork"_s,
                           u"--print-address=1"_s});
    if (WaitFor([&] { return daemon_.canReadLine(); }, kBusBoundMs)) {
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
  }
  ~PrivateBus() {
    daemon_.kill();
    daemon_.waitForFinished(2000);
  }
  const QString& Address() const { return address_; }

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
};

#define REQUIRE_PRIVATE_BUS(bus)                                                  \
  do {                                                                            \
    if ((bus).Address().isEmpty()) {                                              \
      if (qgetenv("CI") == "true") FAIL() << "no private session bus";            \
      GTEST_SKIP() << "dbus-daemon could not start a private session bus";        \
    }                                                                             \
  } while (false)


// The service on a connection of its own, so requests travel through the bus.
class ServiceOnBus {
 public:
  explicit ServiceOnBus(const QString& address)
      : connection_(QDBusConnection::connectToBus(address, u"fake-notifications"_s)) {
    registered_ = connection_->registerObject(u"/org/freedesktop/Notifications"_s, &fake_,
                                              QDBusConnection::ExportAllSlots) &&
                  connection_->registerService(kService);
  }
  ~ServiceOnBus() {
    connection_->unregisterService(kService);
    connection_.reset();  // the last reference must not outlive the close
    QDBusConnection::disconnectFromBus(u"fake-notifications"_s);
  }
  bool Registered() const { return registered_; }
  const QList<notifier_test::Notice>& Notices() const { return fake_.notices; }

 private:
  notifier_test::FakeNotifications fake_;
  std::optional<QDBusConnection> connection_;
  bool registered_ = false;
};

TEST(DesktopNotifierTest, NoticeReachesTheServiceWithItsSummaryAndBody) {
  PrivateBus bus;
  REQUIRE_PRIVATE_BUS(bus);
  ServiceOnBus service(bus.Address());
  ASSERT_TRUE(service.Registered());
  app::DesktopNotifier notifier(bus.Address());

  EXPECT_TRUE(notifier.Notify(u"采集异常"_s, u"logged-out，自 04:05 起"_s));
  ASSERT_TRUE(WaitFor([&] { return !service.Notices().isEmpty(); }, kBusBoundMs));
  EXPECT_EQ(service.Notices()[0].summary, u"采集异常"_s);
  EXPECT_EQ(service.Notices()[0].body, u"logged-out，自 04:05 起"_s);
  EXPECT_EQ(service.Notices()[0].app_name, u"Quorvin挂机采集助手"_s);
}

TEST(DesktopNotifierTest, WithoutAServiceNoticesAreRefusedUntilOneRegisters) {
  PrivateBus bus;
  REQUIRE_PRIVATE_BUS(bus);
  app::DesktopNotifier notifier(bus.Address());
  // The first request learns from the bus's answer that nobody shows notices.
  EXPECT_TRUE(notifier.Notify(u"first"_s, {}));
  EXPECT_TRUE(WaitFor([&] { return !notifier.Notify(u"refused"_s, {}); }, kBusBoundMs));

  ServiceOnBus service(bus.Address());
  ASSERT_TRUE(service.Registered());
  ASSERT_TRUE(WaitFor([&] { return notifier.Notify(u"after"_s, {}); }, kBusBoundMs));
  ASSERT_TRUE(WaitFor([&] { return !service.Notices().isEmpty(); }, kBusBoundMs));
  EXPECT_EQ(service.Notices().last().summary, u"after"_s);
}

#endif

}  // namespace

#ifdef QUORVIN_HAVE_DBUS
#include "desktop_notifier_test.moc"
#endif
