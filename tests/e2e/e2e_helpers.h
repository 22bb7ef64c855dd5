// What the end-to-end tests share: bounded waits that keep the event loop (and
// so the in-process back end) running, xdotool and ImageMagick through
// QProcess, and a private install of the real executable.
#pragma once

#include <algorithm>
#include <functional>
#include <ostream>

#include <QHash>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/qt_support.h"

namespace e2e {

constexpr int kWindowBoundMs = 30000;
constexpr int kRequestBoundMs = 30000;
constexpr int kExitBoundMs = 15000;
constexpr int kCommandBoundMs = 20000;
// Lets the page draw for the screenshot, and gives a request for a wrong address
// or an unwanted prompt the time to show.
constexpr int kPaintSettleMs = 1500;

extern const QString kToolTitle;

// The pace a tool runs at: its schedule's timers and waits `factor` times
// faster than real time (QUORVIN_TIME_SCALE). Tests state due times in the
// schedule's own milliseconds and turn them into wall-clock ones here; bounds
// on other processes (a window appearing, a command ending) stay wall-clock.
class Pace {
 public:
  constexpr explicit Pace(int factor) : factor_(factor) {}
  constexpr int factor() const { return factor_; }
  // Schedule milliseconds as wall-clock ones.
  constexpr int Real(qint64 schedule_ms) const { return static_cast<int>(schedule_ms / factor_); }
  // How far a step the back end records may lie from its due time, in
  // wall-clock milliseconds: 2 s of the schedule, as strict as at real time.
  // What a busy machine adds to a step's own work (calls into the page,
  // requests) is not shortened by the factor, so a test's factor must leave
  // that well inside this.
  constexpr int Tolerance() const { return Real(2000); }

 private:
  int factor_;
};

// For tests that measure real time (a page's own timers, time-outs), and
// those that wait on no timer of the schedule.
constexpr Pace kRealTime{1};

// For tests of the schedule: at a third of real time every load of the
// sample back end still ends well inside the cycle's shortest wait (5 s of the
// schedule, 1.7 s here) and every step well inside its tolerance (0.67 s),
// even on a 2-core machine running six tools and two busy loops (measured:
// loads up to 0.35 s, 0.93 s just after a renderer was killed; steps up to
// 0.34 s off).
constexpr Pace kSchedulePace{3};

using test_support::Pause;
using test_support::WaitFor;

// A loopback port free when asked; 0 if none could be had.
quint16 FreePort();
// The body of a GET of `address`, empty after 5 s without an answer.
QString Get(const QString& address);

struct CommandResult {
  int exit_code = -1;  // -1: did not start, crashed or overran its bound
  QString output;
};

// The event loop keeps running meanwhile, so the back end keeps answering.
CommandResult Run(const QString& program, const QStringList& arguments);

QStringList VisibleWindowsOf(qint64 pid);
QString WindowName(const QString& window);
QString WindowSize(const QString& window);
// XTEST keys go to the focused window; no window manager runs here to focus it.
bool PressKey(const QString& window, const QString& key);
bool TypeText(const QString& window, const QString& text);
// A left click at `at`, in the window's own coordinates.
bool Click(const QString& window, QPoint at);
// The whole screen, saved under the build folder.
bool SaveScreenshot(const QString& name);

// Writes `bytes` as the whole file at `path`, executable by its owner when
// `executable` (a script the tool is to run).
bool WriteFile(const QString& path, const QByteArray& bytes, bool executable = false);

// A window manager on the test's display, for what only one does: minimising a
// window unmaps it. Ended with the object.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  // True once it manages the display.
  bool Ready() const { return ready_; }

 private:
  QProcess process_;
  bool ready_ = false;
};

// Where a tool keeps its site, and the folder its XDG variables point into.
struct SitePlace {
  QString folder;        // empty: beside the executable, as a portable copy; relative: in `working`
  QString home;          // empty: the install's own folder
  QString working = {};  // the folder the tool starts in; empty: the test's own
};

// A copy of the real executable in a folder of its own, its site beside it
// (config.ini, the Chromium profile) or in the folder given (--site), so runs
// never share state unless the test says so.
class ToolInstall {
 public:
  explicit ToolInstall(const SitePlace& place = {}, Pace pace = kRealTime);
  ~ToolInstall();

  bool Ready() const { return folder_.isValid() && copied_; }
  QString SiteFolder() const;
  // Moves the site kept in a folder of its own (--site) to `folder`, as an
  // operator moving it to another machine would; the next start runs it there.
  bool MoveSite(const QString& folder);
  bool WriteSettings(const QStringList& lines);
  // For the next starts: `name` set to `value` in the tool's environment.
  void SetEnvironment(const QString& name, const QString& value) { environment_[name] = value; }
  // For the next starts: no display named, so the tool makes its own.
  void RunWithoutDisplay() {
    for (const QString& name : {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY")}) {
      SetEnvironment(name, {});
    }
  }
  // For the next starts: stderr written to the file at `path`, not read with
  // stdout into Output().
  void SendErrorsTo(const QString& path) { errors_file_ = path; }
  // Starts the tool, again once it has ended.
  bool Start();
  // Ends it as kill -9 does.
  void Kill();
  bool Running() const { return process_.state() != QProcess::NotRunning; }
  const QString& Executable() const { return executable_; }
  qint64 Pid() const { return process_.processId(); }

  // The main window's id once it is mapped; empty if it never is.
  QString AwaitMainWindow();
  // Any other mapped top-level window of the tool (any at all when
  // `main_window` is empty); empty if none appears.
  QString AwaitOtherWindow(const QString& main_window);
  bool AwaitWindowGone(const QString& window);
  // The exit code, or -1 when it crashed or did not end within the bound.
  int AwaitExit(int bound_ms = kExitBoundMs);

  // What the tool printed, for the failure message: its latest part.
  QString Output();
  // All of it, since the first start.
  QString AllOutput();
  // Where the named control sits in the window, as the tool reports it; empty
  // when it never says.
  QRect ControlRect(const QString& name);

 private:
  // Copies the site's journal to e2e-journals/ in the build folder.
  void KeepJournal() const;

  QTemporaryDir folder_;
  SitePlace place_;
  Pace pace_;
  QString executable_;
  bool copied_ = false;
  QProcess process_;
  QString output_;
  QHash<QString, QString> environment_;
  QString errors_file_;
};

}  // namespace e2e
