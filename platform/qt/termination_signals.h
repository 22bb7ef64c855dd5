// SIGTERM, SIGINT and SIGHUP end the program as its close button does: a
// service manager's stop or a Ctrl+C then lets the browser write its cookies
// (the operator's log-in) before the end, instead of losing the latest ones.
#pragma once

#include <functional>

class QObject;

namespace platform::qt {

// From now on each of those signals runs `close` from the event loop, never
// from the signal handler itself. `owner` bounds the listening.
void CloseOnTerminationSignals(QObject* owner, std::function<void()> close);

}  // namespace platform::qt
