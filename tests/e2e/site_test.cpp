// A site is a folder: several run side by side from one executable, each with
// its own settings, browser profile and log-in, and one folder runs one tool.
#include <sys/stat.h>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "sample_back_end/back_end.h"
#include "site/site_folder.h"
#include "site/site_lock.h"
#include "tests/e2e/e2e_helpers.h"
#include "tests/e2e/session.h"
#include "tests/support/row_names.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace e2e;
using sample_back_end::Event;
using test_support::RowName;
using test_support::operator<<;

constexpr int kStepBoundMs = 30000;
// Long enough for a collecting page to report several steps.
constexpr int kWatchMs = 10000;
// A back end that never answers: for starts that need a window, not a page.
const QStringList kUnansweredSettings{u"http://127.0.0.1:9/login"_s,
                                      u"http://127.0.0.1:9/collect"_s,
                                      u"http://127.0.0.1:9/channels"_s,
                                      u"http://127.0.0.1:9/home"_s,
                                      u"1"_s,
                                      u"1"_s};
const QString kLockFileName = u"quorvin-assistant.lock"_s;

// Three sites of one user, one executable, each against its own back end and
// logged in as its own user. All three back ends sit on 127.0.0.1, where
// cookies do not tell ports apart: a profile shared between the sites would
// let each log-in replace the one before it.
TEST(Sites, SideBySideTheyRunStopAndKeepTheirLogInsApart) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString home = root.filePath(u"home"_s);
  const QStringList users{u"admin"_s, u"editor"_s, u"writer"_s};
  std::vector<std::unique_ptr<Session>> sites;
  for (const QString& user : users) {
    // Real time: nothing here waits on the schedule's timers.
    sites.push_back(std::make_unique<Session>(u"1"_s, u"1"_s, kRealTime, u"/collect"_s,
                                              u"/generate/channels"_s,
                                              SitePlace{root.filePath(u"site-"_s + user), home}));
    sites.back()->back_end().AddUser(user, user + u"-pw"_s);
  }
  for (qsizetype i = 0; i < users.size(); ++i) {
    ASSERT_TRUE(sites[i]->LogIn(users[i], users[i] + u"-pw"_s)) << users[i].toStdString();
  }

  std::vector<qint64> pressed_at;
  for (auto& site : sites) pressed_at.push_back(site->PressStart());
  for (size_t i = 0; i < sites.size(); ++i) {
    ASSERT_GE(sites[i]->AwaitEvent(u"press collect:start"_s, pressed_at[i], kStepBoundMs), 0)
        << sites[i]->Describe();
  }

  // 停止挂机 on the first ends its cycle alone.
  Session& stopped = *sites[0];
  const qint64 stopped_at = stopped.Now();
  ASSERT_TRUE(stopped.Press(u"停止挂机"_s));
  const qint64 login_at = stopped.AwaitEvent(u"load login"_s, stopped_at, kRequestBoundMs);
  ASSERT_GE(login_at, 0) << stopped.Describe();
  std::vector<qint64> watch_from;
  for (auto& site : sites) watch_from.push_back(site->Now());
  Pause(kWatchMs);
  EXPECT_EQ(stopped.ActionNames(stopped_at), QStringList{u"load login"_s}) << stopped.Describe();
  EXPECT_TRUE(stopped.Progress(login_at, stopped.Now()).isEmpty()) << stopped.Describe();
  for (size_t i = 1; i < sites.size(); ++i) {
    EXPECT_FALSE(sites[i]->Progress(watch_from[i], sites[i]->Now()).isEmpty())
        << "site " << i << " stopped too" << sites[i]->Describe();
    EXPECT_EQ(sites[i]->ActionNames(watch_from[i]), QStringList()) << sites[i]->Describe();
  }

  // Closed and started again, each is still logged in as its own user: the
  // collection page loads instead of being refused.
  for (auto& site : sites) {
    ASSERT_TRUE(PressKey(site->window(), u"Escape"_s));
    ASSERT_EQ(site->tool().AwaitExit(), 0) << site->Describe();
  }
  for (size_t i = 0; i < sites.size(); ++i) {
    Session& site = *sites[i];
    const qint64 restarted_at = site.Now();
    ASSERT_TRUE(site.Launch());
    ASSERT_GE(site.AwaitEvent(u"load login"_s, restarted_at, kRequestBoundMs), 0)
        << site.Describe();
    const qint64 pressed = site.PressStart();
    ASSERT_GE(site.AwaitEvent(u"load collect"_s, pressed, kStepBoundMs), 0) << site.Describe();
    EXPECT_EQ(site.ActionNames(restarted_at).mid(0, 2),
              (QStringList{u"load login"_s, u"load collect"_s}))
        << site.Describe();
    QStringList logins;
    for (const Event& event : site.back_end().Recording()) {
      if (event.what.startsWith(u"login"_s)) logins << event.what;
    }
    EXPECT_EQ(logins, QStringList{u"login "_s + users[i]}) << site.Describe();
    const QDir folder(site.tool().SiteFolder());
    EXPECT_TRUE(folder.exists(u"config.ini"_s));
    EXPECT_TRUE(folder.exists(u"browser-profile/Cookies"_s)) << folder.path().toStdString();
  }
  // No cookies or history went to the user's own folders, where every copy
  // would share them.
  QStringList outside;
  for (QDirIterator it(home, {u"Cookies"_s, u"History"_s}, QDir::Files,
                       QDirIterator::Subdirectories);
       it.hasNext();) {
    outside << it.next();
  }
  EXPECT_EQ(outside, QStringList());
}

// A service manager's stop (SIGTERM) ends the tool as its close button does,
// so the log-in written at the end is there at the next start, even with the
// folder moved elsewhere in between.
TEST(Sites, EndedByTerminationSignalThenMovedTheSiteKeepsItsLogIn) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  Session session(u"1"_s, u"1"_s, kRealTime, u"/collect"_s, u"/generate/channels"_s,
                  SitePlace{root.filePath(u"site"_s), root.filePath(u"home"_s)});
  ASSERT_TRUE(session.LogIn());
  ASSERT_EQ(::kill(static_cast<pid_t>(session.tool().Pid()), SIGTERM), 0);
  ASSERT_EQ(session.tool().AwaitExit(), 0) << session.Describe();
  ASSERT_TRUE(QDir().mkpath(root.filePath(u"moved"_s)));
  ASSERT_TRUE(session.tool().MoveSite(root.filePath(u"moved/site"_s)));

  const qint64 restarted_at = session.Now();
  ASSERT_TRUE(session.Launch());
  ASSERT_GE(session.AwaitEvent(u"load login"_s, restarted_at, kRequestBoundMs), 0)
      << session.Describe();
  const qint64 pressed = session.PressStart();
  ASSERT_GE(session.AwaitEvent(u"load collect"_s, pressed, kStepBoundMs), 0) << session.Describe();
  EXPECT_EQ(session.ActionNames(restarted_at).mid(0, 2),
            (QStringList{u"load login"_s, u"load collect"_s}))
      << session.Describe();
  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();
}

// A second start on a folder already running is refused with a message and
// brings the running window back; a lock its holder left behind, killed or
// copied with the folder, stops no one. Nobody need answer the message: on a
// service's private display nobody does, and the start ends all the same.
struct LockCase {
  const char* name;
  enum class Second { kSameFolder, kThroughALink, kAfterKill, kCopiedFolder } second;
  bool refused;
  bool answered = false;  // the message, when refused
};

class SiteLockTest : public testing::TestWithParam<LockCase> {};

TEST_P(SiteLockTest, OneFolderRunsOneTool) {
  const LockCase& row = GetParam();
  // Minimising unmaps a window only under a window manager.
  WindowManager window_manager;
  ASSERT_TRUE(window_manager.Ready());
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QString home = root.filePath(u"home"_s);
  ToolInstall first({root.filePath(u"site"_s), home});
  ASSERT_TRUE(first.Ready() && first.WriteSettings(kUnansweredSettings) && first.Start());
  const QString window = first.AwaitMainWindow();
  ASSERT_FALSE(window.isEmpty()) << first.Output().toStdString();

  QString second_folder = first.SiteFolder();
  switch (row.second) {
    case LockCase::Second::kSameFolder: break;
    case LockCase::Second::kThroughALink:
      second_folder = root.filePath(u"link"_s);
      ASSERT_TRUE(QFile::link(first.SiteFolder(), second_folder));
      break;
    case LockCase::Second::kAfterKill:
      first.Kill();
      ASSERT_FALSE(first.Running());
      break;
    case LockCase::Second::kCopiedFolder:
      second_folder = root.filePath(u"copy"_s);
      ASSERT_TRUE(QDir().mkpath(second_folder));
      for (const QString& name : {u"config.ini"_s, kLockFileName}) {
        ASSERT_TRUE(QFile::copy(QDir(first.SiteFolder()).filePath(name),
                                QDir(second_folder).filePath(name)))
            << name.toStdString();
      }
      break;
  }
  if (row.refused) {
    const QRect minimise = first.ControlRect(u"图形按钮1"_s);
    ASSERT_TRUE(!minimise.isEmpty() && Click(window, minimise.center()));
    ASSERT_TRUE(first.AwaitWindowGone(window)) << "the window was not minimised";
  }

  ToolInstall second({second_folder, home});
  ASSERT_TRUE(second.Ready() && second.Start());
  if (!row.refused) {
    EXPECT_FALSE(second.AwaitMainWindow().isEmpty()) << second.Output().toStdString();
    return;
  }
  const QString message = second.AwaitOtherWindow({});
  ASSERT_FALSE(message.isEmpty()) << second.Output().toStdString();
  EXPECT_NE(WindowName(message), kToolTitle);
  EXPECT_TRUE(second.Output().contains(u"此站点已在运行"_s)) << second.Output().toStdString();
  EXPECT_TRUE(
      WaitFor([&] { return VisibleWindowsOf(first.Pid()).contains(window); }, kWindowBoundMs))
      << "the running window did not come back";
  if (row.answered) {
    ASSERT_TRUE(PressKey(message, u"Return"_s));
    EXPECT_EQ(second.AwaitExit(), 1) << second.Output().toStdString();
  } else {
    EXPECT_EQ(second.AwaitExit(site::kRefusalShownMs + kExitBoundMs), 1)
        << second.Output().toStdString();
  }
  EXPECT_TRUE(first.Running());
}

// One row a line, as a table reads.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sites, SiteLockTest,
    testing::Values(LockCase{"SecondStartOnTheSameFolderAnswered", LockCase::Second::kSameFolder, true, true},
                    LockCase{"SecondStartThroughALinkToItEndsByItself", LockCase::Second::kThroughALink, true},
                    LockCase{"StartAfterTheFirstWasKilled", LockCase::Second::kAfterKill, false},
                    LockCase{"StartOnACopyMadeWhileItRan", LockCase::Second::kCopiedFolder, false}),
    RowName<LockCase>);
// clang-format on

// A site folder the tool cannot run is refused at once with 2 and a message,
// never with a hang or a false 此站点已在运行.
struct UnusableCase {
  const char* name;
  enum class Folder { kFifoForLockFile, kFolderForLockFile, kTooLongForTheBrowser } folder;
  const char16_t* message;
};

class UnusableSiteTest : public testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableSiteTest, IsRefusedWithTwo) {
  const UnusableCase& row = GetParam();
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  QString folder = root.filePath(u"site"_s);
  const QString lock_file = QDir(folder).filePath(kLockFileName);
  switch (row.folder) {
    case UnusableCase::Folder::kFifoForLockFile:
      ASSERT_TRUE(QDir().mkpath(folder));
      ASSERT_EQ(::mkfifo(QFile::encodeName(lock_file).constData(), 0644), 0);
      break;
    case UnusableCase::Folder::kFolderForLockFile: ASSERT_TRUE(QDir().mkpath(lock_file)); break;
    case UnusableCase::Folder::kTooLongForTheBrowser:
      while (folder.size() <= static_cast<qsizetype>(site::kLongestSiteFolder)) {
        folder += u'/' + QString(100, u'a');
      }
      folder.truncate(static_cast<qsizetype>(site::kLongestSiteFolder) + 1);
      break;
  }
  ToolInstall tool({folder, root.filePath(u"home"_s)});
  ASSERT_TRUE(tool.Ready() && tool.Start());
  const QString message = tool.AwaitOtherWindow({});
  ASSERT_FALSE(message.isEmpty()) << tool.Output().toStdString();
  EXPECT_NE(WindowName(message), kToolTitle);
  EXPECT_TRUE(tool.Output().contains(QString::fromUtf16(row.message)))
      << tool.Output().toStdString();
  ASSERT_TRUE(PressKey(message, u"Return"_s));
  EXPECT_EQ(tool.AwaitExit(), 2) << tool.Output().toStdString();
}

// One row a line, as a table reads.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Sites, UnusableSiteTest,
    testing::Values(UnusableCase{"FifoInTheLockFilesPlace", UnusableCase::Folder::kFifoForLockFile, u"无法锁定站点文件夹"},
                    UnusableCase{"FolderInTheLockFilesPlace", UnusableCase::Folder::kFolderForLockFile, u"无法锁定站点文件夹"},
                    UnusableCase{"PathTooLongToKeepTheLogIn", UnusableCase::Folder::kTooLongForTheBrowser, u"站点文件夹的路径太长"}),
    RowName<UnusableCase>);
// clang-format on

// Every signal that would end the tool ends it as its close button does: 0,
// and the lock file gone with it (the log-in written at the end is shown by
// the SIGTERM test above).
class EndingSignalTest : public testing::TestWithParam<int> {};

TEST_P(EndingSignalTest, EndsTheToolCleanly) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ToolInstall tool({root.filePath(u"site"_s), root.filePath(u"home"_s)});
  ASSERT_TRUE(tool.Ready() && tool.WriteSettings(kUnansweredSettings) && tool.Start());
  ASSERT_FALSE(tool.AwaitMainWindow().isEmpty()) << tool.Output().toStdString();
  const QString lock_file = QDir(tool.SiteFolder()).filePath(kLockFileName);
  ASSERT_TRUE(QFile::exists(lock_file));
  ASSERT_EQ(::kill(static_cast<pid_t>(tool.Pid()), GetParam()), 0);
  EXPECT_EQ(tool.AwaitExit(), 0) << tool.Output().toStdString();
  EXPECT_FALSE(QFile::exists(lock_file));
}

INSTANTIATE_TEST_SUITE_P(Sites, EndingSignalTest,
                         testing::Values(SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// Qt takes options of its own from the arguments it is given; a site folder
// named like one (-reverse would mirror every layout) is only a folder.
TEST(Sites, AFolderNamedLikeAQtOptionIsOnlyAFolder) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  ToolInstall tool({u"-reverse"_s, root.filePath(u"home"_s), root.path()});
  ASSERT_TRUE(tool.Ready() && tool.WriteSettings(kUnansweredSettings) && tool.Start());
  ASSERT_FALSE(tool.AwaitMainWindow().isEmpty()) << tool.Output().toStdString();
  EXPECT_TRUE(QFile::exists(QDir(root.path()).filePath(u"-reverse/"_s + kLockFileName)));
  // The tab bar's scroll buttons, in the order left to right puts them.
  const QRect left = tool.ControlRect(u"ScrollLeftButton"_s);
  const QRect right = tool.ControlRect(u"ScrollRightButton"_s);
  ASSERT_FALSE(left.isEmpty() || right.isEmpty()) << tool.Output().toStdString();
  EXPECT_LT(left.x(), right.x()) << "laid out right to left";
  ASSERT_EQ(::kill(static_cast<pid_t>(tool.Pid()), SIGTERM), 0);
  EXPECT_EQ(tool.AwaitExit(), 0) << tool.Output().toStdString();
}

}  // namespace
