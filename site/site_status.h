// --status: how each site fares, for a shell, a monitoring agent or a
// Nagios-style check, without a display and without changing anything. Read
// from the site folder alone: whether a tool holds its lock, and its journal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cycle/cycle_record.h"
#include "platform/folder_lock.h"

namespace site {

// The monitoring-plugin convention, which is also the exit code.
enum class Health { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

struct SiteStatus {
  std::string folder;
  std::string name;  // the folder's own name
  platform::FolderLockState lock = platform::FolderLockState::kUnknown;
  std::optional<cycle::Verdict> latest;  // of the latest ended cycle
  cycle::ClockReading latest_started;
  std::optional<cycle::ClockReading> last_good_started;
  bool alert_active = false;
  // The running tool's live view, without its secret: the web viewer's page,
  // or the VNC socket without one; empty when there is none.
  std::string live_view;
  Health health = Health::kUnknown;
  std::string why;  // what decided the health, UTF-8
  // What the reading of its journal met (files unreadable, files of a clock
  // that was ahead), UTF-8, a line each.
  std::vector<std::string> journal_problems;
};

// As of `now`, which tells a journal file of a clock that was ahead.
SiteStatus StatusOf(const std::string& folder, const cycle::ClockReading& now);
SiteStatus StatusOf(const std::string& folder);

// Every folder under the user's sites folder (as the service unit names
// them), then `default_folder` unless it is one of them; by name.
std::vector<std::string> AllSiteFolders(const std::string& sites_folder,
                                        const std::string& default_folder);

// Critical before unknown before warning: the worst news decides.
Health OverallHealth(const std::vector<SiteStatus>& sites);

// A line a site under a header, UTF-8. What would break a name's line or
// reorder it is escaped as the journal escapes it (\n, \xNN, \uNNNN).
std::string StatusTable(const std::vector<SiteStatus>& sites);
// {"status": ..., "sites": [{...}, ...]}, times in ISO 8601.
std::string StatusJson(const std::vector<SiteStatus>& sites);

struct CommandLine;

// Prints the status of the sites `command_line` names (each --site, or with
// --all every site of the user; else the default one) as a table or JSON on
// stdout; returns the exit code. Makes no folder and changes nothing.
int PrintStatus(const CommandLine& command_line);

}  // namespace site
