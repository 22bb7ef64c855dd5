#include <sys/stat.h>

#include <algorithm>

#include "platform/service_manager.h"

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

}  // namespace platform
