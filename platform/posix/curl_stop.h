// Ending a libcurl transfer from another thread.
#pragma once

#include <curl/curl.h>

#include <atomic>

namespace platform::posix {

// The transfer of `handle` fails soon after `stop` becomes true (libcurl asks
// at least once a second); `stop` must outlive the transfer.
void StopTransferWhenSet(CURL* handle, const std::atomic<bool>& stop);

}  // namespace platform::posix
