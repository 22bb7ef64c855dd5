// A private X display for a run that has none (a service, a server), which a
// person can reach from afar to do what only a person can (log in by hand):
// TigerVNC's Xvnc is the display, its VNC side only on a Unix socket of the
// folder's owner, every connection asked the site's secret; websockify serves
// noVNC's pages and bridges their WebSocket to that socket, on loopback unless
// told otherwise. Without Xvnc (or the secret's tool) the display is a plain
// Xvfb and there is no live view; without websockify or noVNC there is no web
// viewer. Started before Qt opens the display, ended after it has closed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/kept_command.h"

namespace platform::posix {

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

// Eight letters and digits: what VNC's password check compares, no more.
inline constexpr std::size_t kLiveSecretLength = 8;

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
  // Whether the web viewer started and has not ended since.
  bool WebViewerRuns();

 private:
  bool StartDisplay(const LiveDisplayPlan& plan, bool vnc);
  void StartWebViewer(const LiveDisplayPlan& plan);

  LiveDisplayState state_;
  int log_ = -1;
  KeptCommand display_;
  KeptCommand web_viewer_;
  bool web_viewer_ended_ = false;
};

}  // namespace platform::posix
