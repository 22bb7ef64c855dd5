#include <sys/stat.h>

#include <charconv>
#include <string_view>

#include "platform/service_manager.h"

namespace platform {
namespace {

// A decimal number that fills `text` exactly: no sign, blank or overflow.
bool ParseDecimal(std::string_view text, unsigned long long& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

}  // namespace

bool IsJournalStream(const char* journal_stream, int fd) {
  if (journal_stream == nullptr) return false;
  const std::string_view text(journal_stream);
  const std::size_t colon = text.find(':');
  unsigned long long device = 0;
  unsigned long long inode = 0;
  if (colon == std::string_view::npos || !ParseDecimal(text.substr(0, colon), device) ||
      !ParseDecimal(text.substr(colon + 1), inode)) {
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  return static_cast<unsigned long long>(info.st_dev) == device &&
         static_cast<unsigned long long>(info.st_ino) == inode;
}

}  // namespace platform
