// What tests on Qt share, the browser tests and the end-to-end tests alike: a
// bounded wait that keeps the event loop running, and Qt strings in failure
// messages.
#pragma once

#include <algorithm>
#include <functional>
#include <ostream>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTimer>

// Readable failure messages for QString values (QStringList prints through it).
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace test_support {

// Processes events until `done` holds or `bound_ms` passes; returns `done()`.
// Blocks on the event queue between looks, with a tick so that a condition no
// event announces is seen too: a loop that polls would take a core from the
// renderer on a small machine, and slow what a bench measures.
inline bool WaitFor(const std::function<bool()>& done, int bound_ms = 10000) {
  const QDeadlineTimer deadline(bound_ms);
  QTimer tick;
  tick.start(std::clamp(bound_ms, 1, 20));
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents();
  }
  return done();
}

// Keeps the event loop running for `ms` (nothing if `ms` is 0 or less).
inline void Pause(int ms) {
  if (ms > 0) WaitFor([] { return false; }, ms);
}

}  // namespace test_support
