// SIGTERM, SIGINT, SIGHUP, SIGUSR1 and SIGUSR2 end the program as its close
// button does: a service manager's stop, a Ctrl+C or a stray kill -USR1 then
// lets the browser write its cookies (the operator's log-in) before the end,
// instead of losing the latest ones, and the site's lock file goes with it.
// Left to the system, SIGUSR1 and SIGUSR2 would end the process at once.
#pragma once

#include <functional>

class QObject;

namespace platform::qt {

// From now on each of those signals runs `close` from the event loop, never
// from the signal handler itself. `owner` bounds the listening.
void CloseOnTerminationSignals(QObject* owner, std::function<void()> close);

}  // namespace platform::qt
