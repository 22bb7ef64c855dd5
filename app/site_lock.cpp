#include "app/site_lock.h"

#include <utility>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include "platform/files.h"
#include "platform/qt/qt_text.h"

namespace app {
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
    : lock_file_(site.lock_file),
      lock_(platform::qt::PathToQString(site.lock_file)),
      server_name_(ServerNameFor(platform::qt::PathToQString(site.folder))) {
  // Never stale by age: a tool may run for months. The holder's pid decides.
  lock_.setStaleLockTime(0);
}

SiteLock::Outcome SiteLock::Acquire() {
  if (lock_.tryLock(0)) return Outcome::kAcquired;
  if (lock_.error() != QLockFile::LockFailedError) return Outcome::kFailed;
  // A lock file copied with the folder names a live process of another folder,
  // but no process holds it open and locked.
  if (platform::IsFileLockedByAnyone(lock_file_)) {
    return Outcome::kRunningElsewhere;
  }
  lock_.removeStaleLockFile();
  if (lock_.tryLock(0)) return Outcome::kAcquired;
  return lock_.error() == QLockFile::LockFailedError ? Outcome::kRunningElsewhere
                                                     : Outcome::kFailed;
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

}  // namespace app
