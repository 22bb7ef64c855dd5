// The site's settings beyond the six of config.ini, in site.ini beside it:
// where alerts go and where metrics are served. UTF-8 INI with sections, so an
// operator edits it by hand as easily as on the page; config.ini stays as the
// older tools wrote it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace site {

struct SiteSettings {
  // [alert] command=: a program and its arguments, blank-separated, double
  // quotes grouping; run directly, never through a shell. Empty: none.
  std::string alert_command;
  // [alert] webhook=: an http:// or https:// address to POST to. Empty: none.
  std::string alert_webhook;
  // [metrics] listen=: port, or host:port with a numeric IPv4 host or
  // localhost, to serve /metrics on. Empty: metrics off.
  std::string metrics_listen;
  // [session] keepalive= and every=: an address of the back end loaded every
  // so many minutes between rounds, so that its log-in does not time out;
  // checked against config.ini at start (cycle::ChooseKeepAlive). Empty: off.
  // `{}`: a list that names only the first three leaves these empty, unwarned.
  std::string keepalive{};
  std::string keepalive_every{};
  // [live] url=: the site's live view as the operator reaches it (through
  // their reverse proxy, say), an http:// or https:// address that the alerts
  // beyond the desktop name. Empty: they name none.
  std::string live_url{};
  // [live] listen=: where the live view's web viewer listens, as [metrics]
  // listen= is written; checked at start. Empty: loopback, a free port.
  std::string live_listen{};

  // Every key of site.ini alike.
  bool operator==(const SiteSettings& other) const;
};

// Far more than three settings need; a larger file is something else. The
// bound of a save as of a read, so a file saved is always read back.
inline constexpr uint64_t kMaxSiteSettingsBytes = 64 * 1024;

// What was read, and a line (UTF-8) for each value that was not taken and
// each thing an operator should know (a duplicate, a file others may read); a
// value not taken reads as empty, so the rest still works.
struct SiteSettingsFile {
  SiteSettings settings;
  std::vector<std::string> problems;
  // Why there was a site.ini but it could not be read (then also a problem);
  // empty when it was read or is missing.
  std::string unreadable;
};

// A missing file is no problem and gives empty settings.
SiteSettingsFile ReadSiteSettings(const std::string& path);

// Which values a save puts in a site.ini that is there; the others keep their
// lines as they are there at the time of the save, whatever was read at start.
struct SiteSettingsEdits {
  bool alert_command = false;
  bool alert_webhook = false;
  bool metrics_listen = false;
  bool keepalive = false;
  bool keepalive_every = false;
  bool live_url = false;
  bool live_listen = false;
};

struct SiteSettingsSave {
  bool saved = false;
  std::string refused;  // why no write was tried (UTF-8); empty when one was
  int error = 0;        // errno of a write that failed
};

// Reads site.ini afresh and writes it back (a temporary file renamed over it,
// mode 0600: it holds the webhook's key) with each edited value in the line
// of its key that counts, or in a line added to its section; every other line
// stays byte for byte. With no file yet, or an empty one, all of `settings`.
// Refused, and nothing written, when what is there cannot be read, a value
// cannot be used, or the file would grow past its bound.
SiteSettingsSave SaveSiteSettings(const std::string& path, const SiteSettings& settings,
                                  const SiteSettingsEdits& edited);

// Why `value` cannot be the value of `key`, or nothing when it can (empty is
// always fine): what the page checks as it is typed and the reader checks in
// each line.
std::optional<std::string> SettingProblem(std::string SiteSettings::*key, const std::string& value);

// Why `value` cannot be used for its key, or nothing when it can (empty is
// always fine).
std::optional<std::string> CommandProblem(const std::string& value);
// An http:// or https:// address with a host and no blank: the webhook's, the
// live view's.
std::optional<std::string> WebhookProblem(const std::string& value);
std::optional<std::string> ListenProblem(const std::string& value);

// host and port of a listen address already checked by ListenProblem.
struct ListenAddress {
  std::string host;  // "127.0.0.1" for a bare port, else as written
  uint16_t port = 0;
};
// `host` as written, or the loopback a bare port (no host) listens on. The
// one place that says a bare port is loopback only.
std::string HostOrLoopback(const std::string& host);
std::optional<ListenAddress> ParseListenAddress(const std::string& value);

// A command line split as the alert command is run: blanks separate, double
// quotes group (and are dropped), a backslash before a quote or backslash
// inside quotes takes it literally. Empty for an empty or unbalanced line.
std::vector<std::string> SplitCommand(const std::string& line);

}  // namespace site
