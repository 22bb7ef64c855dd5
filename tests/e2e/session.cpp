/*
 * Runs one end-to-end test session: a sample back end, and the tool installed with settings that
 * point at that back end's addresses. The constructor starts the back end listening and writes the
 * settings but only records whether each step worked; Launch checks those results, starts the tool
 * and waits for its window. LogIn and LogInOnPage then drive the login form with clicks and keys.
 * The back end's recording of timed events is the state that AwaitEvent, Actions, Progress,
 * CycleLoads and ExpectSchedule all read. JournalIn and CycleLines read the tool's journal files
 * from its site folder.
 */
#include "tests/e2e/session.h"

#include <iostream>

#include <QDir>
#include <QFile>
#include <QPoint>

using namespace Qt::Literals::StringLiterals;

namespace e2e {
namespace {

using sample_back_end::BackEnd;
using sample_back_end::Event;

// The login form sits at fixed coordinates of the sample back end's page.
constexpr QPoint kUserBox{120, 73};
constexpr QPoint kPasswordBox{120, 113};
constexpr QPoint kLoginButton{60, 154};

// Each attempt waits up to kLogInBoundMs for the admin page, so a log-in that never succeeds waits
// up to 3 × 10000 = 30000 ms after the settle pause.
constexpr int kLogInAttempts = 3;
constexpr int kLogInBoundMs = 10000;

}  // namespace

// The trailing space in the prefix matters: only names that begin with "progress " count as
// collection steps. Actions and Progress split the recording on this test.
bool IsProgress(const Event& event) { return event.what.startsWith(u"progress "_s); }

QStringList Names(const QList<Event>& events) {
  QStringList names;
  for (const Event& event : events) names << event.what;
  return names;
}

Session::Session(const QString& round_minutes, const QString& interval_minutes, Pace pace,
                 const QString& collect_path, const QString& channels_path, const SitePlace& place)
    : pace_(pace), tool_(place, pace) {
  listening_ = back_end_.Listen();
  // The settings go in this order: the login, collect, channels and home addresses, then the round
  // and interval minutes.
  settings_written_ = tool_.WriteSettings(
      {back_end_.Url(u"/login"_s), back_end_.Url(collect_path), back_end_.Url(channels_path),
       back_end_.Url(u"/generate/home"_s), round_minutes, interval_minutes});
}

testing::AssertionResult Session::Launch() {
  // The || short-circuits, so the tool is started only when the back end listens, the install is
  // ready and the settings were written.
  if (!listening_ || !tool_.Ready() || !settings_written_ || !tool_.Start()) {
    return testing::AssertionFailure() << "could not set up the back end and the tool";
  }
  // Without a display, window_ stays whatever SeeThrough set.
  if (without_display_) return testing::AssertionSuccess();
  window_ = tool_.AwaitMainWindow();
  if (window_.isEmpty()) return testing::AssertionFailure() << "no window" << Describe();
  return testing::AssertionSuccess();
}

void Session::RunWithoutDisplay() {
  without_display_ = true;
  tool_.RunWithoutDisplay();
}

void Session::SeeThrough(const QString& window, QPoint origin) {
  window_ = window;
  origin_ = origin;
}

testing::AssertionResult Session::LogIn(const QString& user, const QString& password) {
  // The time is taken before Launch, so a login page that loads while the window is still being
  // awaited is still found.
  const qint64 started_at = Now();
  if (testing::AssertionResult launched = Launch(); !launched) return launched;
  if (AwaitEvent(u"load login"_s, started_at, kRequestBoundMs) < 0) {
    return testing::AssertionFailure() << "the login page never loaded" << Describe();
  }
  return LogInOnPage(user, password);
}

testing::AssertionResult Session::LogInOnPage(const QString& user, const QString& password) {
  const QPoint page = origin_ + tool_.ControlRect(u"超文本浏览框"_s).topLeft();
  // The sum equals origin_ whenever the reported rect's top-left is (0,0), which is taken here as
  // no browser box.
  if (page == origin_) return testing::AssertionFailure() << "no browser box reported" << Describe();
  Pause(kPaintSettleMs);
  // A page still settling may miss a click; the operator simply tries again.
  for (int attempt = 0; attempt < kLogInAttempts; ++attempt) {
    // Each attempt accepts only an admin load recorded at or after its own start.
    const qint64 typed_at = Now();
    // Each ctrl+a selects what an earlier attempt typed, so the retry replaces that text instead
    // of appending to it.
    if (!Click(window_, page + kUserBox) || !PressKey(window_, u"ctrl+a"_s) ||
        !TypeText(window_, user) || !Click(window_, page + kPasswordBox) ||
        !PressKey(window_, u"ctrl+a"_s) || !TypeText(window_, password) ||
        !Click(window_, page + kLoginButton)) {
      return testing::AssertionFailure() << "xdotool failed";
    }
    if (AwaitEvent(u"load admin"_s, typed_at, kLogInBoundMs) >= 0) {
      return testing::AssertionSuccess();
    }
  }
  SaveScreenshot(u"e2e-login-failed.png"_s);
  return testing::AssertionFailure() << "the log-in did not reach the admin page" << Describe();
}

qint64 Session::PressStart() {
  const qint64 pressed_at = Now();
  EXPECT_TRUE(Press(u"开始挂机"_s));
  return pressed_at;
}

bool Session::Press(const QString& control) {
  const QRect rect = tool_.ControlRect(control);
  // An empty rect gives false with no click. The click point is offset by origin_, which stays
  // (0,0) unless SeeThrough set it.
  return !rect.isEmpty() && Click(window_, origin_ + rect.center());
}

qint64 Session::AwaitEvent(const QString& what, qint64 from_ms, int bound_ms) {
  qint64 found = -1;
  WaitFor(
      [&] {
        // Each check rescans the whole recording and returns the first match in recording order.
        for (const Event& event : back_end_.Recording()) {
          if (event.ms >= from_ms && event.what == what) {
            found = event.ms;
            return true;
          }
        }
        return false;
      },
      bound_ms);
  return found;
}

QList<Event> Session::Actions(qint64 from_ms) const {
  QList<Event> actions;
  for (const Event& event : back_end_.Recording()) {
    if (event.ms >= from_ms && !IsProgress(event)) actions << event;
  }
  return actions;
}

QList<Event> Session::Progress(qint64 from_ms, qint64 to_ms) const {
  QList<Event> progress;
  for (const Event& event : back_end_.Recording()) {
    // The window is half-open: events at exactly to_ms are left out.
    if (event.ms >= from_ms && event.ms < to_ms && IsProgress(event)) progress << event;
  }
  return progress;
}

std::string Session::Describe() {
  return "\nrecording:\n" + sample_back_end::FormatRecording(back_end_.Recording()).toStdString() +
         "tool output:\n" + tool_.Output().toStdString();
}

void ExpectSchedule(Session& session, qint64 from_ms, const QList<Step>& steps,
                    const std::function<QList<Event>()>& recorded,
                    const std::function<void(qsizetype)>& after_each) {
  const Pace& pace = session.pace();
  qint64 previous_ms = from_ms;
  for (qsizetype i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    // The bound is the step's real-time due gap plus kSlackMs. For example, a 6000 ms step at real
    // time may wait 16000 ms.
    ASSERT_TRUE(WaitFor([&] { return recorded().size() > i; },
                        pace.Real(step.after_previous_ms) + kSlackMs))
        << "waiting for " << step.what.toStdString() << session.Describe();
    const Event event = recorded()[i];
    ASSERT_EQ(event.what, step.what) << session.Describe();
    // The gap is measured from the previous matched event (from_ms for the first), so one step's
    // lateness does not shift the next step's expected time.
    EXPECT_NEAR(event.ms - previous_ms, pace.Real(step.after_previous_ms), pace.Tolerance())
        << step.what.toStdString() << " at 1/" << pace.factor() << " of the schedule's time"
        << session.Describe();
    std::cout << "+" << event.ms - from_ms << " ms  " << event.what.toStdString() << "  (off by "
              << event.ms - previous_ms - pace.Real(step.after_previous_ms) << " ms)\n";
    previous_ms = event.ms;
    if (after_each) after_each(i);
  }
}

QString JournalOf(Session& session) { return JournalIn(session.tool().SiteFolder()); }

QString JournalIn(const QString& site_folder) {
  const QDir logs(site_folder + u"/logs"_s);
  QString text;
  // Sorting by name puts the dated journal files in order. A file that will not open is skipped.
  for (const QString& name : logs.entryList({u"journal-*.log"_s}, QDir::Files, QDir::Name)) {
    QFile file(logs.filePath(name));
    if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
  }
  return text;
}

quint16 ServeMetrics(Session& session) {
  const quint16 port = FreePort();
  // A port of 0 means FreePort found none, so no file is written and 0 is returned.
  const bool written =
      port != 0 && WriteFile(QDir(session.tool().SiteFolder()).filePath(u"site.ini"_s),
                             u"[metrics]\nlisten=127.0.0.1:%1\n"_s.arg(port).toUtf8());
  return written ? port : 0;
}

QStringList CycleLines(const QString& journal, int cycle) {
  QStringList lines;
  // Tabs on both sides keep cycle=1 from matching cycle=10. The check at > 0 requires text before
  // the mark, so "<time>\tcycle=1\tend\tok" yields "end\tok".
  const QString mark = u"\tcycle=%1\t"_s.arg(cycle);
  for (const QString& line : journal.split(u'\n')) {
    const qsizetype at = line.indexOf(mark);
    if (at > 0) lines << line.mid(at + mark.size());
  }
  return lines;
}

QList<sample_back_end::Event> CycleLoads(Session& session, qint64 from_ms) {
  static const QHash<QString, QString> kDenied = {{u"denied /collect"_s, u"collect"_s},
                                                  {u"denied /generate/channels"_s, u"channels"_s},
                                                  {u"denied /generate/home"_s, u"home"_s}};
  QList<sample_back_end::Event> loads;
  for (const sample_back_end::Event& event : session.back_end().Recording()) {
    if (event.ms < from_ms) continue;
    // A refused request is mapped to the same short name as a load, so the schedule sees the
    // cycle's attempt whether or not the tool is logged in.
    if (kDenied.contains(event.what)) {
      loads << sample_back_end::Event{event.ms, kDenied.value(event.what)};
    } else if (event.what == u"load collect"_s || event.what == u"load channels"_s ||
               event.what == u"load home"_s) {
      // mid(5) drops the "load " prefix, so "load home" becomes "home".
      loads << sample_back_end::Event{event.ms, event.what.mid(5)};
    }
  }
  return loads;
}

}  // namespace e2e
