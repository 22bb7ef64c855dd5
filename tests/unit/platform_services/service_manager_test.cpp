// The notifications to the service manager over a real datagram socket: they
// arrive in order, and a manager that stops reading never holds up the caller
// (the window's thread) or the end of the program.
#include "platform/posix/systemd_service_manager.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

// A notification socket as a service manager binds it; read only when asked.
class ManagerSocket {
 public:
  explicit ManagerSocket(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ =
        fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~ManagerSocket() {
    if (fd_ >= 0) close(fd_);
  }
  bool bound() const { return bound_; }

  // Every message waiting, or arriving within `wait_ms` of the last.
  std::vector<std::string> Read(int wait_ms) {
    std::vector<std::string> messages;
    timeval timeout{0, wait_ms * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n < 0) return messages;
      messages.emplace_back(buffer, static_cast<std::size_t>(n));
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

using ServiceManagerTest = test_support::TempFolderTest;

// `send` on a manager of a child process whose NOTIFY_SOCKET is `socket`; its
// exit code, -1 when a call or the end blocked past the child's watchdog.
int SendInChild(const std::string& socket,
                const std::function<void(platform::posix::SystemdServiceManager&)>& send) {
  return test_support::ExitCodeInChild([&] {
    setenv("NOTIFY_SOCKET", socket.c_str(), 1);
    platform::posix::SystemdServiceManager sender;
    send(sender);
    return 0;
  });
}

TEST_F(ServiceManagerTest, MessagesArriveInOrderWithTheLatestStatus) {
  ManagerSocket manager(dir_ + "/notify");
  ASSERT_TRUE(manager.bound());
  const int code = SendInChild(dir_ + "/notify", [](auto& sender) {
    sender.Ready();
    sender.Status("第 1 轮进行中\n第二行");
    sender.WatchdogPing();
    sender.Stopping();
  });
  ASSERT_EQ(code, 0);
  const std::vector<std::string> got = manager.Read(200);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.front(), "READY=1");
  EXPECT_EQ(got.back(), "STOPPING=1") << "sent before the end";
  EXPECT_NE(std::find(got.begin(), got.end(), "STATUS=第 1 轮进行中 第二行"), got.end())
      << "one line";
}

TEST_F(ServiceManagerTest, AManagerThatStopsReadingHoldsUpNothing) {
  ManagerSocket manager(dir_ + "/notify");
  ASSERT_TRUE(manager.bound());
  // Far more than a datagram queue holds; the child's watchdog ends it if a
  // call blocks, and -1 says so.
  const int code = SendInChild(dir_ + "/notify", [](auto& sender) {
    sender.Ready();
    for (int i = 0; i < 5000; ++i) {
      sender.Status("cycle " + std::to_string(i));
      sender.WatchdogPing();
    }
    sender.Stopping();
  });
  EXPECT_EQ(code, 0) << "-1: a call or the end waited for the manager";
  EXPECT_FALSE(manager.Read(100).empty());
}

}  // namespace
