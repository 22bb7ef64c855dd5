// --status as a monitoring agent runs it, over journals a hostile day left:
// a file dated years ahead by a clock that was wrong, and a file the agent's
// user cannot read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>

#include "tests/e2e/e2e_helpers.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace e2e;

struct StatusRun {
  int exit_code = -1;
  QString out;
  QString err;
};

// The tool's --status on `site`, as "nobody" when `as_nobody` and this runs
// as root (root reads any file).
StatusRun Status(const QString& site, bool as_nobody) {
  QStringList arguments{u"--status"_s, u"--site"_s, site};
  QString program = QStringLiteral(TOOL_EXECUTABLE);
  if (as_nobody && geteuid() == 0) {
    arguments.prepend(program);
    arguments =
        QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s} + arguments;
    program = u"setpriv"_s;
  }
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit) {
    process.kill();
    process.waitForFinished(2000);
    return {};
  }
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
          QString::fromUtf8(process.readAllStandardError())};
}

// An ok cycle, then a failing one, an hour ago: the alert is on.
QByteArray FailingDay(const QDateTime& at) {
  const int offset = at.offsetFromUtc();
  const QByteArray time = at.toString(u"yyyy-MM-ddTHH:mm:ss"_s).toUtf8() +
                          (offset < 0 ? "-" : "+") +
                          QTime(0, 0).addSecs(std::abs(offset)).toString(u"HH:mm"_s).toUtf8();
  return time + "\tcycle=1\tload collection\tfinished\n" + time + "\tcycle=1\tend\tok\n" + time +
         "\tcycle=2\tload collection\tfinished\n" + time + "\tcycle=2\tend\tlogged-out\n";
}

TEST(StatusJournal, AFileOfAClockAheadDecidesNothingAndAFileUnreadIsUnknown) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_EQ(chmod(dir.path().toUtf8().constData(), 0755), 0);  // for "nobody"
  const QDateTime hour_ago = QDateTime::currentDateTime().addSecs(-3600);
  const QString today_file = u"/logs/journal-%1.log"_s.arg(hour_ago.toString(u"yyyy-MM-dd"_s));

  const QString ahead = dir.filePath(u"ahead"_s);
  ASSERT_TRUE(QDir().mkpath(ahead + u"/logs"_s));
  ASSERT_TRUE(WriteFile(ahead + today_file, FailingDay(hour_ago)));
  ASSERT_TRUE(WriteFile(ahead + u"/logs/journal-2099-01-01.log"_s,
                        "2099-01-01T10:00:00+08:00\tcycle=1\tend\tok\n"));
  StatusRun run = Status(ahead, false);
  EXPECT_EQ(run.exit_code, 2) << run.out.toStdString() << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(u"logged-out"_s)) << run.out.toStdString();
  EXPECT_TRUE(run.err.contains(ahead + u"/logs/journal-2099-01-01.log"_s)) << run.err.toStdString();

  const QString unread = dir.filePath(u"unread"_s);
  ASSERT_TRUE(QDir().mkpath(unread + u"/logs"_s));
  ASSERT_TRUE(WriteFile(unread + today_file, FailingDay(hour_ago)));
  ASSERT_EQ(chmod((unread + today_file).toUtf8().constData(), 0), 0);
  run = Status(unread, true);
  EXPECT_EQ(run.exit_code, 3) << run.out.toStdString() << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(unread + today_file)) << run.err.toStdString();
}

}  // namespace
