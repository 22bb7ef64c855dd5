#include "site/site_lock.h"

#include <string>
#include <utility>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSysInfo>

#include "platform/qt/qt_text.h"

namespace site {
namespace {

// Local socket names live in one folder shared by all users: the user's home
// keeps two users' tools on the same folder path apart, and a hash keeps the
// name short and free of separators.
QString ServerNameFor(const QString& site_folder) {
  const QString canonical = QFileInfo(site_folder).canonicalFilePath();
  const QByteArray key =
      (QDir::homePath() + u'\n' + (canonical.isEmpty() ? site_folder : canonical)).toUtf8();
  const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
  return QStringLiteral("quorvin-assistant-") + QString::fromLatin1(hash.left(24));
}

}  // namespace

SiteLock::SiteLock(const SitePaths& site)
    : site_(site), server_name_(ServerNameFor(platform::qt::PathToQString(site.folder))) {}

SiteLock::Outcome SiteLock::Acquire() {
  // Who runs the site: process id, program and machine, one a line.
  const std::string note = std::to_string(QCoreApplication::applicationPid()) + '\n' +
                           kApplicationName + '\n' + QSysInfo::machineHostName().toStdString() +
                           '\n';
  switch (lock_.Lock(site_.folder, site_.lock_file, note)) {
    case platform::FolderLock::Outcome::kLocked: return Outcome::kAcquired;
    case platform::FolderLock::Outcome::kHeldElsewhere: return Outcome::kRunningElsewhere;
    case platform::FolderLock::Outcome::kFailed: break;
  }
  return Outcome::kFailed;
}

bool SiteLock::ListenForShowRequests(std::function<void()> show) {
  show_ = std::move(show);
  QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
    // A connection is the request; nothing is read from it.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      socket->disconnectFromServer();
      socket->deleteLater();
    }
    if (show_) show_();
  });
  // A socket left by a tool that was killed would refuse the name; the lock is
  // ours, so it is no one else's.
  QLocalServer::removeServer(server_name_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  return server_.listen(server_name_);
}

bool SiteLock::AskRunningToShow(int bound_ms) const {
  QLocalSocket socket;
  socket.connectToServer(server_name_);
  if (!socket.waitForConnected(bound_ms)) return false;
  socket.disconnectFromServer();
  return true;
}

}  // namespace site
