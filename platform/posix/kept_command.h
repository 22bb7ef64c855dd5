// A program started directly (no shell) under a keeper: a small process of the
// tool's that adopts whatever the program leaves running (a child subreaper),
// so that everything it started, a process that made a session of its own
// included, can be ended together, and is ended when the tool goes.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace platform::posix {

struct KeptCommand {
  pid_t keeper = -1;
  // Read ends, non-blocking, close-on-exec.
  int output = -1;  // the program's stdout and stderr
  int status = -1;  // KeptStatus records; end of file once the keeper has ended
  // Write end: closing it (or the tool's end) makes the keeper kill every
  // process under it; it then ends as soon as they are gone.
  int control = -1;
};

// Descriptors a program gets beyond the defaults, each duplicated into place
// (the caller keeps and closes its own).
struct KeptIo {
  int input = -1;   // its stdin; -1: /dev/null
  int extra = -1;   // handed on as descriptor 3; -1: none
  int output = -1;  // its stdout and stderr (a file, say); -1: the output pipe
};

// One record read from KeptCommand::status.
struct KeptStatus {
  enum Kind : int { kNotStarted = 1, kEnded = 2 } kind;
  int value;  // kNotStarted: errno; kEnded: the program's wait status
};

// The tool's environment ("KEY=value") without its service manager's
// variables: handed on, they would let a child speak for the tool (readiness,
// watchdog), take its sockets or write into its journal stream.
std::vector<std::string> ChildEnvironment();

// Starts `argv` (argv[0] a path) in `folder` (empty: the tool's) with exactly
// `environment` ("KEY=value"), /dev/null as stdin, the output pipe as stdout
// and stderr, and no other descriptor, unless `io` says otherwise (with an
// output of its own, KeptCommand::output is -1). The program leads a process
// group of its own and is killed if its keeper is. False, with errno, when it
// could not be set up.
bool StartKeptCommand(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment, const std::string& folder,
                      KeptCommand* started, KeptIo io = {});

// Closes whatever of each of `commands` is still open and reaps its keeper,
// waiting at most `bound_ms` for them all after closing the control ends; a
// keeper still there then is killed (what it kept may then outlive it). Each
// command is left as a KeptCommand{}.
void EndKeptCommands(const std::vector<KeptCommand*>& commands, int bound_ms);

}  // namespace platform::posix
