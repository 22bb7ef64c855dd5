// A service manager's notify socket of the test's own making: a datagram
// socket for NOTIFY_SOCKET, as systemd hands one over.
#pragma once

#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace e2e {

// Where a tool's notifications arrive, one datagram each. Read whenever the
// event loop runs: the kernel queues only a few datagrams on a socket nobody
// reads, and then a tool's next notification blocks it.
class NotifySocket {
 public:
  NotifySocket();
  ~NotifySocket();
  NotifySocket(const NotifySocket&) = delete;
  NotifySocket& operator=(const NotifySocket&) = delete;

  bool Ready() const { return bound_; }
  QString Path() const { return QString::fromStdString(path_); }

  // Every notification so far, in order of arrival.
  const QStringList& Received();

 private:
  QTemporaryDir folder_;
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
  QStringList received_;
  std::unique_ptr<QSocketNotifier> readable_;
};

}  // namespace e2e
