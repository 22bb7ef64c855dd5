// The service manager through libsystemd: its notification socket
// (NOTIFY_SOCKET) and watchdog (WATCHDOG_USEC), both read from the environment.
#pragma once

#include "platform/service_manager.h"

namespace platform::posix {

class SystemdServiceManager final : public ServiceManager {
 public:
  SystemdServiceManager();

  void Ready() override;
  void Stopping() override;
  void Status(const std::string& line) override;
  void WatchdogPing() override;
  int64_t WatchdogIntervalUs() const override { return watchdog_us_; }

 private:
  int64_t watchdog_us_ = 0;
};

}  // namespace platform::posix
