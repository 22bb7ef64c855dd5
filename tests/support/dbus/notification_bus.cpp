/*
 * Starts a private dbus-daemon from a config written into a temporary folder, reads the address
 * the daemon prints on its first output line, and exports a fake notification object on a named
 * connection to that address. A ServiceOnBus needs the address a PrivateBus produced; the bus's
 * address stays empty on any failure.
 */
#include "tests/support/dbus/notification_bus.h"

#include <QFile>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace test_support {
namespace {

const QString kService = u"org.freedesktop.Notifications"_s;
const QString kConnectionName = u"fake-notifications"_s;
constexpr int kBusBoundMs = 10000;

}  // namespace

PrivateBus::PrivateBus() {
  const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
  // Every early return leaves address_ empty, which REQUIRE_PRIVATE_BUS reads as no bus.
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
  daemon_.start(daemon,
                {u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--print-address=1"_s});
  // The first read may arrive without a full line, so one more wait is allowed for the rest of the
  // address.
  if (daemon_.waitForReadyRead(kBusBoundMs) &&
      (daemon_.canReadLine() || daemon_.waitForReadyRead(kBusBoundMs))) {
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
}

PrivateBus::~PrivateBus() {
  daemon_.kill();
  daemon_.waitForFinished(2000);
}

ServiceOnBus::ServiceOnBus(const QString& address)
    : connection_(QDBusConnection::connectToBus(address, kConnectionName)) {
  // Registered only when both the object export and the service name claim succeed.
  registered_ = connection_->registerObject(u"/org/freedesktop/Notifications"_s, &fake_,
                                            QDBusConnection::ExportAllSlots) &&
                connection_->registerService(kService);
}

ServiceOnBus::~ServiceOnBus() {
  connection_->unregisterService(kService);
  connection_.reset();  // the last reference must not outlive the close
  // The named connection is closed only after the last local reference is gone.
  QDBusConnection::disconnectFromBus(kConnectionName);
}

}  // namespace test_support
