// The tool's own command-line options. Read before anything starts, so that
// --help and a mistyped option need no display.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

struct CommandLine {
  bool help = false;
  bool print_controls = false;
  std::optional<std::string> site;  // --site DIR, as given
  std::string error;                // set when the arguments cannot be run; UTF-8
};

// `arguments` without the program's name. Takes --site DIR (or --site=DIR),
// --print-controls and --help (-h); anything else is an error.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// What --help prints, in UTF-8.
extern const char kUsage[];

}  // namespace app
