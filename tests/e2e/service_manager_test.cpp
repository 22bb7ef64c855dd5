// The real executable under a service manager of the test's own making: a
// datagram socket for NOTIFY_SOCKET, and a file for stderr that
// JOURNAL_STREAM names or not, as systemd would hand them over.
#include <algorithm>

#include <gtest/gtest.h>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "tests/e2e/e2e_helpers.h"
#include "tests/e2e/notify_socket.h"
#include "tests/e2e/session.h"
#include "tests/support/row_names.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace e2e;
using test_support::RowName;
using test_support::operator<<;

// A ping every 2 s.
constexpr char kWatchdogUs[] = "4000000";
constexpr int kPings = 3;

bool StartsWithAny(const QStringList& lines, const QString& start) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const QString& line) { return line.startsWith(start); });
}

TEST(ServiceManager, ReadyAStatusKeptCurrentAndAWatchdogPingedFromTheLoop) {
  NotifySocket manager;
  ASSERT_TRUE(manager.Ready());
  Session session(u"1"_s, u"10"_s, kRealTime);
  session.tool().SetEnvironment(u"NOTIFY_SOCKET"_s, manager.Path());
  session.tool().SetEnvironment(u"WATCHDOG_USEC"_s, QString::fromLatin1(kWatchdogUs));
  ASSERT_TRUE(session.Launch());

  // Pings come from start-up on, so count only those after READY=1.
  const auto pings_after_ready = [&] {
    const QStringList& received = manager.Received();
    const qsizetype ready = received.indexOf(u"READY=1"_s);
    return ready < 0 ? 0 : received.mid(ready).count(u"WATCHDOG=1"_s);
  };
  ASSERT_TRUE(WaitFor([&] { return pings_after_ready() >= kPings; }, kWindowBoundMs))
      << manager.Received().join(u'\n').toStdString() << session.Describe();
  EXPECT_TRUE(manager.Received().contains(u"STATUS=挂机未开始"_s))
      << manager.Received().join(u'\n').toStdString();

  session.PressStart();
  EXPECT_TRUE(WaitFor(
      [&] {
        return manager.Received().contains(u"STATUS=已开始挂机"_s) &&
               StartsWithAny(manager.Received(), u"STATUS=第 1 轮进行中"_s);
      },
      kRequestBoundMs))
      << manager.Received().join(u'\n').toStdString();

  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();
  EXPECT_EQ(manager.Received().constLast(), u"STOPPING=1"_s)
      << manager.Received().join(u'\n').toStdString();
}

struct StreamCase {
  std::string name;
  bool journal_stream;  // JOURNAL_STREAM names the file stderr goes to
  // How cycle 1's end line starts in that file: a stop that comes while the
  // first page still loads adds what its steps met (met=...).
  QString end_line;
};

class ConsoleLinesTest : public testing::TestWithParam<StreamCase> {};

// A cycle stopped at once ends without waiting on the schedule.
TEST_P(ConsoleLinesTest, ACyclesEndIsOneLineWithItsPriorityOnlyInTheJournal) {
  QTemporaryDir folder;
  const QString errors = folder.filePath(u"stderr"_s);
  {
    QFile file(errors);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(errors).constData(), &info), 0);

  Session session(u"1"_s, u"10"_s, kRealTime);
  session.tool().SendErrorsTo(errors);
  if (GetParam().journal_stream) {
    session.tool().SetEnvironment(u"JOURNAL_STREAM"_s,
                                  u"%1:%2"_s.arg(info.st_dev).arg(info.st_ino));
  }
  ASSERT_TRUE(session.Launch());
  session.PressStart();
  ASSERT_TRUE(session.Press(u"停止挂机"_s));

  const auto lines = [&] {
    QFile file(errors);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n')
                                          : QStringList();
  };
  const auto ended = [&] {
    const QStringList all = lines();
    return std::any_of(all.begin(), all.end(), [&](const QString& line) {
      return line == GetParam().end_line || line.startsWith(GetParam().end_line + u" "_s);
    });
  };
  EXPECT_TRUE(WaitFor(ended, kRequestBoundMs))
      << lines().join(u'\n').toStdString() << session.Describe();
  // Nothing else said of the cycle: no verdict but the stop, no alert.
  EXPECT_EQ(lines().filter(u"cycle="_s).size(), 1) << lines().join(u'\n').toStdString();

  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Streams, ConsoleLinesTest,
    testing::Values(
        StreamCase{"JournalStreamGetsTheNoticePriority", true, u"<5>cycle=1 end stopped"_s},
        StreamCase{"PlainStderrGetsNoPriority", false, u"cycle=1 end stopped"_s}),
    RowName<StreamCase>);
// clang-format on

}  // namespace
