// A site's live view as its folder and site.ini describe it: whether a run
// makes a display of its own, where the web viewer listens, the file by which
// the running tool tells where its live view is, and the texts that lead a
// person there (--live, --status).
#pragma once

#include <cstdint>
#include <string>

#include "site/site_folder.h"

namespace site {

struct CommandLine;

// Whether a run has nothing to draw on and makes its own display: no X display
// and no Wayland one named, and Qt not told to draw elsewhere (xcb or unset).
bool NeedsOwnDisplay(const char* display, const char* wayland_display, const char* qpa_platform);

// Where the web viewer listens: [live] listen= as [metrics] listen= is written;
// empty is loopback on a free port. `problem` (UTF-8) when it cannot be used:
// then there is no web viewer.
struct LiveListen {
  std::string host;
  uint16_t port = 0;
  std::string problem;
};
LiveListen ChooseLiveListen(const std::string& value);

// What the running tool's live view is: written at its start, removed at its
// end, read while the folder's lock is held. Either may be empty.
struct LiveAddress {
  std::string web;     // "http://host:port/", the web viewer
  std::string socket;   // the VNC side's Unix socket
  std::string display;  // ":N", the X display the window is on
};
std::string LiveAddressFile(const SitePaths& site);
std::string LiveSocketFile(const SitePaths& site);
// The site's secret: made at the first start, the folder owner's alone.
std::string LiveSecretFile(const SitePaths& site);
bool WriteLiveAddress(const std::string& path, const LiveAddress& address);
LiveAddress ReadLiveAddress(const std::string& path);

// The web viewer's page; with the secret in its fragment, which a browser
// never sends to a server, it connects at once.
std::string LiveViewPage(const std::string& web);
std::string LiveViewPageWithSecret(const std::string& web, const std::string& secret);
// The ssh line, run on another machine, that brings the web viewer (or,
// without one, the VNC socket) to that machine's loopback: "ssh -N -L ...".
std::string SshTunnelLine(const LiveAddress& address, const std::string& user,
                          const std::string& machine);

// --live: prints the running site's live view with its secret (only to a
// terminal: the secret is the folder owner's), and the ssh line; the exit
// code: 0, or 1 when the site does not run or runs without a live view.
int PrintLive(const CommandLine& command_line);

}  // namespace site
