#include "platform/posix/kept_command.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <string_view>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace platform::posix {
namespace {

// Everything from here to StartKeptCommand runs in a child forked from the
// tool's many threads: async-signal-safe calls only, no allocation, no lock.

void WriteRecord(int fd, KeptStatus::Kind kind, int value) {
  const KeptStatus record{kind, value};
  while (write(fd, &record, sizeof record) < 0 && errno == EINTR) {
  }
}

unsigned DescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > 65536) return 65536;
  return static_cast<unsigned>(limit.rlim_cur);
}

// Closes `first`..`last`, or marks them close-on-exec.
void CloseRange(unsigned first, unsigned last, bool at_exec) {
  if (first > last) return;
  if (syscall(SYS_close_range, first, last, at_exec ? CLOSE_RANGE_CLOEXEC : 0U) == 0) return;
  const unsigned end = last < DescriptorLimit() ? last : DescriptorLimit() - 1;
  for (unsigned fd = first; fd <= end; ++fd) {
    if (at_exec) {
      fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    } else {
      close(static_cast<int>(fd));
    }
  }
}

// Closes every descriptor above stderr but the `count` of `kept` (any order;
// -1 for none).
void CloseAllBut(int* kept, int count) {
  for (int i = 1; i < count; ++i) {
    for (int j = i; j > 0 && kept[j - 1] > kept[j]; --j) std::swap(kept[j - 1], kept[j]);
  }
  unsigned from = 3;
  for (int i = 0; i < count; ++i) {
    if (kept[i] < 3 || static_cast<unsigned>(kept[i]) < from) continue;
    if (static_cast<unsigned>(kept[i]) > from) {
      CloseRange(from, static_cast<unsigned>(kept[i]) - 1, false);
    }
    from = static_cast<unsigned>(kept[i]) + 1;
  }
  CloseRange(from, ~0U, false);
}

// Every signal as the system sets it for a new program; `blocked` alone held.
void ResetSignals(int blocked) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &standard, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  if (blocked != 0) sigaddset(&mask, blocked);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
}

// The decimal number at the start of [at, end); 0 for none.
pid_t LeadingNumber(const char* at, const char* end) {
  pid_t number = 0;
  for (; at < end && *at >= '0' && *at <= '9'; ++at) number = number * 10 + (*at - '0');
  return number;
}

// The parent process id of `name` (a folder of /proc), or -1.
pid_t ParentOf(int proc, const char* name) {
  char path[64];
  std::size_t length = 0;
  for (; name[length] != '\0' && length < 40; ++length) path[length] = name[length];
  for (const char* tail = "/stat"; *tail != '\0'; ++tail) path[length++] = *tail;
  path[length] = '\0';
  const int stat = openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (stat < 0) return -1;
  char text[512];
  const ssize_t got = read(stat, text, sizeof text);
  close(stat);
  // "pid (name) state ppid ...": the name may hold anything, ')' included.
  ssize_t at = got - 1;
  while (at >= 0 && text[at] != ')') --at;
  if (at < 0 || at + 4 >= got) return -1;
  return LeadingNumber(text + at + 4, text + got);
}

// SIGKILL to every child of this process and to the group each leads. Their
// own children then become ours (we are their subreaper), for the next round.
void KillChildren() {
  const pid_t self = getpid();
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return;
  alignas(dirent64) char entries[8192];
  for (;;) {
    const long got = syscall(SYS_getdents64, proc, entries, sizeof entries);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
      if (ParentOf(proc, entry->d_name) != self) continue;
      const pid_t child = LeadingNumber(entry->d_name, entries + at);
      // Not yet reaped, so its number is still its own and its group's.
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
    }
  }
  close(proc);
}

[[noreturn]] void RunProgram(char* const* argv, char* const* environment, const char* folder,
                             int output, int status, int control, pid_t keeper, KeptIo io) {
  close(control);
  // A keeper killed (by hand, by the OOM killer) takes the program with it,
  // rather than leaving it beyond every bound. Checked after: the keeper may
  // have gone before the call.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != keeper) _exit(127);
  // Above the descriptor handed on as 3, so that the dup2s below cannot land
  // on them.
  output = fcntl(output, F_DUPFD_CLOEXEC, 4);
  status = fcntl(status, F_DUPFD_CLOEXEC, 4);
  const int input = io.input >= 0 ? fcntl(io.input, F_DUPFD_CLOEXEC, 4)
                                  : open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int extra = io.extra >= 0 ? fcntl(io.extra, F_DUPFD_CLOEXEC, 4) : -1;
  if (output < 0 || status < 0 || input < 0 || (io.extra >= 0 && extra < 0) ||
      dup2(output, 1) < 0 || dup2(output, 2) < 0 || dup2(input, 0) < 0 ||
      (extra >= 0 && dup2(extra, 3) < 0)) {
    if (status >= 0) WriteRecord(status, KeptStatus::kNotStarted, errno);
    _exit(127);
  }
  // The program gets its stdin (/dev/null unless given), the output as stdout
  // and stderr, the extra descriptor as 3, and no other descriptor.
  CloseRange(extra >= 0 ? 4 : 3, ~0U, true);
  ResetSignals(0);
  setpgid(0, 0);
  if (folder == nullptr || chdir(folder) == 0) execve(argv[0], argv, environment);
  WriteRecord(status, KeptStatus::kNotStarted, errno);
  _exit(127);
}

// Reaps all it adopts, tells the program's end, and on the control end's
// close kills everything under it; ends once nothing is left.
[[noreturn]] void Keep(pid_t program, int control, int status) {
  sigset_t children;
  sigemptyset(&children);
  sigaddset(&children, SIGCHLD);
  const int child_ended = signalfd(-1, &children, SFD_CLOEXEC | SFD_NONBLOCK);
  bool program_reaped = false;
  bool ending = false;
  for (;;) {
    int wait_status = 0;
    pid_t pid = 0;
    while ((pid = waitpid(-1, &wait_status, WNOHANG)) > 0) {
      if (pid == program) {
        program_reaped = true;
        WriteRecord(status, KeptStatus::kEnded, wait_status);
      }
    }
    if (pid < 0 && errno == ECHILD) _exit(0);
    if (ending) {
      if (!program_reaped) kill(-program, SIGKILL);
      KillChildren();
    }
    pollfd watched[2] = {{child_ended, POLLIN, 0}, {control, POLLIN, 0}};
    const int timeout_ms = ending || child_ended < 0 ? 20 : -1;
    if (poll(watched, ending ? 1 : 2, timeout_ms) <= 0) continue;
    signalfd_siginfo info;
    while (child_ended >= 0 && read(child_ended, &info, sizeof info) > 0) {
    }
    char byte = 0;
    if (!ending && watched[1].revents != 0 && read(control, &byte, 1) <= 0) ending = true;
  }
}

[[noreturn]] void RunKeeper(char* const* argv, char* const* environment, const char* folder,
                            int output, int status, int control, KeptIo io) {
  ResetSignals(SIGCHLD);
  // A tool gone mid-write must not kill the keeper before it has ended the rest.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  // Out of the tool's group, so a Ctrl+C meant for the tool leaves it to end
  // the rest in order.
  setpgid(0, 0);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  int kept[] = {output, status, control, io.input, io.extra};
  CloseAllBut(kept, 5);
  // Nor the tool's stdin, stdout and stderr: a caller's pipe or the journal
  // stream would stay open while the keeper outlives the tool.
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int standard = 0; standard < 3; ++standard) dup2(null, standard);
    if (null > 2) close(null);
  }
  const pid_t keeper = getpid();
  const pid_t program = _Fork();
  if (program == 0) RunProgram(argv, environment, folder, output, status, control, keeper, io);
  if (program < 0) {
    WriteRecord(status, KeptStatus::kNotStarted, errno);
    _exit(0);
  }
  setpgid(program, program);  // also here: a kill of its group may come first
  for (const int handed : {output, io.input, io.extra}) {
    if (handed >= 0) close(handed);
  }
  Keep(program, control, status);
}

void CloseIfOpen(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

}  // namespace

std::vector<std::string> ChildEnvironment() {
  constexpr std::string_view kServiceVariables[] = {"NOTIFY_SOCKET=", "JOURNAL_STREAM=",
                                                    "WATCHDOG_", "LISTEN_"};
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const bool service = std::any_of(
        std::begin(kServiceVariables), std::end(kServiceVariables),
        [&](std::string_view start) { return text.substr(0, start.size()) == start; });
    if (!service) environment.emplace_back(text);
  }
  return environment;
}

bool StartKeptCommand(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment, const std::string& folder,
                      KeptCommand* started, KeptIo io) {
  if (argv.empty()) {
    errno = EINVAL;
    return false;
  }
  // All the children need, made now: they may not allocate.
  const auto null_ended = [](const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
  };
  std::vector<char*> arguments = null_ended(argv);
  std::vector<char*> variables = null_ended(environment);
  const char* const in_folder = folder.empty() ? nullptr : folder.c_str();

  int output[2] = {-1, -1};
  int status[2] = {-1, -1};
  int control[2] = {-1, -1};
  const bool own_output = io.output < 0;
  const bool piped =
      (!own_output ||
       (pipe2(output, O_CLOEXEC) == 0 && fcntl(output[0], F_SETFL, O_NONBLOCK) == 0)) &&
      pipe2(status, O_CLOEXEC) == 0 && pipe2(control, O_CLOEXEC) == 0 &&
      fcntl(status[0], F_SETFL, O_NONBLOCK) == 0;
  // _Fork: no fork handlers of the libraries run in a child that only execs.
  const pid_t keeper = piped ? _Fork() : -1;
  if (keeper < 0) {
    const int saved = errno;
    for (int* fd : {&output[0], &output[1], &status[0], &status[1], &control[0], &control[1]}) {
      CloseIfOpen(fd);
    }
    errno = saved;
    return false;
  }
  if (keeper == 0) {
    // The caller's output is the caller's to close: only the keeper's copy is.
    RunKeeper(arguments.data(), variables.data(), in_folder, own_output ? output[1] : io.output,
              status[1], control[0], io);
  }
  CloseIfOpen(&output[1]);
  CloseIfOpen(&status[1]);
  CloseIfOpen(&control[0]);
  *started = {keeper, output[0], status[0], control[1]};
  return true;
}

void EndKeptCommands(const std::vector<KeptCommand*>& commands, int bound_ms) {
  // Every keeper told first, so that they all end their programs at once.
  for (KeptCommand* command : commands) {
    CloseIfOpen(&command->control);
    CloseIfOpen(&command->output);
    CloseIfOpen(&command->status);
  }
  for (int waited_ms = 0;; waited_ms += 5) {
    bool waiting = false;
    for (KeptCommand* command : commands) {
      if (command->keeper <= 0) continue;
      // Reaped, or not ours to reap any more.
      if (waitpid(command->keeper, nullptr, WNOHANG) != 0) {
        command->keeper = -1;
      } else if (waited_ms >= bound_ms) {
        kill(command->keeper, SIGKILL);
        waitpid(command->keeper, nullptr, 0);
        command->keeper = -1;
      } else {
        waiting = true;
      }
    }
    if (!waiting) return;
    usleep(5000);
  }
}

}  // namespace platform::posix
