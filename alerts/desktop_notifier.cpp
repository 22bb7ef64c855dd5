#include "alerts/desktop_notifier.h"

#ifdef QUORVIN_HAVE_DBUS
#include <optional>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QVariantMap>
#endif

#include "version.h"

using namespace Qt::Literals::StringLiterals;

namespace alerts {

#ifdef QUORVIN_HAVE_DBUS

namespace {

const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;
// The bus answers for a service that does not answer; this bounds the wait
// for that answer, which nothing blocks on anyway.
constexpr int kAnswerBoundMs = 5000;
constexpr int kShowForMs = -1;  // as long as the service thinks fit

bool SaysNoService(const QDBusError& error) {
  return error.type() == QDBusError::ServiceUnknown ||
         error.name() == u"org.freedesktop.DBus.Error.NameHasNoOwner"_s;
}

}  // namespace

struct DesktopNotifier::Bus {
  explicit Bus(const QString& address)
      : name(u"quorvin-notifier-%1"_s.arg(reinterpret_cast<quintptr>(this), 0, 16)),
        connection(address.isEmpty() ? QDBusConnection::sessionBus()
                                     : QDBusConnection::connectToBus(address, name)),
        private_connection(!address.isEmpty()) {
    if (!connection->isConnected()) return;
    watcher = std::make_unique<QDBusServiceWatcher>(kService, *connection,
                                                    QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(watcher.get(), &QDBusServiceWatcher::serviceRegistered, &context,
                     [this] { service_missing = false; });
  }

  ~Bus() {
    watcher.reset();
    // libdbus aborts when the last reference to a private connection goes
    // before it is closed: drop ours first, then close it.
    connection.reset();
    if (private_connection) QDBusConnection::disconnectFromBus(name);
  }

  QString name;
  std::optional<QDBusConnection> connection;
  bool private_connection = false;
  QObject context;  // holds the watchers of answers still to come
  std::unique_ptr<QDBusServiceWatcher> watcher;
  bool service_missing = false;
};

bool DesktopNotifier::Notify(const QString& summary, const QString& body) {
  if (!bus_) bus_ = std::make_unique<Bus>(bus_address_);
  if (!bus_->connection->isConnected() || bus_->service_missing) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, u"Notify"_s);
  call << QStringLiteral(QUORVIN_NAME) << 0u << QString() << summary << body << QStringList()
       << QVariantMap() << kShowForMs;
  auto* answer = new QDBusPendingCallWatcher(bus_->connection->asyncCall(call, kAnswerBoundMs),
                                             &bus_->context);
  Bus* bus = bus_.get();
  QObject::connect(answer, &QDBusPendingCallWatcher::finished, &bus_->context,
                   [bus](QDBusPendingCallWatcher* finished) {
                     if (finished->isError() && SaysNoService(finished->error())) {
                       bus->service_missing = true;
                     }
                     finished->deleteLater();
                   });
  return true;
}

#else

// Built without D-Bus: nothing can carry a notification.
struct DesktopNotifier::Bus {};

bool DesktopNotifier::Notify(const QString&, const QString&) { return false; }

#endif

DesktopNotifier::DesktopNotifier(const QString& bus_address) : bus_address_(bus_address) {}

DesktopNotifier::~DesktopNotifier() = default;

}  // namespace alerts
