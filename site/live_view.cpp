/*
 * Locates and describes a site's live view. The helpers decide whether a run needs a display of
 * its own and where the web viewer listens. The running tool records its addresses in live/address
 * through WriteLiveAddress. PrintLive reads that file back only when the folder's lock shows the
 * site running, adds the secret from live/secret, and prints an ssh tunnel line built from either
 * the web address or the VNC socket.
 */
#include "site/live_view.h"

#include <cstdio>
#include <fstream>
#include <string_view>

#include <pwd.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/paths.h"
#include "site/command_line.h"
#include "site/site_settings.h"

namespace site {
namespace {

// The port an ssh tunnel to the VNC socket takes on the other machine: VNC's own.
constexpr int kTunnelledVncPort = 5900;

// A null pointer and an empty string both count as unset.
bool Empty(const char* value) { return value == nullptr || *value == '\0'; }

// "host:port" of "http://host:port/".
std::string HostAndPort(const std::string& web) {
  constexpr std::string_view kScheme = "http://";
  std::string rest = web.compare(0, kScheme.size(), kScheme) == 0 ? web.substr(kScheme.size()) : web;
  return rest.substr(0, rest.find('/'));
}

}  // namespace

bool NeedsOwnDisplay(const char* display, const char* wayland_display, const char* qpa_platform) {
  // A named Wayland display, or any Qt platform other than xcb, means something else already
  // draws.
  return Empty(display) && Empty(wayland_display) &&
         (Empty(qpa_platform) || std::string_view(qpa_platform) == "xcb");
}

LiveListen ChooseLiveListen(const std::string& value) {
  // Empty means loopback on port 0, which is a free port, with no problem.
  if (value.empty()) return {HostOrLoopback({}), 0, {}};
  if (const std::optional<ListenAddress> address = ParseListenAddress(value)) {
    return {address->host, address->port, {}};
  }
  // The problem comes with an empty host and port 0. The reason is ListenProblem's text, or
  // nothing when it gives none.
  return {{}, 0,
          u8"远程视图的网页查看器未开启：[live] listen=" + value + u8" 无法使用（" +
              ListenProblem(value).value_or("") + u8"）"};
}

std::string LiveAddressFile(const SitePaths& site) { return platform::JoinPath(site.live, "address"); }
std::string LiveSecretFile(const SitePaths& site) { return platform::JoinPath(site.live, "secret"); }
std::string LiveSocketFile(const SitePaths& site) { return platform::JoinPath(site.live, "vnc.sock"); }

bool WriteLiveAddress(const std::string& path, const LiveAddress& address) {
  // Whole or not at all: --status may read it at any moment.
  return platform::WriteFileAtomically(path, "web=" + address.web + "\nsocket=" + address.socket +
                                                 "\ndisplay=" + address.display + "\n")
      .saved;
}

LiveAddress ReadLiveAddress(const std::string& path) {
  LiveAddress address;
  std::ifstream in(path);
  // Each key is matched at the start of a line, a later repeat overrides an earlier one, and other
  // lines are ignored. A missing file leaves every field empty.
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 4, "web=") == 0) address.web = line.substr(4);
    if (line.compare(0, 7, "socket=") == 0) address.socket = line.substr(7);
    if (line.compare(0, 8, "display=") == 0) address.display = line.substr(8);
  }
  return address;
}

std::string LiveViewPage(const std::string& web) { return web + "vnc.html"; }

std::string LiveViewPageWithSecret(const std::string& web, const std::string& secret) {
  return LiveViewPage(web) + "#autoconnect=1&resize=scale&password=" + secret;
}

std::string SshTunnelLine(const LiveAddress& address, const std::string& user,
                          const std::string& machine) {
  // With no user name, the login is just the machine.
  const std::string login = user.empty() ? machine : user + "@" + machine;
  if (address.web.empty()) {
    // Without a web viewer, the tunnel forwards local port 5900 to the VNC socket's path on the
    // server.
    return "ssh -N -L " + std::to_string(kTunnelledVncPort) + ":" + address.socket + " " + login;
  }
  const std::string host_port = HostAndPort(address.web);
  const std::size_t colon = host_port.rfind(':');
  const std::string host = host_port.substr(0, colon);
  const std::string port = host_port.substr(colon + 1);
  // A web viewer on every address is reached on the server's loopback too.
  const std::string target = host == "0.0.0.0" ? HostOrLoopback({}) : host;
  return "ssh -N -L " + port + ":" + target + ":" + port + " " + login;
}

int PrintLive(const CommandLine& command_line) {
  const std::string folder = ChooseSiteFolder(CurrentSiteFolderFacts(command_line.site));
  const SitePaths site = SitePathsIn(folder);
  // The site counts as running only when the folder's lock is currently held.
  if (platform::LockStateOf(folder) != platform::FolderLockState::kHeld) {
    std::fprintf(stderr, u8"此站点没有在运行：%s\n", folder.c_str());
    return 1;
  }
  const LiveAddress address = ReadLiveAddress(LiveAddressFile(site));
  if (address.web.empty() && address.socket.empty()) {
    std::fprintf(stderr,
                 u8"此站点在运行，但没有远程视图（它在桌面上运行，或远程视图没能启动：见日志）：%s\n",
                 folder.c_str());
    return 1;
  }
  const std::string secret_file = LiveSecretFile(site);
  std::string secret;
  // Reads the first whitespace-separated word. An unreadable file leaves the secret empty, which
  // is reported below.
  std::ifstream(secret_file) >> secret;
  // The secret goes into the URL and onto the screen only when stdout is a terminal.
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  char machine[256] = {};
  // Leaving one byte spare keeps the name zero-terminated even if gethostname truncates it.
  gethostname(machine, sizeof machine - 1);
  // A missing passwd entry gives a null pointer, so an empty user name is passed on.
  const passwd* const user = getpwuid(getuid());

  if (!address.web.empty()) {
    std::printf(u8"远程视图：%s\n", (terminal && !secret.empty()
                                        ? LiveViewPageWithSecret(address.web, secret)
                                        : LiveViewPage(address.web))
                                       .c_str());
  } else {
    std::printf(u8"远程视图只有 VNC（网页查看器未开启）：%s\n", address.socket.c_str());
  }
  if (terminal) {
    std::printf(u8"口令：%s\n", secret.empty() ? u8"（无法读取）" : secret.c_str());
  } else {
    std::printf(u8"口令只显示在终端上；文件夹的主人可在 %s 中读到\n", secret_file.c_str());
  }
  std::printf(u8"从另一台机器：%s\n", SshTunnelLine(address, user ? user->pw_name : "", machine).c_str());
  if (address.web.empty()) {
    std::printf(u8"  然后用 VNC 查看器连接那台机器的 localhost:%d\n", kTunnelledVncPort);
  } else {
    std::printf(u8"  然后在那台机器的浏览器中打开上面的地址\n");
  }
  return 0;
}

}  // namespace site
