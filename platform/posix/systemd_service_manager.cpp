#include "platform/posix/systemd_service_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <systemd/sd-daemon.h>

namespace platform {
namespace {

// A decimal number that fills [begin, end) exactly.
bool ParseDecimal(const char* begin, const char* end, unsigned long long& value) {
  if (begin == end || *begin < '0' || *begin > '9') return false;
  errno = 0;
  char* stop = nullptr;
  value = std::strtoull(begin, &stop, 10);
  return errno == 0 && stop == end;
}

}  // namespace

bool IsJournalStream(const char* journal_stream, int fd) {
  if (journal_stream == nullptr) return false;
  const char* end = journal_stream;
  while (*end != '\0') ++end;
  const char* colon = std::find(journal_stream, end, ':');
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (colon == end || !ParseDecimal(journal_stream, colon, device) ||
      !ParseDecimal(colon + 1, end, inode)) {
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  return static_cast<unsigned long long>(info.st_dev) == device &&
         static_cast<unsigned long long>(info.st_ino) == inode;
}

namespace posix {

SystemdServiceManager::SystemdServiceManager() {
  // Left in the environment: sd_notify reads NOTIFY_SOCKET at every call, and
  // changing the environment while Chromium's threads read it is not safe.
  uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) > 0) watchdog_us_ = static_cast<int64_t>(usec);
}

void SystemdServiceManager::Ready() { sd_notify(0, "READY=1"); }

void SystemdServiceManager::Stopping() { sd_notify(0, "STOPPING=1"); }

void SystemdServiceManager::Status(const std::string& line) {
  // A line break would start another assignment (READY=1, MAINPID=...).
  std::string message = "STATUS=" + line;
  std::replace(message.begin(), message.end(), '\n', ' ');
  sd_notify(0, message.c_str());
}

void SystemdServiceManager::WatchdogPing() { sd_notify(0, "WATCHDOG=1"); }

}  // namespace posix
}  // namespace platform
