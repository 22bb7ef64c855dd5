#include "platform/posix/systemd_service_manager.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include <systemd/sd-daemon.h>

namespace platform::posix {

// What waits to be sent, shared with the sending thread, which may outlive the
// manager while a send hangs.
struct SystemdServiceManager::Sender {
  static constexpr std::size_t kMostWaiting = 16;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> waiting;
  bool sending = false;
  bool closing = false;

  // A newer status replaces one not yet sent, and one ping waiting is enough.
  void Add(const std::string& message) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      const auto same_kind = [&](const std::string& other) {
        return (message.rfind("STATUS=", 0) == 0 && other.rfind("STATUS=", 0) == 0) ||
               (message == "WATCHDOG=1" && other == "WATCHDOG=1");
      };
      const auto earlier = std::find_if(waiting.begin(), waiting.end(), same_kind);
      if (earlier != waiting.end()) {
        *earlier = message;
      } else if (waiting.size() < kMostWaiting) {
        waiting.push_back(message);
      }
    }
    changed.notify_all();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return closing || !waiting.empty(); });
      if (waiting.empty()) return;
      const std::string message = std::move(waiting.front());
      waiting.pop_front();
      sending = true;
      lock.unlock();
      sd_notify(0, message.c_str());
      lock.lock();
      sending = false;
      changed.notify_all();
    }
  }
};

SystemdServiceManager::SystemdServiceManager() {
  // Left in the environment: sd_notify reads NOTIFY_SOCKET at every call, and
  // changing the environment while Chromium's threads read it is not safe.
  uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) > 0) watchdog_us_ = static_cast<int64_t>(usec);
  if (std::getenv("NOTIFY_SOCKET") != nullptr) {
    sender_ = std::make_shared<Sender>();
    std::thread([sender = sender_] { sender->Run(); }).detach();
  }
}

SystemdServiceManager::~SystemdServiceManager() {
  if (!sender_) return;
  std::unique_lock<std::mutex> lock(sender_->mutex);
  sender_->closing = true;
  sender_->changed.notify_all();
  // A manager that reads gets STOPPING=1 before the end; one that does not
  // costs a second, and the thread ends with the process.
  sender_->changed.wait_for(lock, std::chrono::seconds(1),
                            [&] { return sender_->waiting.empty() && !sender_->sending; });
}

void SystemdServiceManager::Send(const std::string& message) {
  if (sender_) sender_->Add(message);
}

void SystemdServiceManager::Ready() { Send("READY=1"); }

void SystemdServiceManager::Stopping() { Send("STOPPING=1"); }

void SystemdServiceManager::Status(const std::string& line) {
  // A line break would start another assignment (READY=1, MAINPID=...).
  std::string message = "STATUS=" + line;
  std::replace(message.begin(), message.end(), '\n', ' ');
  Send(message);
}

void SystemdServiceManager::WatchdogPing() { Send("WATCHDOG=1"); }

}  // namespace platform::posix
