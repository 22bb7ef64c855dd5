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

namespace cycle {

struct SiteSettings {
  // [alert] command=: a program and its arguments, blank-separated, double
  // quotes grouping; run directly, never through a shell. Empty: none.
  std::string alert_command;
  // [alert] webhook=: an http:// or https:// address to POST to. Empty: none.
  std::string alert_webhook;
  // [metrics] listen=: port, or host:port with a numeric IPv4 host or
  // localhost, to serve /metrics on. Empty: metrics off.
  std::string metrics_listen;

  bool operator==(const SiteSettings& other) const {
    return alert_command == other.alert_command && alert_webhook == other.alert_webhook &&
           metrics_listen == other.metrics_listen;
  }
};

// What was read, and a line (UTF-8) for each value that was not taken; a value
// not taken reads as empty, so the rest still works.
struct SiteSettingsFile {
  SiteSettings settings;
  std::vector<std::string> problems;
};

// A missing file is no problem and gives empty settings.
SiteSettingsFile ReadSiteSettings(const std::string& path);

// The file's text for `settings`: both sections always, so an operator sees
// every key there is.
std::string SiteSettingsText(const SiteSettings& settings);

// Written as config.ini is: a temporary file renamed over it. EINVAL, and
// nothing written, for a value that is no UTF-8 or holds a control character.
platform::SaveOutcome SaveSiteSettings(const std::string& path, const SiteSettings& settings);

// Why `value` cannot be used for its key, or nothing when it can (empty is
// always fine).
std::optional<std::string> CommandProblem(const std::string& value);
std::optional<std::string> WebhookProblem(const std::string& value);
std::optional<std::string> ListenProblem(const std::string& value);

// host and port of a listen address already checked by ListenProblem.
struct ListenAddress {
  std::string host;  // "127.0.0.1" for a bare port, else as written
  uint16_t port = 0;
};
std::optional<ListenAddress> ParseListenAddress(const std::string& value);

// A command line split as the alert command is run: blanks separate, double
// quotes group (and are dropped), a backslash before a quote or backslash
// inside quotes takes it literally. Empty for an empty or unbalanced line.
std::vector<std::string> SplitCommand(const std::string& line);

}  // namespace cycle
