// The page of site.ini's settings as an operator uses it, with the real
// executable: typed, saved, and a test sent through the command and the
// webhook, whose outcomes the page shows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "tests/e2e/e2e_helpers.h"
#include "tests/e2e/session.h"
#include "tests/support/loopback_http_server.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace e2e;
using test_support::LoopbackHttpServer;

QString Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(AlertSettings, TypedSavedAndATestSentThroughBothChannels) {
  LoopbackHttpServer receiver(
      LoopbackHttpServer::Response("200 OK", R"({"errcode":0,"errmsg":"ok"})"));
  Session session(u"1"_s, u"10"_s, kRealTime);
  const QDir site(session.tool().SiteFolder());
  const QString events = site.filePath(u"test-events"_s);
  const QString script = site.filePath(u"page-me.sh"_s);
  ASSERT_TRUE(WriteFile(
      script,
      "#!/bin/sh\necho \"$QUORVIN_EVENT $1\" >> '" + events.toUtf8() + "'\necho sent to ops\n",
      true));
  ASSERT_TRUE(session.Launch());

  ASSERT_TRUE(session.Press(u"提醒按钮"_s));
  ASSERT_TRUE(session.Press(u"提醒命令"_s));
  ASSERT_TRUE(TypeText(session.window(), script + u" ops"_s));
  ASSERT_TRUE(session.Press(u"提醒网址"_s));
  const QString hook = QString::fromStdString(receiver.Url("/hook?key=secret"));
  ASSERT_TRUE(TypeText(session.window(), hook));
  ASSERT_TRUE(session.Press(u"保存提醒设置"_s));
  EXPECT_TRUE(WaitFor(
      [&] { return Read(site.filePath(u"site.ini"_s)).contains(u"webhook="_s + hook); }, 5000))
      << Read(site.filePath(u"site.ini"_s)).toStdString();
  EXPECT_TRUE(Read(site.filePath(u"site.ini"_s)).contains(u"command="_s + script + u" ops"_s));

  ASSERT_TRUE(session.Press(u"发送测试提醒"_s));
  EXPECT_TRUE(WaitFor([&] { return Read(events) == u"test ops\n"_s; }, 10000))
      << Read(events).toStdString();
  EXPECT_TRUE(WaitFor([&] { return !receiver.FullRequests().empty(); }, 15000));
  ASSERT_FALSE(receiver.FullRequests().empty());
  EXPECT_EQ(receiver.FullRequests()[0].head.rfind("POST /hook?key=secret ", 0), 0u)
      << receiver.FullRequests()[0].head;
  EXPECT_NE(receiver.FullRequests()[0].body.find("\"event\":\"test\""), std::string::npos)
      << receiver.FullRequests()[0].body;
  // Both outcomes reach the journal, and the page.
  EXPECT_TRUE(WaitFor(
      [&] {
        const QString journal = JournalOf(session);
        return journal.contains(u"\tcycle=0\tdeliver command\tok\tevent=test\texit=0"_s) &&
               journal.contains(u"\tcycle=0\tdeliver webhook\tok\tevent=test\tstatus=200"_s);
      },
      10000))
      << JournalOf(session).toStdString();
  EXPECT_FALSE(JournalOf(session).contains(u"secret"_s)) << "the webhook's key stays out";
  Pause(kPaintSettleMs);
  SaveScreenshot(u"alert-settings-test-sent.png"_s);

  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();
}

}  // namespace
