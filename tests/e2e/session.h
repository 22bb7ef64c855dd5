// A back end, the tool installed with a config.ini pointing at it, and the
// operator's part: log in, press the picture buttons.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <QList>
#include <QPoint>
#include <QString>

#include "sample_back_end/back_end.h"
#include "tests/e2e/e2e_helpers.h"

namespace e2e {

bool IsProgress(const sample_back_end::Event& event);
// What each event was, in order.
QStringList Names(const QList<sample_back_end::Event>& events);

// How long past its due time a step is waited for before a test gives up, in
// wall-clock milliseconds.
constexpr int kSlackMs = 10000;

class Session {
 public:
  // The tool runs at `pace`; `collect_path` and `channels_path` may carry the
  // back end's query options; `place` says where the tool keeps its site.
  Session(const QString& round_minutes, const QString& interval_minutes, Pace pace,
          const QString& collect_path = QStringLiteral("/collect"),
          const QString& channels_path = QStringLiteral("/generate/channels"),
          const SitePlace& place = {});

  sample_back_end::BackEnd& back_end() { return back_end_; }
  ToolInstall& tool() { return tool_; }
  const Pace& pace() const { return pace_; }
  const QString& window() const { return window_; }
  qint64 Now() const { return back_end_.Now(); }

  // Starts the tool (again, once it has ended) and waits for its window.
  testing::AssertionResult Launch();
  // Launches the tool and logs in through the login form in the browser box.
  testing::AssertionResult LogIn(
      const QString& user = QLatin1String(sample_back_end::BackEnd::kUser),
      const QString& password = QLatin1String(sample_back_end::BackEnd::kPassword));
  // Logs in through the login form on show, the tool already running.
  testing::AssertionResult LogInOnPage(
      const QString& user = QLatin1String(sample_back_end::BackEnd::kUser),
      const QString& password = QLatin1String(sample_back_end::BackEnd::kPassword));

  // For the next starts: the tool runs with no display, so it makes its own,
  // and Launch waits for no window. Its window is reached by SeeThrough.
  void RunWithoutDisplay();
  // Clicks and keys go to `window` (a VNC viewer's) with the tool's window at
  // `origin` in it.
  void SeeThrough(const QString& window, QPoint origin);

  // Presses 开始挂机; the back end's time just before the press.
  qint64 PressStart();
  // Clicks the middle of the named control of the tool's window.
  bool Press(const QString& control);

  // The time of the first `what` recorded at or after `from_ms`, waiting up
  // to `bound_ms` for it; -1 if it never comes.
  qint64 AwaitEvent(const QString& what, qint64 from_ms, int bound_ms);
  // Loads and presses from `from_ms` on, without the collection steps.
  QList<sample_back_end::Event> Actions(qint64 from_ms) const;
  QStringList ActionNames(qint64 from_ms) const { return Names(Actions(from_ms)); }
  QList<sample_back_end::Event> Progress(qint64 from_ms, qint64 to_ms) const;

  // The recording and what the tool printed, for a failure message.
  std::string Describe();

 private:
  Pace pace_;
  sample_back_end::BackEnd back_end_;
  ToolInstall tool_;
  QString window_;
  QPoint origin_;
  bool without_display_ = false;
  bool listening_ = false;
  bool settings_written_ = false;
};

// A step of a schedule: what the back end records, due this long after the
// step before it, in the schedule's milliseconds.
struct Step {
  QString what;
  int after_previous_ms;
};

// Waits for each step in turn among what `recorded` returns, and checks it is
// the step expected and came on time at the session's pace; `after_each` runs
// after each, with its index.
void ExpectSchedule(Session& session, qint64 from_ms, const QList<Step>& steps,
                    const std::function<QList<sample_back_end::Event>()>& recorded,
                    const std::function<void(qsizetype)>& after_each = {});

// The cycle's addresses ("collect", "channels", "home") as the back end saw
// them asked for from `from_ms` on, logged in or not.
QList<sample_back_end::Event> CycleLoads(Session& session, qint64 from_ms);

// The site's journal, every day's file in order.
QString JournalOf(Session& session);
QString JournalIn(const QString& site_folder);
// The journal's lines of `cycle` from the step on, without the time.
// Writes the site's site.ini to serve its metrics on a free loopback port:
// that port, or 0 when none could be had or the file written.
quint16 ServeMetrics(Session& session);

QStringList CycleLines(const QString& journal, int cycle);

}  // namespace e2e
