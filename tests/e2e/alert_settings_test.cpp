// The page of site.ini's settings as an operator uses it, with the real
// executable: typed, saved, and a test sent through the command and the
// webhook, whose outcomes the page shows; a save keeps every line of the file
// it did not edit, and never writes over a file it could not read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// Hand edits, comments, unknown keys, another section and a repeated key,
// some of them made while the tool runs: only the line of the box the operator
// typed in changes.
TEST(AlertSettings, ASaveKeepsEveryLineItDidNotEditAndLeavesTheFileToItsOwner) {
  Session session(u"1"_s, u"10"_s, kRealTime);
  const QString file = QDir(session.tool().SiteFolder()).filePath(u"site.ini"_s);
  const QByteArray at_start =
      "# pager for the night shift\n[alert]\ncommand=/bin/true --first\ncommand=/bin/true\n"
      "escalate=after 3\n\n[mail]\nto=ops@example.test\n[metrics]\nlisten=\n";
  ASSERT_TRUE(WriteFile(file, at_start));
  ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0644), 0);
  ASSERT_TRUE(session.Launch());
  // Edited by hand after the start: the page still shows the old command.
  QByteArray hand_edited = at_start;
  hand_edited.replace("command=/bin/true\n", "command=/bin/true --edited-by-hand\n");
  ASSERT_TRUE(WriteFile(file, hand_edited));

  ASSERT_TRUE(session.Press(u"提醒按钮"_s));
  ASSERT_TRUE(session.Press(u"提醒网址"_s));
  ASSERT_TRUE(TypeText(session.window(), u"https://bot.example.test/hook?key=secret"_s));
  ASSERT_TRUE(session.Press(u"保存提醒设置"_s));
  QByteArray expected = hand_edited;
  expected.replace("escalate=after 3\n",
                   "escalate=after 3\nwebhook=https://bot.example.test/hook?key=secret\n");
  EXPECT_TRUE(WaitFor([&] { return Read(file).toUtf8() == expected; }, 5000))
      << Read(file).toStdString();
  struct stat info {};
  ASSERT_EQ(stat(QFile::encodeName(file).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u) << "the webhook's key is a secret";
  Pause(kPaintSettleMs);
  SaveScreenshot(u"alert-settings-saved-hand-edits.png"_s);
  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();

  // Named once at start, with the other problems of the file.
  const QString output = session.tool().AllOutput();
  for (const QString& part : {u"site.ini 第 4 行：[alert] command 与第 3 行重复"_s,
                              u"site.ini 第 5 行：未知的设置 [alert] escalate"_s,
                              u"site.ini 的权限是 0644"_s}) {
    EXPECT_EQ(output.count(part), 1) << part.toStdString() << "\n" << output.toStdString();
  }
}

// A site.ini the tool could not read (here a link whose file is gone, as after
// a move of the secrets) is named at start and never replaced by a save.
TEST(AlertSettings, AnUnreadableSiteIniIsNamedAndNotWrittenOver) {
  Session session(u"1"_s, u"10"_s, kRealTime);
  const QDir site(session.tool().SiteFolder());
  const QString file = site.filePath(u"site.ini"_s);
  ASSERT_TRUE(site.mkdir(u"secrets"_s));
  ASSERT_TRUE(QFile::link(u"secrets/site.ini"_s, file));
  ASSERT_TRUE(session.Launch());

  ASSERT_TRUE(session.Press(u"提醒按钮"_s));
  ASSERT_TRUE(session.Press(u"提醒网址"_s));
  ASSERT_TRUE(TypeText(session.window(), u"https://bot.example.test/hook"_s));
  ASSERT_TRUE(session.Press(u"保存提醒设置"_s));
  Pause(kPaintSettleMs);
  SaveScreenshot(u"alert-settings-unreadable-refused.png"_s);
  EXPECT_EQ(QFileInfo(file).symLinkTarget(), site.filePath(u"secrets/site.ini"_s));
  EXPECT_FALSE(QFileInfo::exists(site.filePath(u"secrets/site.ini"_s)))
      << "nothing made where it leads";
  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();

  const QString output = session.tool().AllOutput();
  EXPECT_EQ(output.count(u"site.ini 无法读取（是指向不存在的文件的符号链接），其中的设置都未使用"_s), 1)
      << output.toStdString();
}

}  // namespace
