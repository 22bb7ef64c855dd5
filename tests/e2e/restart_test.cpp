// A tool restarted in the middle of an alert, as a watchdog or a crash would
// restart it: the alert is still on in the title and the metrics, the alert
// command is not run again for it, --status says so, and the first good cycle
// after clears it once. A schedule that ran when the tool ended runs again
// without anyone pressing anything; one an operator stopped stays stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <ostream>
#include <string>

#include <sys/types.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

#include "sample_back_end/back_end.h"
#include "tests/e2e/e2e_helpers.h"
#include "tests/e2e/session.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace e2e;

// Rounds of no minutes: a cycle is its loads and generation waits, 51 s of the
// schedule.
constexpr int kCycleBoundMs = 150000;

QString Lines(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool AwaitJournal(Session& session, const QString& line_part) {
  return WaitFor([&] { return JournalOf(session).contains(line_part); },
                 session.pace().Real(kCycleBoundMs) + kSlackMs);
}

TEST(Restart, InTheMiddleOfAnAlertTheAlertStaysOnAndIsNotSentAgain) {
  Session session(u"0"_s, u"1"_s, kSchedulePace);
  const QDir site(session.tool().SiteFolder());
  const QString events = site.filePath(u"alert-events"_s);
  const QString script = site.filePath(u"alert.sh"_s);
  ASSERT_TRUE(WriteFile(
      script, "#!/bin/sh\necho \"$QUORVIN_EVENT $QUORVIN_VERDICT\" >> '" + events.toUtf8() + "'\n",
      true));
  const quint16 port = FreePort();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(WriteFile(
      site.filePath(u"site.ini"_s),
      u"[alert]\ncommand=%1\n[metrics]\nlisten=127.0.0.1:%2\n"_s.arg(script).arg(port).toUtf8()));
  const QString metrics = u"http://127.0.0.1:%1/metrics"_s.arg(port);

  ASSERT_TRUE(session.LogIn());
  const QString title = WindowName(session.window());
  session.back_end().DropSessions();
  session.PressStart();
  ASSERT_TRUE(AwaitJournal(session, u"\tcycle=1\tdeliver command\tok\tevent=raised"_s))
      << session.Describe() << JournalOf(session).toStdString();
  EXPECT_EQ(Lines(events), u"raised logged-out\n"_s);
  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  ASSERT_EQ(session.tool().AwaitExit(), 0) << session.Describe();

  // Started again, as after a crash: nobody presses anything yet.
  ASSERT_TRUE(session.Launch());
  EXPECT_TRUE(WaitFor([&] { return WindowName(session.window()).contains(u"采集异常"_s); }, 5000))
      << WindowName(session.window()).toStdString();
  QString body;
  EXPECT_TRUE(WaitFor(
      [&] {
        body = Get(metrics);
        return body.contains(u"\nquorvin_alert_active 1"_s);
      },
      5000))
      << body.toStdString();
  EXPECT_TRUE(body.contains(u"\nquorvin_last_cycle_verdict{verdict=\"logged-out\"} 1"_s))
      << body.toStdString();
  QProcess status;
  status.start(QStringLiteral(TOOL_EXECUTABLE), {u"--status"_s, u"--site"_s, site.path()});
  ASSERT_TRUE(status.waitForFinished(10000));
  EXPECT_EQ(status.exitCode(), 2) << status.readAll().toStdString();
  ASSERT_TRUE(session.Press(u"历史按钮"_s));
  Pause(kPaintSettleMs);
  SaveScreenshot(u"restart-history.png"_s);
  ASSERT_TRUE(session.Press(u"历史按钮"_s));
  EXPECT_EQ(Lines(events), u"raised logged-out\n"_s) << "sent once, before the restart";

  // Logged in again: the first good cycle of the new run clears the alert. The
  // schedule that ran has been taken up again, so that cycle may be the
  // resumed one's or the press's.
  session.back_end().RestoreSessions();
  session.PressStart();
  ASSERT_TRUE(AwaitJournal(session, u"\talert\tcleared"_s))
      << session.Describe() << JournalOf(session).toStdString();
  EXPECT_TRUE(WaitFor([&] { return Lines(events).endsWith(u"cleared ok\n"_s); }, 10000))
      << Lines(events).toStdString();
  EXPECT_EQ(Lines(events), u"raised logged-out\ncleared ok\n"_s);
  EXPECT_TRUE(WaitFor([&] { return WindowName(session.window()) == title; }, 5000))
      << WindowName(session.window()).toStdString();
  EXPECT_TRUE(Get(metrics).contains(u"\nquorvin_alert_active 0"_s));
  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();
}

// How a tool that ran its schedule came to end.
struct EndCase {
  std::string name;
  std::function<void(ToolInstall&)> end;
  int exit_code;  // -1: killed
};

void PrintTo(const EndCase& row, std::ostream* out) { *out << row.name; }

class ScheduleAcrossRestartTest : public testing::TestWithParam<EndCase> {};

TEST_P(ScheduleAcrossRestartTest, TheScheduleRunsAgainWithinOneIntervalWithNobodyPressing) {
  Session session(u"0"_s, u"1"_s, kSchedulePace);
  const quint16 port = ServeMetrics(session);
  ASSERT_NE(port, 0);
  const QString metrics = u"http://127.0.0.1:%1/metrics"_s.arg(port);
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();
  // Ended in the middle of its first cycle, which never gets its end line.
  ASSERT_TRUE(AwaitJournal(session, u"\tcycle=1\tpress 开始采集\tpressed"_s))
      << session.Describe() << JournalOf(session).toStdString();
  GetParam().end(session.tool());
  ASSERT_EQ(session.tool().AwaitExit(), GetParam().exit_code) << session.Describe();

  const qint64 restarted_at = session.Now();
  ASSERT_TRUE(session.Launch());
  // Logged in or not: a kill may take the log-in with it, as Chromium had not
  // written its cookies yet.
  ASSERT_TRUE(WaitFor([&] { return !CycleLoads(session, restarted_at).isEmpty(); },
                      session.pace().Real(60000) + kSlackMs))
      << "not resumed within one interval" << session.Describe();
  // Due one interval after the ended cycle's start, not at once.
  EXPECT_GE(CycleLoads(session, restarted_at).first().ms - pressed_at,
            session.pace().Real(60000) - session.pace().Tolerance())
      << session.Describe();
  EXPECT_TRUE(session.tool().AllOutput().contains(u"schedule resumed first_cycle="_s))
      << session.Describe();
  // The new run's first cycle ends, after the line that says it was resumed.
  QString verdict;
  ASSERT_TRUE(WaitFor(
      [&] {
        const QString journal = JournalOf(session);
        const qsizetype resumed = journal.indexOf(u"\tcycle=0\tschedule\tresumed\tfirst_cycle="_s);
        const qsizetype end =
            journal.indexOf(u"\tcycle=1\tend\t"_s, std::max<qsizetype>(resumed, 0));
        if (resumed < 0 || end < 0) return false;
        verdict = journal.mid(end).section(u'\t', 3, 3).section(u'\n', 0, 0);
        return true;
      },
      session.pace().Real(kCycleBoundMs) + kSlackMs))
      << session.Describe() << JournalOf(session).toStdString();
  ASSERT_TRUE(verdict == u"ok"_s || verdict == u"logged-out"_s) << verdict.toStdString();
  const bool alert = verdict != u"ok"_s;

  // What a monitoring agent and Prometheus read agree: running, and as the
  // cycle came out.
  QString body;
  EXPECT_TRUE(WaitFor(
      [&] {
        body = Get(metrics);
        return body.contains(u"\nquorvin_last_cycle_verdict{verdict=\"%1\"} 1"_s.arg(verdict));
      },
      5000))
      << body.toStdString();
  EXPECT_TRUE(body.contains(u"\nquorvin_schedule_running 1"_s)) << body.toStdString();
  EXPECT_TRUE(body.contains(u"\nquorvin_alert_active %1"_s.arg(alert ? 1 : 0)))
      << body.toStdString();
  QProcess status;
  status.start(QStringLiteral(TOOL_EXECUTABLE),
               {u"--status"_s, u"--site"_s, session.tool().SiteFolder()});
  ASSERT_TRUE(status.waitForFinished(10000));
  EXPECT_EQ(status.exitCode(), alert ? 2 : 0) << status.readAll().toStdString();
  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Restart, ScheduleAcrossRestartTest,
    testing::Values(
        EndCase{"Killed", [](ToolInstall& tool) { tool.Kill(); }, -1},
        EndCase{"Terminated",
                [](ToolInstall& tool) { ::kill(static_cast<pid_t>(tool.Pid()), SIGTERM); }, 0}),
    [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST(Restart, AnOperatorsStopStaysStoppedAcrossARestart) {
  Session session(u"0"_s, u"1"_s, kSchedulePace);
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();
  ASSERT_GE(session.AwaitEvent(u"load collect"_s, pressed_at, kRequestBoundMs), 0)
      << session.Describe();
  const qint64 stopped_at = session.Now();
  ASSERT_TRUE(session.Press(u"停止挂机"_s));
  ASSERT_GE(session.AwaitEvent(u"load login"_s, stopped_at, kRequestBoundMs), 0)
      << session.Describe();
  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  ASSERT_EQ(session.tool().AwaitExit(), 0) << session.Describe();

  const qint64 restarted_at = session.Now();
  ASSERT_TRUE(session.Launch());
  // A whole interval and its slack with nothing but the start's login page.
  Pause(session.pace().Real(60000) + kSlackMs);
  EXPECT_EQ(session.ActionNames(restarted_at), QStringList{u"load login"_s}) << session.Describe();
  EXPECT_FALSE(JournalOf(session).contains(u"\tschedule\tresumed\t"_s));
  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();
}

}  // namespace
