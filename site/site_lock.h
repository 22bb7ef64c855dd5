// One folder, one running tool. The running tool holds a lock on the site
// folder itself, which the system lets go when the process ends; a lock file in
// the folder says who runs it, and one left by a tool that was killed, or
// copied along with the folder, is taken over. The running tool listens on a
// local socket named after the folder, so that a second start can ask it to
// bring its window forward before giving up.
#pragma once

#include <functional>

#include <QLocalServer>
#include <QString>

#include "platform/folder_lock.h"
#include "site/site_folder.h"

namespace site {

// A start refused the folder says why in a box that closes by itself after
// this long, real time whatever the time scale: nobody may be there to click
// (a service's private display).
constexpr int kRefusalShownMs = 10000;

class SiteLock final {
 public:
  enum class Outcome { kAcquired, kRunningElsewhere, kFailed };

  // The site's folder must exist.
  explicit SiteLock(const SitePaths& site);
  SiteLock(const SiteLock&) = delete;
  SiteLock& operator=(const SiteLock&) = delete;

  // kFailed when the folder cannot be locked or the lock file cannot be
  // written (a FIFO, a folder or an unchangeable file in its place).
  Outcome Acquire();

  // Once acquired: `show` runs whenever another start on this folder asks. False
  // when the socket cannot be opened; the lock holds all the same.
  bool ListenForShowRequests(std::function<void()> show);

  // For a start refused: asks the running tool to show its window. False when
  // it did not answer within `bound_ms`.
  bool AskRunningToShow(int bound_ms) const;

 private:
  SitePaths site_;
  platform::FolderLock lock_;
  QString server_name_;
  QLocalServer server_;
  std::function<void()> show_;
};

}  // namespace site
