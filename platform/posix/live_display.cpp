#include "platform/posix/live_display.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "platform/files.h"

namespace platform::posix {
namespace {

// How long each part may take to come up; Xvnc measured 70-110 ms at rest.
constexpr int kDisplayBoundMs = 10000;
constexpr int kSecretToolBoundMs = 5000;
// Ended parts: their own clean-up (Xvnc removes its sockets) first.
constexpr int kEndBoundMs = 2000;

int64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string FindProgram(const std::string& name, const std::string& search_path) {
  const char* const path = search_path.empty() ? std::getenv("PATH") : search_path.c_str();
  std::stringstream folders(path == nullptr ? "/usr/bin:/bin" : path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + name;
    struct stat facts {};
    if (stat(candidate.c_str(), &facts) == 0 && S_ISREG(facts.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

bool RandomBytes(unsigned char* bytes, std::size_t count) {
  for (std::size_t got = 0; got < count;) {
    const ssize_t now = getrandom(bytes + got, count - got, 0);
    if (now < 0 && errno != EINTR) return false;
    if (now > 0) got += static_cast<std::size_t>(now);
  }
  return true;
}

// Writes `bytes` as the whole of `path`, readable by its owner alone, never
// by others even for a moment.
bool WriteOwnerOnly(const std::string& path, const std::string& bytes) {
  return WriteFileAtomically(path, bytes, {}, FileReaders::kOwnerOnly).saved;
}

bool IsSecret(const std::string& text) {
  if (text.size() != kLiveSecretLength) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// The site's secret, made at the first start; empty when it can be neither
// read nor made.
std::string SecretIn(const std::string& path) {
  std::ifstream in(path);
  std::string secret;
  if (in && std::getline(in, secret) && IsSecret(secret)) {
    chmod(path.c_str(), 0600);
    return secret;
  }
  static const char kLetters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  constexpr unsigned kCount = sizeof kLetters - 1;
  secret.clear();
  // Each letter equally likely: bytes past the last whole round of the
  // alphabet are drawn again.
  while (secret.size() < kLiveSecretLength) {
    unsigned char byte = 0;
    if (!RandomBytes(&byte, 1)) return {};
    if (byte < 256 / kCount * kCount) secret += kLetters[byte % kCount];
  }
  return WriteOwnerOnly(path, secret + "\n") ? secret : std::string();
}

// A record of `kept`'s status pipe within `bound_ms`, or none.
std::optional<KeptStatus> AwaitStatus(const KeptCommand& kept, int bound_ms) {
  pollfd watched{kept.status, POLLIN, 0};
  if (kept.status < 0 || poll(&watched, 1, bound_ms) <= 0) return std::nullopt;
  KeptStatus record{};
  if (read(kept.status, &record, sizeof record) != sizeof record) return std::nullopt;
  return record;
}

// The program a keeper started, or -1.
pid_t ProgramOf(const KeptCommand& kept) {
  const std::string path = "/proc/" + std::to_string(kept.keeper) + "/task/" +
                           std::to_string(kept.keeper) + "/children";
  std::ifstream in(path);
  long pid = -1;
  return in >> pid ? static_cast<pid_t>(pid) : -1;
}

// SIGTERM to what `kept` runs, so that it cleans up after itself, then its
// keeper ends whatever is left.
void End(KeptCommand& kept) {
  if (kept.keeper <= 0) return;
  if (const pid_t program = ProgramOf(kept); program > 0) {
    kill(program, SIGTERM);
    AwaitStatus(kept, kEndBoundMs);
  }
  EndKeptCommands({&kept}, kEndBoundMs);
}

// The secret's VNC form beside it, made by TigerVNC's own tool: false when it
// could not be.
bool WriteVncSecret(const std::string& program, const std::string& secret,
                    const std::string& path) {
  int input[2] = {-1, -1};
  if (pipe2(input, O_CLOEXEC) != 0) return false;
  const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  KeptCommand kept;
  const bool started = out >= 0 && fchmod(out, 0600) == 0 &&
                       StartKeptCommand({program, "-f"}, ChildEnvironment(), {}, &kept,
                                        KeptIo{input[0], -1, out});
  close(input[0]);
  if (started) {
    // With SIGPIPE held: a tool that ended before reading cannot end this one.
    sigset_t pipe_signal;
    sigset_t before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    const std::string line = secret + "\n";
    if (write(input[1], line.data(), line.size()) < 0 && errno == EPIPE) {
      const timespec at_once{};
      sigtimedwait(&pipe_signal, nullptr, &at_once);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  close(input[1]);
  if (out >= 0) close(out);
  if (!started) return false;
  const std::optional<KeptStatus> status = AwaitStatus(kept, kSecretToolBoundMs);
  EndKeptCommands({&kept}, kEndBoundMs);
  struct stat facts {};
  return status && status->kind == KeptStatus::kEnded && status->value == 0 &&
         stat(path.c_str(), &facts) == 0 && facts.st_size == 8;
}

// An X authority file of one entry that any display number matches, with a
// fresh cookie: the display lets in only who holds it.
bool WriteDisplayKey(const std::string& path) {
  unsigned char cookie[16];
  if (!RandomBytes(cookie, sizeof cookie)) return false;
  const auto counted = [](const std::string& bytes) {
    return std::string{static_cast<char>(bytes.size() >> 8), static_cast<char>(bytes.size() & 0xff)} +
           bytes;
  };
  const std::string any_address = "\xff\xff";
  return WriteOwnerOnly(path, any_address + counted({}) + counted({}) +
                                  counted("MIT-MAGIC-COOKIE-1") +
                                  counted(std::string(reinterpret_cast<char*>(cookie), 16)));
}

// A listening TCP socket on `host`:`port` (IPv4 or localhost), close-on-exec;
// -1 with errno.
int Listen(const std::string& host, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &address.sin_addr) != 1) {
    errno = EINVAL;
    return -1;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

uint16_t PortOf(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

}  // namespace

LiveDisplay::LiveDisplay(const LiveDisplayPlan& plan) {
  log_ = open(plan.log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log_ < 0) log_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
  mkdir(plan.folder.c_str(), 0700);
  chmod(plan.folder.c_str(), 0700);
  state_.xauthority = plan.folder + "/xauthority";
  if (!WriteDisplayKey(state_.xauthority)) {
    state_.problems.push_back(u8"无法写入显示器的钥匙：" + state_.xauthority + u8"：" +
                              std::strerror(errno));
    return;
  }
  if (StartDisplay(plan, true)) {
    PrepareWebViewer(plan);
  } else {
    StartDisplay(plan, false);
  }
}

LiveDisplay::~LiveDisplay() {
  CloseWebViewer();
  End(display_);
  if (log_ >= 0) close(log_);
}

bool LiveDisplay::StartDisplay(const LiveDisplayPlan& plan, bool vnc) {
  const std::string name = vnc ? "Xvnc" : "Xvfb";
  const std::string program = FindProgram(name, plan.search_path);
  const std::string fallback = vnc ? u8"，显示器改用 Xvfb" : "";
  if (program.empty()) {
    state_.problems.push_back(
        (vnc ? u8"远程视图未开启：找不到 Xvnc（tigervnc-standalone-server）"
             : u8"找不到 Xvfb（xvfb）") +
        fallback);
    return false;
  }
  std::vector<std::string> argv = {program, "-displayfd", "3", "-auth", state_.xauthority,
                                   "-nolisten", "tcp",
                                   // Nothing here asks for OpenGL; it would cost
                                   // each site some 50 MB.
                                   "-extension", "GLX"};
  const std::string geometry = std::to_string(plan.width) + "x" + std::to_string(plan.height);
  if (vnc) {
    const std::string secret_tool = FindProgram("vncpasswd", plan.search_path);
    const std::string secret = SecretIn(plan.secret_file);
    const std::string vnc_secret = plan.folder + "/secret.vnc";
    std::string why;
    if (plan.socket.size() >= sizeof(sockaddr_un{}.sun_path)) {
      why = u8"套接字路径太长：" + plan.socket;
    } else if (secret.empty()) {
      why = u8"无法写入口令文件：" + plan.secret_file;
    } else if (secret_tool.empty()) {
      why = u8"找不到 vncpasswd（tigervnc-tools），无法设置口令";
    } else if (!WriteVncSecret(secret_tool, secret, vnc_secret)) {
      why = u8"vncpasswd 没有写出口令：" + vnc_secret;
    }
    if (!why.empty()) {
      state_.problems.push_back(u8"远程视图未开启：" + why + fallback);
      return false;
    }
    unlink(plan.socket.c_str());
    argv.insert(argv.end(), {"-geometry", geometry, "-depth", "24", "-rfbport", "-1",
                             "-rfbunixpath", plan.socket, "-rfbunixmode", "0600",
                             "-SecurityTypes", "VncAuth", "-PasswordFile", vnc_secret,
                             // The tool's window keeps its size; a viewer's
                             // window does not change it.
                             "-AcceptSetDesktopSize=0",
                             // Two people looking do not throw each other out.
                             "-AlwaysShared", "-desktop", plan.desktop_name});
  } else {
    argv.insert(argv.end(), {"-screen", "0", geometry + "x24"});
  }
  int ready[2] = {-1, -1};
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  const bool started =
      StartKeptCommand(argv, ChildEnvironment(), {}, &display_, KeptIo{-1, ready[1], log_});
  close(ready[1]);
  // The display's number, written when it takes clients; the end of the
  // pipe, or the program's end, when it never will.
  std::string number;
  for (const int64_t until = NowMs() + kDisplayBoundMs; started && NowMs() < until;) {
    pollfd watched[2] = {{ready[0], POLLIN, 0}, {display_.status, POLLIN, 0}};
    if (poll(watched, 2, static_cast<int>(until - NowMs())) <= 0) continue;
    if (watched[1].revents != 0) break;
    char text[16];
    const ssize_t got = read(ready[0], text, sizeof text);
    if (got <= 0) break;
    number.append(text, static_cast<std::size_t>(got));
    if (number.find('\n') != std::string::npos) break;
  }
  close(ready[0]);
  const std::size_t digits = number.find_first_not_of("0123456789");
  if (number.empty() || digits == 0 || number[digits] != '\n') {
    End(display_);
    state_.problems.push_back((vnc ? u8"远程视图未开启：Xvnc 没有启动（见 " : u8"Xvfb 没有启动（见 ") +
                              plan.log_file + u8"）" + fallback);
    return false;
  }
  state_.display = ":" + number.substr(0, digits);
  state_.vnc = vnc;
  return true;
}

void LiveDisplay::PrepareWebViewer(const LiveDisplayPlan& plan) {
  if (!plan.web) return;
  const std::string program = FindProgram("websockify", plan.search_path);
  const std::string pages = plan.web_pages + "/vnc.html";
  std::string why;
  if (program.empty()) {
    why = u8"找不到 websockify（websockify）";
  } else if (access(pages.c_str(), R_OK) != 0) {
    why = u8"找不到 noVNC 的网页（novnc）：" + pages;
  } else if ((listening_ = Listen(plan.web->host, plan.web->port)) < 0) {
    why = u8"无法监听 " + plan.web->host + ":" + std::to_string(plan.web->port) + u8"：" +
          std::strerror(errno);
  }
  if (!why.empty()) {
    state_.problems.push_back(u8"远程视图的网页查看器未开启：" + why);
    return;
  }
  web_viewer_argv_ = {program,
                      "--inetd",
                      "--web",
                      plan.web_pages,
                      "--unix-target=" + plan.socket,
                      "--heartbeat=30",
                      "--idle-timeout=" + std::to_string(plan.web_idle_s)};
  state_.web_address =
      "http://" + plan.web->host + ":" + std::to_string(PortOf(listening_)) + "/";
}

bool LiveDisplay::StartWebViewer() {
  if (listening_ < 0 || web_viewer_.keeper > 0) return false;
  return StartKeptCommand(web_viewer_argv_, ChildEnvironment(), {}, &web_viewer_,
                          KeptIo{listening_, -1, log_});
}

bool LiveDisplay::TakeWebViewerEnd() {
  const std::optional<KeptStatus> status = AwaitStatus(web_viewer_, 0);
  EndKeptCommands({&web_viewer_}, kEndBoundMs);
  return status && status->kind == KeptStatus::kEnded && WIFEXITED(status->value) &&
         WEXITSTATUS(status->value) == 0;
}

void LiveDisplay::CloseWebViewer() {
  End(web_viewer_);
  if (listening_ >= 0) close(listening_);
  listening_ = -1;
}

}  // namespace platform::posix
