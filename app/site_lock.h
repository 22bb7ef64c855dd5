// One folder, one running tool. A lock file in the site folder says who runs
// it; one left by a tool that was killed, or copied along with the folder, is
// taken over, since no live process holds it. The running tool listens on a
// local socket named after the folder, so that a second start can ask it to
// bring its window forward before giving up.
#pragma once

#include <functional>

#include <QLocalServer>
#include <QLockFile>
#include <QString>

namespace app {

class SiteLock {
 public:
  enum class Outcome { kAcquired, kRunningElsewhere, kFailed };

  // `site_folder` must exist.
  explicit SiteLock(const QString& site_folder);
  SiteLock(const SiteLock&) = delete;
  SiteLock& operator=(const SiteLock&) = delete;

  Outcome Acquire();

  // Once acquired: `show` runs whenever another start on this folder asks. False
  // when the socket cannot be opened; the lock holds all the same.
  bool ListenForShowRequests(std::function<void()> show);

  // For a start refused: asks the running tool to show its window. False when
  // it did not answer within `bound_ms`.
  bool AskRunningToShow(int bound_ms) const;

  static constexpr char kLockFileName[] = "quorvin-assistant.lock";

 private:
  QLockFile lock_;
  QString server_name_;
  QLocalServer server_;
  std::function<void()> show_;
};

}  // namespace app
