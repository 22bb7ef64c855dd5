#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

// The note goes in by rename, so its name is never opened: anything but a
// regular file there is refused without a wait, and a note a copy left
// read-only is replaced all the same.
bool ReplaceNote(const std::string& path, const Text& note) {
  struct stat info {};
  const bool absent = lstat(path.c_str(), &info) != 0 && errno == ENOENT;
  if (!absent && !S_ISREG(info.st_mode)) return false;
  std::string temporary = path + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, note.data(), note.size()) == static_cast<ssize_t>(note.size()) &&
                       fchmod(fd, 0644) == 0;
  if (close(fd) == 0 && written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  unlink(temporary.c_str());
  return false;
}

}  // namespace

FolderLock::Outcome FolderLock::Lock(const std::string& folder, const std::string& note_file,
                                     const Text& note) {
  Unlock();
  // Read-only and no write is ever made through it: any folder the user may
  // list can be locked. O_CLOEXEC: a started program must not keep the lock
  // after we end.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Outcome::kFailed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    return held ? Outcome::kHeldElsewhere : Outcome::kFailed;
  }
  if (!ReplaceNote(note_file, note)) {
    close(fd);
    return Outcome::kFailed;
  }
  folder_fd_ = fd;
  note_file_ = note_file;
  return Outcome::kLocked;
}

void FolderLock::Unlock() {
  if (folder_fd_ < 0) return;
  // The note first: once the lock is gone the next holder's note may stand there.
  unlink(note_file_.c_str());
  close(folder_fd_);
  folder_fd_ = -1;
}

FolderLockState LockStateOf(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return FolderLockState::kUnknown;
  // The kernel lists every lock held: "1: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode>
  // ...", the device numbers in hex.
  std::ifstream locks("/proc/locks");
  if (!locks) return FolderLockState::kUnknown;
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, where;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiter, listed under the holder
    if (!(fields >> mode >> access >> pid >> where) || kind != "FLOCK") continue;
    unsigned long long major = 0, minor = 0, inode = 0;
    if (std::sscanf(where.c_str(), "%llx:%llx:%llu", &major, &minor, &inode) != 3) continue;
    if (major == major(info.st_dev) && minor == minor(info.st_dev) && inode == info.st_ino) {
      return FolderLockState::kHeld;
    }
  }
  return FolderLockState::kFree;
}

}  // namespace platform
