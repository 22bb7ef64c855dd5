/*
 * Forks a child to run a test body and turns its wait status into a code, and offers two setup
 * steps meant for such a child: dropping root and capping file size.
 */
#include "tests/support/child_process.h"

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

int ExitCodeInChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    // SIGALRM kills the child after 20 seconds unless the body has ended, and the parent then sees
    // -1; -2 means fork or waitpid failed.
    alarm(20);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool DropRoot() { return geteuid() != 0 || setuid(65534) == 0; }

bool LimitFileSize(long bytes) {
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the process.
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

}  // namespace test_support
