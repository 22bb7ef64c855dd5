// The service manager that started the tool, when one did: it hears when the
// tool is ready, a one-line status, and the watchdog's pings. Started any
// other way, the tool tells no one and nothing changes.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Start-up is over: the window is up and the settings are read.
  virtual void Ready() = 0;
  // The tool is winding down.
  virtual void Stopping() = 0;
  // One line (UTF-8); a line break in it would end the line early, so it is
  // sent as a blank.
  virtual void Status(const std::string& line) = 0;
  // The event loop still runs.
  virtual void WatchdogPing() = 0;
  // How often the manager wants a ping at the latest, in microseconds, or 0
  // when it watches none.
  virtual int64_t WatchdogIntervalUs() const = 0;
};

// True when `fd` is the system journal's stream, as the service manager named
// it in `journal_stream` (JOURNAL_STREAM, "<device>:<inode>"): the stream was
// not redirected elsewhere since. Null, malformed or another file: false.
bool IsJournalStream(const char* journal_stream, int fd);

}  // namespace platform
