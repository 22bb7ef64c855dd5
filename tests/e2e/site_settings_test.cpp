// A site.ini an operator got wrong and alert channels that fail, with the real
// executable: each fault is named once, the cycles keep their schedule and
// their verdicts, and every other channel goes on working.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include "sample_back_end/back_end.h"
#include "tests/e2e/e2e_helpers.h"
#include "tests/e2e/session.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace e2e;

// Rounds of no minutes: each cycle's loads as the schedule has them, from the
// press of 开始挂机.
const QList<Step> kTwoCycles = {{u"collect"_s, 0},     {u"channels"_s, 6000}, {u"home"_s, 45000},
                                {u"collect"_s, 60000}, {u"channels"_s, 6000}, {u"home"_s, 45000}};
constexpr int kTwoCyclesBoundMs = 240000;

TEST(SiteSettings, AWrongSiteIniAndFailingChannelsAreNamedOnceAndDisturbNothing) {
  // The metrics address is taken by someone else.
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
  Session session(u"0"_s, u"1"_s, kSchedulePace);
  ASSERT_TRUE(WriteFile(
      QDir(session.tool().SiteFolder()).filePath(u"site.ini"_s),
      u"[alert]\ncommand=/nonexistent/page-me --now\nwebhook=ftp://nowhere/\n"
      u"this is no setting\n[metrics]\nlisten=127.0.0.1:%1\n[mail]\nto=ops\n"
      u"[session]\nkeepalive=http://192.0.2.1/admin\nevery=5\n"_s.arg(squatter.serverPort())
          .toUtf8()));
  ASSERT_TRUE(session.LogIn());
  session.back_end().DropSessions();
  const qint64 pressed_at = session.PressStart();
  // The second cycle, logged in again, clears the alert; the command fails
  // for it too, which is no news.
  ASSERT_TRUE(WaitFor([&] { return JournalOf(session).contains(u"\tcycle=1\tend\t"_s); },
                      session.pace().Real(150000) + kSlackMs))
      << session.Describe();
  session.back_end().RestoreSessions();
  ExpectSchedule(session, pressed_at, kTwoCycles, [&] { return CycleLoads(session, pressed_at); });
  ASSERT_TRUE(WaitFor(
      [&] { return JournalOf(session).contains(u"\tdeliver command\tfailed\tevent=cleared"_s); },
      session.pace().Real(kTwoCyclesBoundMs) + kSlackMs))
      << JournalOf(session).toStdString();

  const QString journal = JournalOf(session);
  EXPECT_TRUE(CycleLines(journal, 1).contains(u"end\tlogged-out"_s)) << journal.toStdString();
  EXPECT_TRUE(CycleLines(journal, 2).contains(u"end\tok"_s)) << journal.toStdString();
  EXPECT_TRUE(journal.contains(u"\tcycle=1\tdeliver command\tfailed\tevent=raised"_s))
      << journal.toStdString();
  EXPECT_FALSE(journal.contains(u"\tkeepalive\t"_s)) << journal.toStdString();
  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();

  // Each named once on stderr, however often it failed.
  const QString output = session.tool().AllOutput();
  for (const QString& part :
       {u"site.ini 第 3 行：[alert] webhook 无效"_s, u"site.ini 第 4 行：不是 键=值"_s,
        u"site.ini 第 8 行：未知的设置 [mail] to"_s,
        u"指标地址无法监听：127.0.0.1:%1"_s.arg(squatter.serverPort()),
        u"sink trouble: 提醒命令失败：/nonexistent/page-me"_s,
        u"keepalive 与登录地址不在同一主机和端口，保活未开启"_s}) {
    EXPECT_EQ(output.count(part), 1) << part.toStdString() << "\n"
                                     << output.right(3000).toStdString();
  }
  EXPECT_EQ(output.count(u"sink recovered: 提醒命令失败"_s), 0) << output.toStdString();
}

}  // namespace
