#include "tests/e2e/notify_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace e2e {

NotifySocket::NotifySocket() {
  path_ = folder_.filePath(u"notify"_s).toStdString();
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (fd_ < 0 || path_.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!bound_) return;
  readable_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(readable_.get(), &QSocketNotifier::activated, readable_.get(),
                   [this] { Received(); });
}

NotifySocket::~NotifySocket() {
  readable_.reset();
  if (fd_ >= 0) ::close(fd_);
}

const QStringList& NotifySocket::Received() {
  char buffer[4096];
  for (ssize_t size; fd_ >= 0 && (size = ::recv(fd_, buffer, sizeof buffer, 0)) >= 0;) {
    received_ << QString::fromUtf8(buffer, static_cast<int>(size));
  }
  return received_;
}

}  // namespace e2e
