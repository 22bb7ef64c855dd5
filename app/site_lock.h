// One folder, one running tool. A lock file in the site folder says who runs
// it; one left by a tool that was killed, or copied along with the folder, is
// taken over, since no live process holds it. The running tool listens on a
// local socket named after the folder, so that a second start can ask it to
// bring its window forward before giving up.
#pragma once

#include <functional>
#include <string>

#include <QLocalServer>
#include <QLockFile>
#include <QString>

#include "app/site_folder.h"

namespace app {

class SiteLock final {
 public:
  enum class Outcome { kAcquired, kRunningElsewhere, kFailed };

  // The site's folder must exist.
  explicit SiteLock(const SitePaths& site);
  SiteLock(const SiteLock&) = delete;
  SiteLock& operator=(const SiteLock&) = delete;

  Outcome Acquire();

  // Once acquired: `show` runs whenever another start on this folder asks. False
  // when the socket cannot be opened; the lock holds all the same.
  bool ListenForShowRequests(std::function<void()> show);

  // For a start refused: asks the running tool to show its window. False when
  // it did not answer within `bound_ms`.
  bool AskRunningToShow(int bound_ms) const;

 private:
  std::string lock_file_;
  QLockFile lock_;
  QString server_name_;
  QLocalServer server_;
  std::function<void()> show_;
};

}  // namespace app
