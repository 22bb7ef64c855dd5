// A tool restarted in the middle of an alert, as a watchdog or a crash would
// restart it: the alert is still on in the title and the metrics, the alert
// command is not run again for it, --status says so, and the first good cycle
// after clears it once.
#include <gtest/gtest.h>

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

quint16 FreePort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QString Get(const QString& address) {
  QNetworkAccessManager network;
  QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address)));
  QEventLoop wait;
  QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
  QTimer::singleShot(5000, &wait, &QEventLoop::quit);
  wait.exec();
  const QString body = reply->isFinished() ? QString::fromUtf8(reply->readAll()) : QString();
  reply->deleteLater();
  return body;
}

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

  // Logged in again: the first good cycle of the new run clears the alert.
  session.back_end().RestoreSessions();
  session.PressStart();
  ASSERT_TRUE(AwaitJournal(session, u"\tcycle=1\talert\tcleared"_s))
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

}  // namespace
