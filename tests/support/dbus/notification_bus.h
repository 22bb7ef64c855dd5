// A private session bus and a notification service of the test's own, so that
// the desktop notifications a test causes can be read without a desktop.
#pragma once

#include <optional>

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace test_support {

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

// A bus daemon with nothing it could start by itself, so no notification
// service of the machine answers. Its address is empty when it could not start.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  const QString& Address() const { return address_; }

 private:
  QTemporaryDir dir_;
  QProcess daemon_;
  QString address_;
};

// The service on a connection of its own, so requests travel through the bus.
class ServiceOnBus {
 public:
  explicit ServiceOnBus(const QString& address);
  ~ServiceOnBus();
  bool Registered() const { return registered_; }
  const QList<Notice>& Notices() const { return fake_.notices; }

 private:
  FakeNotifications fake_;
  std::optional<QDBusConnection> connection_;
  bool registered_ = false;
};

}  // namespace test_support

// Skips the test where no private bus can start, and fails it under CI.
#define REQUIRE_PRIVATE_BUS(bus)                                           \
  do {                                                                     \
    if ((bus).Address().isEmpty()) {                                       \
      if (qgetenv("CI") == "true") FAIL() << "no private session bus";     \
      GTEST_SKIP() << "dbus-daemon could not start a private session bus"; \
    }                                                                      \
  } while (false)
