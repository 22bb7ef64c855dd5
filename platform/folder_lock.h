// One process at a time in a folder. The lock is an advisory lock on the folder
// itself, so no file put into the folder, removed from it or replaced in it can
// fake or release it, and it ends with the process however that ends. A note
// file in the folder says who holds it, for a person looking.
#pragma once

#include <string>

#include "platform/text.h"

namespace platform {

class FolderLock final {
 public:
  enum class Outcome { kLocked, kHeldElsewhere, kFailed };

  FolderLock() = default;
  ~FolderLock() { Unlock(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Locks `folder` without waiting, then puts `note` in `note_file` inside it,
  // replacing what a holder that was killed, or a copy of the folder, left
  // there. kFailed, with nothing held, when the folder cannot be locked or the
  // note cannot be written; anything but a regular file in the note's place is
  // never opened.
  Outcome Lock(const std::string& folder, const std::string& note_file, const Text& note);

  // Removes the note, then lets go; nothing when not held.
  void Unlock();

 private:
  int folder_fd_ = -1;
  std::string note_file_;
};

// Whether some process holds the lock on `folder`, seen without taking it (a
// probe that took it, even shared, could turn away a tool starting that very
// moment).
enum class FolderLockState { kFree, kHeld, kUnknown };
FolderLockState LockStateOf(const std::string& folder);

}  // namespace platform
