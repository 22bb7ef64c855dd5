#include "platform/qt/termination_signals.h"

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <QObject>
#include <QSocketNotifier>

namespace platform::qt {
namespace {

// The handler may only do what is safe in a signal handler: one write.
int signal_pipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signal_pipe[1], &byte, 1);
}

}  // namespace

void CloseOnTerminationSignals(QObject* owner, std::function<void()> close) {
  // Non-blocking: a burst of signals must never block the handler.
  if (signal_pipe[0] < 0 &&
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signal_pipe) != 0) {
    return;
  }
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [close = std::move(close)] {
    char bytes[16];
    while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
    }
    close();
  });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) {
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace platform::qt
