// The tool's own command-line options. Read before anything starts, so that
// --help and a mistyped option need no display.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace site {

struct CommandLine {
  bool help = false;
  bool print_controls = false;
  std::optional<std::string> site;  // --site DIR, as given (the first, with --status)
  // --status: report on the site (each --site, or with --all every site of the
  // user) and end; --json prints it as JSON.
  bool status = false;
  bool all = false;
  bool json = false;
  // --live: print the running site's live view and end.
  bool live = false;
  std::vector<std::string> sites;  // every --site, in order
  std::string error;               // set when the arguments cannot be run; UTF-8
};

// `arguments` without the program's name. Takes --site DIR (or --site=DIR),
// --print-controls, --status [--all] [--json], --live and --help (-h);
// anything else is an error. --site more than once only with --status.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// What --help prints, in UTF-8.
extern const char kUsage[];

}  // namespace site
