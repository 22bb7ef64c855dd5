// A private X display for a run that has none (a service, a server), which a
// person can reach from afar to do what only a person can (log in by hand):
// TigerVNC's Xvnc is the display, its VNC side only on a Unix socket of the
// folder's owner, every connection asked the site's secret; websockify serves
// noVNC's pages and bridges their WebSocket to that socket, on loopback unless
// told otherwise. Without Xvnc (or the secret's tool) the display is a plain
// Xvfb and there is no live view; without websockify or noVNC there is no web
// viewer. Started before Qt opens the display, ended after it has closed.
//
// The web viewer's socket is held from the start (its port known and taken),
// but websockify runs only while browsers use it: the caller starts it when a
// connection waits (web_listener() readable), and it ends by itself once no
// browser has been connected for kWebViewerIdleS, so a site at rest keeps
// only its display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/kept_command.h"

namespace platform::posix {

// Eight letters and digits: what VNC's password check compares, no more.
inline constexpr std::size_t kLiveSecretLength = 8;
// How long the web viewer stays with no browser connected.
inline constexpr int kWebViewerIdleS = 120;

struct LiveDisplayPlan {
  // Holds the secret, its VNC form and the display's key; made 0700.
  std::string folder;
  std::string secret_file;  // in `folder`; made at the first start
  std::string socket;    // the VNC side's Unix socket
  std::string log_file;  // what the display and the web viewer print, anew each start
  std::string desktop_name;
  int width = 1280;
  int height = 1024;
  // The web viewer's address; none: no web viewer (the caller says why). Port
  // 0 takes a free one.
  struct Web {
    std::string host;
    uint16_t port = 0;
  };
  std::optional<Web> web;
  std::string web_pages = "/usr/share/novnc";
  int web_idle_s = kWebViewerIdleS;
  // Where programs are looked for: PATH's form. Empty: PATH.
  std::string search_path;
};

// What came up.
struct LiveDisplayState {
  std::string display;     // ":N"; empty: no display could start (see problems)
  std::string xauthority;  // the key a client of the display needs
  bool vnc = false;        // Xvnc serves the display on the plan's socket
  std::string web_address; // "http://host:port/" of the web viewer; empty: none
  // What kept a part from starting, UTF-8, each to be said once.
  std::vector<std::string> problems;
};

class LiveDisplay final {
 public:
  // Starts what the plan asks and what is installed allows, each start
  // bounded; see state().
  explicit LiveDisplay(const LiveDisplayPlan& plan);
  // Ends the web viewer, then the display.
  ~LiveDisplay();
  LiveDisplay(const LiveDisplay&) = delete;
  LiveDisplay& operator=(const LiveDisplay&) = delete;

  const LiveDisplayState& state() const { return state_; }

  // The web viewer's listening socket; -1 without a web viewer. Readable
  // while a browser waits and no viewer runs.
  int web_listener() const { return listening_; }
  // Starts websockify on that socket; false when it could not be started.
  bool StartWebViewer();
  // The running viewer's status pipe, readable once it has ended; -1 when none runs.
  int web_viewer_status() const { return web_viewer_.status; }
  // Once web_viewer_status() is readable: reaps the viewer, and whether it
  // ended as an idle one does (exit 0).
  bool TakeWebViewerEnd();
  // No web viewer any more: its socket closed, so browsers are refused at once.
  void CloseWebViewer();

 private:
  bool StartDisplay(const LiveDisplayPlan& plan, bool vnc);
  void PrepareWebViewer(const LiveDisplayPlan& plan);

  LiveDisplayState state_;
  int log_ = -1;
  KeptCommand display_;
  int listening_ = -1;
  std::vector<std::string> web_viewer_argv_;
  KeptCommand web_viewer_;
};

}  // namespace platform::posix
