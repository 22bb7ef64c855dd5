// The service manager through libsystemd: its notification socket
// (NOTIFY_SOCKET) and watchdog (WATCHDOG_USEC), both read from the environment.
// The messages go out from a thread of their own: a send blocks while the
// manager's queue is full, and the window must not wait for a manager that is
// slow or stuck. A ping is still only made by the window's own event loop.
#pragma once

#include <memory>
#include <string>

#include "platform/service_manager.h"

namespace platform::posix {

class SystemdServiceManager final : public ServiceManager {
 public:
  SystemdServiceManager();
  // Waits a moment for what is still unsent (STOPPING=1), never longer.
  ~SystemdServiceManager() override;
  SystemdServiceManager(const SystemdServiceManager&) = delete;
  SystemdServiceManager& operator=(const SystemdServiceManager&) = delete;

  void Ready() override;
  void Stopping() override;
  void Status(const std::string& line) override;
  void WatchdogPing() override;
  int64_t WatchdogIntervalUs() const override { return watchdog_us_; }

 private:
  struct Sender;

  void Send(const std::string& message);

  int64_t watchdog_us_ = 0;
  std::shared_ptr<Sender> sender_;  // none without a NOTIFY_SOCKET
};

}  // namespace platform::posix
