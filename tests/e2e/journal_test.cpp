// The journal, the verdicts and the alerts of the real executable against the
// sample back end's faults: each fault shows in the journal's lines and the
// cycle's verdict, raises the alert once, clears it when the fault ends, and
// never moves the cycle's schedule.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>

#include "sample_back_end/back_end.h"
#include "tests/e2e/e2e_helpers.h"
#include "tests/e2e/session.h"

#ifdef QUORVIN_HAVE_DBUS
#include "tests/support/dbus/notification_bus.h"
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace e2e;
using sample_back_end::BackEnd;
using sample_back_end::Event;

// Rounds of no minutes: a cycle is its loads and its generation waits, 51 s,
// and the next starts a minute after it ends.
const QString kRoundMinutes = u"0"_s;
const QString kIntervalMinutes = u"1"_s;
// From the press of 开始挂机: each cycle address's load after the one before,
// as the schedule has it.
const QList<Step> kTwoCycles = {{u"collect"_s, 0},     {u"channels"_s, 6000}, {u"home"_s, 45000},
                                {u"collect"_s, 60000}, {u"channels"_s, 6000}, {u"home"_s, 45000}};
// A cycle, the last load's bound and slack, of the schedule.
constexpr int kCycleBoundMs = 150000;
constexpr int kTwoCyclesBoundMs = 240000;

bool AwaitJournalLine(Session& session, const QString& line_start, int schedule_bound_ms) {
  return WaitFor(
      [&] {
        for (const QString& line : JournalOf(session).split(u'\n')) {
          if (line.section(u'\t', 1).startsWith(line_start)) return true;
        }
        return false;
      },
      session.pace().Real(schedule_bound_ms) + kSlackMs);
}

struct FaultCase {
  const char* name;
  std::function<void(BackEnd&)> start;
  std::function<void(BackEnd&)> end;
  QString verdict;
  QString faulty_step;  // "<step>\t<outcome>" as the journal has it in the first cycle
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class JournalFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(JournalFaultTest, TheFaultIsJournalledAlertedAndClearedOnSchedule) {
  const FaultCase& fault = GetParam();
#ifdef QUORVIN_HAVE_DBUS
  // The tool's desktop notifications go to a service of the test's own.
  test_support::PrivateBus bus;
  REQUIRE_PRIVATE_BUS(bus);
  test_support::ServiceOnBus notifications(bus.Address());
  ASSERT_TRUE(notifications.Registered());
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
  const auto notified = [&](const QString& summary_part, const QString& body_part) {
    return WaitFor(
        [&] {
          for (const auto& notice : notifications.Notices()) {
            if (notice.summary.contains(summary_part) && notice.body.contains(body_part)) {
              return true;
            }
          }
          return false;
        },
        5000);
  };
#endif
  Session session(kRoundMinutes, kIntervalMinutes, kSchedulePace);
  ASSERT_TRUE(session.LogIn());
  const QString title = WindowName(session.window());
  fault.start(session.back_end());
  const qint64 pressed_at = session.PressStart();

  // The alert's line follows the end's.
  ASSERT_TRUE(AwaitJournalLine(session, u"cycle=1\talert\t"_s, kCycleBoundMs))
      << session.Describe() << JournalOf(session).toStdString();
  QStringList first = CycleLines(JournalOf(session), 1);
  EXPECT_TRUE(first.contains(u"end\t"_s + fault.verdict)) << first.join(u'\n').toStdString();
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [&](const QString& line) {
    return line.startsWith(fault.faulty_step);
  })) << first.join(u'\n').toStdString();
  EXPECT_TRUE(first.contains(u"alert\traised\tverdict="_s + fault.verdict))
      << first.join(u'\n').toStdString();
  // The window's title, which the taskbar shows, says so until the cycles recover.
  EXPECT_TRUE(WaitFor([&] { return WindowName(session.window()).contains(u"采集异常"_s); }, 5000))
      << WindowName(session.window()).toStdString();
#ifdef QUORVIN_HAVE_DBUS
  EXPECT_TRUE(notified(u"采集异常"_s, fault.verdict)) << notifications.Notices().size();
#endif

  fault.end(session.back_end());
  ASSERT_TRUE(AwaitJournalLine(session, u"cycle=2\talert\t"_s, kTwoCyclesBoundMs))
      << session.Describe() << JournalOf(session).toStdString();
  const QStringList second = CycleLines(JournalOf(session), 2);
  EXPECT_TRUE(second.contains(u"end\tok"_s)) << second.join(u'\n').toStdString();
  EXPECT_TRUE(std::any_of(second.begin(), second.end(), [](const QString& line) {
    return line.startsWith(u"alert\tcleared\t"_s);
  })) << second.join(u'\n').toStdString();
  EXPECT_TRUE(WaitFor([&] { return WindowName(session.window()) == title; }, 5000))
      << WindowName(session.window()).toStdString();
#ifdef QUORVIN_HAVE_DBUS
  EXPECT_TRUE(notified(u"采集已恢复"_s, {})) << notifications.Notices().size();
#endif
  ExpectSchedule(session, pressed_at, kTwoCycles, [&] { return CycleLoads(session, pressed_at); });

  // The history page, with the bad cycle under the good one.
  ASSERT_TRUE(session.Press(u"历史按钮"_s));
  Pause(kPaintSettleMs);
  SaveScreenshot(u"history-"_s + QString::fromLatin1(fault.name) + u".png"_s);
  // And the journal beside it, for a person to read what the test saw.
  QFile kept(QDir(QStringLiteral(TEST_OUTPUT_DIR))
                 .filePath(u"journal-"_s + QString::fromLatin1(fault.name) + u".log"_s));
  if (kept.open(QIODevice::WriteOnly)) kept.write(JournalOf(session).toUtf8());

  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, JournalFaultTest,
    testing::Values(
        FaultCase{"SessionDropped", [](BackEnd& b) { b.DropSessions(); },
                  // As if the operator had logged in again once told.
                  [](BackEnd& b) { b.RestoreSessions(); }, u"logged-out"_s,
                  u"press 开始采集\tlogged-out"_s},
        FaultCase{"CollectButtonRenamed", [](BackEnd& b) { b.RenameCollectButton(u"启动"_s); },
                  [](BackEnd& b) { b.RenameCollectButton({}); }, u"no-match"_s,
                  u"press 开始采集\tno-match"_s},
        FaultCase{"ChannelPageAnswers500", [](BackEnd& b) { b.FailPage(u"channels"_s, 500); },
                  [](BackEnd& b) { b.FailPage(u"channels"_s, 0); }, u"load-failed"_s,
                  u"load channels\thttp-error\tstatus=500"_s},
        FaultCase{"CollectPageNeverFinishes", [](BackEnd& b) { b.NeverFinishPage(u"collect"_s); },
                  [](BackEnd& b) { b.NeverFinishPage({}); }, u"load-failed"_s,
                  u"load collection\tstill-loading"_s}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Without any fault of the back end, settings that point the cycle at the
// wrong page.
struct MisdirectedCase {
  const char* name;
  QString collect_path;
  QString verdict;
  QString faulty_step;
};

void PrintTo(const MisdirectedCase& c, std::ostream* out) { *out << c.name; }

class JournalMisdirectedTest : public testing::TestWithParam<MisdirectedCase> {};

TEST_P(JournalMisdirectedTest, TheFirstCycleGivesItsVerdict) {
  const MisdirectedCase& c = GetParam();
  Session session(kRoundMinutes, kIntervalMinutes, kSchedulePace, c.collect_path);
  ASSERT_TRUE(session.LogIn());
  session.PressStart();
  ASSERT_TRUE(AwaitJournalLine(session, u"cycle=1\tend\t"_s, kCycleBoundMs)) << session.Describe();
  const QStringList first = CycleLines(JournalOf(session), 1);
  EXPECT_TRUE(first.contains(u"end\t"_s + c.verdict)) << first.join(u'\n').toStdString();
  const auto faulty = std::find_if(first.begin(), first.end(), [&](const QString& line) {
    return line.startsWith(c.faulty_step);
  });
  ASSERT_NE(faulty, first.end()) << first.join(u'\n').toStdString();
  // The step gone wrong, the cycle's first, names the picture of the page it
  // met, written beside the journal; no later step has one.
  const QRegularExpressionMatch shot =
      QRegularExpression(u"\tshot=(shots/shot-\\d{8}-\\d{6}-c000001-press-[a-z-]+\\.png)$"_s)
          .match(*faulty);
  ASSERT_TRUE(shot.hasMatch()) << faulty->toStdString();
  EXPECT_EQ(std::count_if(first.begin(), first.end(),
                          [](const QString& line) { return line.contains(u"\tshot="_s); }),
            1)
      << first.join(u'\n').toStdString();
  const QString picture = QDir(session.tool().SiteFolder()).filePath(u"logs/"_s + shot.captured(1));
  EXPECT_TRUE(WaitFor([&] { return !QImageReader(picture).read().isNull(); }, 5000))
      << picture.toStdString();
  ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  EXPECT_EQ(session.tool().AwaitExit(), 0) << session.Describe();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, JournalMisdirectedTest,
    testing::Values(MisdirectedCase{"CollectionAddressIsTheLoginPage", u"/login"_s, u"logged-out"_s,
                                    u"press 开始采集\tlogged-out"_s},
                    MisdirectedCase{"CollectionPageWithoutTheButton", u"/generate/home"_s,
                                    u"no-match"_s, u"press 开始采集\tno-match"_s}),
    [](const testing::TestParamInfo<MisdirectedCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
