// The unattended cycle of the real executable against the sample back end: the
// operator logs in and presses 开始挂机 with the mouse, and the back end's
// recording shows what the tool loaded and pressed, and when.
#include <algorithm>
#include <functional>
#include <iostream>

#include <gtest/gtest.h>
#include <QPoint>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QHash>

#include "platform/browser_box.h"
#include "sample_back_end/back_end.h"
#include "tests/e2e/e2e_helpers.h"
#include "tests/e2e/session.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using namespace e2e;
using sample_back_end::BackEnd;
using sample_back_end::Event;

constexpr int kQuickExitMs = 5000;
// Requests the tool sent before it ended may still be read just after.
constexpr int kInFlightMs = 500;
// Beyond a step's due time, for a test to see that it never came.
constexpr int kNothingCameMs = 3000;

// Over the next 20 s, once a step has settled, the collection page's
// one-second timer keeps its pace, and the page is never told it is hidden.
void ExpectCollectingAtFullSpeed(Session& session) {
  Pause(2000);
  const qint64 from_ms = session.Now();
  Pause(20000);
  const qint64 to_ms = session.Now();
  const QList<Event> progress = session.Progress(from_ms, to_ms);
  const qint64 seconds = (to_ms - from_ms) / 1000;
  EXPECT_GE(progress.size(), seconds - 2) << session.Describe();
  EXPECT_LE(progress.size(), seconds + 1) << session.Describe();
  qint64 previous = from_ms;
  qint64 longest_gap = 0;
  QStringList not_visible;
  for (const Event& event : progress) {
    longest_gap = std::max(longest_gap, event.ms - previous);
    previous = event.ms;
    if (!event.what.endsWith(u" visible"_s)) not_visible << event.what;
  }
  EXPECT_LT(longest_gap, 2000) << session.Describe();
  EXPECT_EQ(not_visible, QStringList());
}

// Collecting 1 minute, interval 1 minute: a cycle (about 110 s) is longer than
// the interval. The first cycle's end arms the interval, so the second starts
// a minute later; the interval falls due inside each cycle from then on, and
// the next cycle starts as soon as the one before has loaded its home page.
TEST(Cycle, CyclesKeepTheirScheduleAndAnIntervalShorterThanACycleRunsThemBackToBack) {
  Session session(u"1"_s, u"1"_s, kSchedulePace);
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();

  // Each step after the one before it: the 5 s page wait, the 60 s collecting
  // phase, the channel page's second then first button 5 s and 25 s after its
  // load, the home address 20 s later, and the next cycle one interval after.
  const QList<Step> cycle = {
      {u"press collect:start"_s, 5000},
      {u"press collect:stop"_s, 60000},
      {u"load channels"_s, 0},
      {u"press channels:make-all"_s, 5000},
      {u"press channels:update"_s, 20000},
      {u"load home"_s, 20000},
  };
  QList<Step> steps = {{u"load collect"_s, 0}};
  steps << cycle << Step{u"load collect"_s, 60000} << cycle << Step{u"load collect"_s, 0} << cycle;
  ASSERT_NO_FATAL_FAILURE(ExpectSchedule(
      session, pressed_at, steps, [&] { return session.Actions(pressed_at); },
      [&](qsizetype i) {
        if (i == 1) {
          Pause(kSchedulePace.Real(5000));
          EXPECT_TRUE(SaveScreenshot(u"e2e-cycle-countdown.png"_s));
        } else if (i == 6) {
          Pause(kPaintSettleMs);
          EXPECT_TRUE(SaveScreenshot(u"e2e-cycle-end.png"_s));
        }
      }));
  // The page collected only between its two presses.
  const QList<Event> actions = session.Actions(pressed_at);
  EXPECT_TRUE(session.Progress(actions[2].ms + kInFlightMs, actions[7].ms).isEmpty())
      << session.Describe();
  EXPECT_FALSE(session.Progress(actions[1].ms, actions[2].ms).isEmpty()) << session.Describe();

  // Every cycle generated and was journalled ok; the firings inside the
  // second and third were held, then dropped, and no alert was ever raised.
  QString journal;
  EXPECT_TRUE(WaitFor(
      [&] {
        journal = JournalOf(session);
        return journal.contains(u"\tcycle=3\tend\t"_s);
      },
      kSlackMs))
      << journal.toStdString();
  for (int number : {1, 2, 3}) {
    EXPECT_TRUE(CycleLines(journal, number).contains(u"end\tok"_s)) << number << "\n"
                                                                    << journal.toStdString();
  }
  EXPECT_TRUE(CycleLines(journal, 2).contains(u"interval\theld"_s)) << journal.toStdString();
  EXPECT_TRUE(CycleLines(journal, 3).contains(u"interval\theld"_s)) << journal.toStdString();
  EXPECT_TRUE(CycleLines(journal, 3).contains(u"interval\tdropped"_s)) << journal.toStdString();
  EXPECT_FALSE(journal.contains(u"\talert\t"_s)) << journal.toStdString();
  QFile kept(QDir(QStringLiteral(TEST_OUTPUT_DIR)).filePath(u"journal-back-to-back.log"_s));
  if (kept.open(QIODevice::WriteOnly)) kept.write(journal.toUtf8());
}

// Closing the window while the cycle waits ends the program at once with 0,
// and nothing more reaches the back end.
struct CloseCase {
  const char* name;
  const char* round_minutes;
  const char* close_after;  // the recorded event the close follows
  bool with_close_button;   // else Esc
};

void PrintTo(const CloseCase& which, std::ostream* out) { *out << which.name; }

class CloseDuringCycle : public testing::TestWithParam<CloseCase> {};

TEST_P(CloseDuringCycle, EndsWithZeroAndNothingFollows) {
  const CloseCase& which = GetParam();
  Session session(QString::fromLatin1(which.round_minutes), u"1"_s, kSchedulePace);
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();
  const qint64 due_at =
      session.AwaitEvent(QString::fromLatin1(which.close_after), pressed_at, 30000);
  ASSERT_GE(due_at, 0) << session.Describe();
  Pause(kSchedulePace.Real(2000));

  const qint64 closed_at = session.Now();
  if (which.with_close_button) {
    ASSERT_TRUE(session.Press(u"图形按钮2"_s));
  } else {
    ASSERT_TRUE(PressKey(session.window(), u"Escape"_s));
  }
  ASSERT_EQ(session.tool().AwaitExit(kQuickExitMs), 0) << session.Describe();
  const qint64 ended_at = session.Now();
  std::cout << "ended " << ended_at - closed_at << " ms after the close\n";

  // Past the step the wait was for (except the countdown's end).
  Pause(kSchedulePace.Real(20000) + kNothingCameMs);
  for (const Event& event : session.back_end().Recording()) {
    EXPECT_LE(event.ms, ended_at + kInFlightMs)
        << "after the end: " << event.what.toStdString() << session.Describe();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cycle, CloseDuringCycle,
    testing::Values(CloseCase{"InThePageLoadWait", "1", "load collect", false},
                    CloseCase{"InTheCountdown", "1", "press collect:start", false},
                    // 0 minutes of collecting goes straight on to generating.
                    CloseCase{"InAGenerationWait", "0", "press channels:make-all", true}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST(Cycle, MinimisedWindowKeepsTheCollectionPageRunning) {
  // Without a window manager a minimised window stays mapped, and the test
  // would show nothing.
  WindowManager window_manager;
  ASSERT_TRUE(window_manager.Ready());
  // Real time: the page's own one-second timer is what is measured, through a
  // collecting phase that must outlast the measurement.
  Session session(u"1"_s, u"1"_s, kRealTime);
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();
  ASSERT_GE(session.AwaitEvent(u"press collect:start"_s, pressed_at, 15000), 0)
      << session.Describe();
  ASSERT_TRUE(session.Press(u"图形按钮1"_s));
  ASSERT_TRUE(
      WaitFor([&] { return !VisibleWindowsOf(session.tool().Pid()).contains(session.window()); },
              kWindowBoundMs))
      << "the window was not minimised";
  ExpectCollectingAtFullSpeed(session);
}

// 停止挂机, or 修改配置 answered 是, while the cycle runs: the login page
// loads and nothing else follows, neither the steps of the round under way
// nor a next round.
struct StopCase {
  const char* name;
  const char* after;   // the event the stop waits for, 2 s on
  bool edit_settings;  // else 停止挂机
  int quiet_ms;        // of the schedule after the event: past the next round's start
};

void PrintTo(const StopCase& which, std::ostream* out) { *out << which.name; }

class StopDuringCycle : public testing::TestWithParam<StopCase> {};

TEST_P(StopDuringCycle, LoadsTheLoginPageAndNothingFollows) {
  const StopCase& which = GetParam();
  // 0 minutes of collecting: the generation phase follows at once.
  Session session(u"0"_s, u"1"_s, kSchedulePace);
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();
  const qint64 due_at = session.AwaitEvent(QString::fromLatin1(which.after), pressed_at,
                                           kSchedulePace.Real(70000) + kSlackMs);
  ASSERT_GE(due_at, 0) << session.Describe();
  Pause(kSchedulePace.Real(2000));

  const qint64 stopped_at = session.Now();
  if (which.edit_settings) {
    ASSERT_TRUE(session.Press(u"修改配置"_s));
    const QString question = session.tool().AwaitOtherWindow(session.window());
    ASSERT_FALSE(question.isEmpty()) << session.Describe();
    EXPECT_EQ(WindowName(question), u"提醒"_s);
    ASSERT_TRUE(PressKey(question, u"alt+y"_s));
  } else {
    ASSERT_TRUE(session.Press(u"停止挂机"_s));
  }
  ASSERT_GE(session.AwaitEvent(u"load login"_s, stopped_at, kRequestBoundMs), 0)
      << session.Describe();
  Pause(kPaintSettleMs);
  EXPECT_TRUE(SaveScreenshot(u"e2e-stopped-%1.png"_s.arg(QLatin1String(which.name))));

  Pause(static_cast<int>(due_at + kSchedulePace.Real(which.quiet_ms) + kNothingCameMs -
                         session.Now()));
  EXPECT_EQ(session.ActionNames(stopped_at), QStringList{u"load login"_s}) << session.Describe();
}

// With 0 minutes of collecting the channel page's second button is pressed
// 11 s after 开始挂机, its first 20 s later, the home address loads 20 s after
// that and the next round 60 s on.
INSTANTIATE_TEST_SUITE_P(
    Cycle, StopDuringCycle,
    testing::Values(StopCase{"StopButtonAfterARound", "load home", false, 60000},
                    StopCase{"EditSettingsAnsweredYesAfterARound", "load home", true, 60000},
                    // The round's own steps would follow: the first button,
                    // the home address and the next round.
                    StopCase{"StopButtonInAGenerationWait", "press channels:make-all", false,
                             100000}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// The back end forgets the operator's session: every page the cycle loads is
// sent on to the login page, where nothing is pressed, so no empty log-in is
// ever submitted, and the rounds keep their schedule.
TEST(Cycle, SessionsLostTheRoundsGoOnAndNoEmptyLogInIsSubmitted) {
  // 0 minutes of collecting: the generation phase follows at once.
  Session session(u"0"_s, u"1"_s, kSchedulePace);
  ASSERT_TRUE(session.LogIn());
  session.back_end().DropSessions();
  const qint64 pressed_at = session.PressStart();

  const QList<Step> steps = {
      {u"denied /collect"_s, 0},
      {u"load login"_s, 0},
      {u"denied /generate/channels"_s, 6000},
      {u"load login"_s, 0},
      {u"denied /generate/home"_s, 45000},
      {u"load login"_s, 0},
      {u"denied /collect"_s, 60000},
      {u"load login"_s, 0},
  };
  ASSERT_NO_FATAL_FAILURE(
      ExpectSchedule(session, pressed_at, steps, [&] { return session.Actions(pressed_at); }));
  // The next round's press of 开始采集 is due 5 s on.
  Pause(kSchedulePace.Real(5000) + kNothingCameMs);
  QStringList pressed_or_refused;
  for (const Event& event : session.Actions(pressed_at)) {
    if (event.what.startsWith(u"press "_s) || event.what == u"login refused"_s) {
      pressed_or_refused << event.what;
    }
  }
  EXPECT_EQ(pressed_or_refused, QStringList()) << session.Describe();
}

TEST(Cycle, BackEndDownDuringACycleThenBackTheNextCycleRuns) {
  // 0 minutes of collecting: the generation phase follows at once.
  Session session(u"0"_s, u"1"_s, kSchedulePace);
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();
  const qint64 channels_at =
      session.AwaitEvent(u"load channels"_s, pressed_at, kSchedulePace.Real(6000) + kSlackMs);
  ASSERT_GE(channels_at, 0) << session.Describe();

  // Down for both generation presses and the home address.
  session.back_end().GoDown();
  Pause(static_cast<int>(channels_at + kSchedulePace.Real(50000) - session.Now()));
  EXPECT_TRUE(SaveScreenshot(u"e2e-back-end-down.png"_s));
  const qint64 back_at = session.Now();
  ASSERT_TRUE(session.back_end().ComeBack());

  // The interval was armed on time all the same, 45 s after the channel load.
  const qint64 next_at =
      session.AwaitEvent(u"load collect"_s, back_at, kSchedulePace.Real(60000) + kSlackMs);
  ASSERT_GE(next_at, 0) << session.Describe();
  EXPECT_NEAR(next_at - channels_at, kSchedulePace.Real(105000), kSchedulePace.Tolerance())
      << session.Describe();
  ASSERT_GE(session.AwaitEvent(u"press channels:make-all"_s, next_at,
                               kSchedulePace.Real(11000) + kSlackMs),
            0)
      << session.Describe();

  EXPECT_EQ(session.ActionNames(back_at),
            (QStringList{u"load collect"_s, u"press collect:start"_s, u"press collect:stop"_s,
                         u"load channels"_s, u"press channels:make-all"_s}))
      << session.Describe();
}

QByteArray CommandLineOf(qint64 pid) {
  QFile command_line(u"/proc/%1/cmdline"_s.arg(pid));
  return command_line.open(QIODevice::ReadOnly) ? command_line.readAll() : QByteArray();
}

qint64 ParentOf(qint64 pid) {
  QFile stat(u"/proc/%1/stat"_s.arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  return fields.size() > 1 ? fields[1].toLongLong() : -1;
}

// Every process below the tool, each with its parent; each parent is read once.
QHash<qint64, qint64> ProcessesBelow(qint64 tool_pid) {
  QHash<qint64, qint64> parents;
  for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
    bool numeric = false;
    const qint64 pid = entry.toLongLong(&numeric);
    if (numeric) parents.insert(pid, ParentOf(pid));
  }
  QHash<qint64, qint64> below;
  for (auto process = parents.cbegin(); process != parents.cend(); ++process) {
    for (qint64 up = process.value(); up > 1; up = parents.value(up, -1)) {
      if (up == tool_pid) {
        below.insert(process.key(), process.value());
        break;
      }
    }
  }
  return below;
}

// The renderer processes below the tool: those forked by one of its zygote
// processes (they keep the zygote's command line).
QList<qint64> RenderersOf(qint64 tool_pid) {
  const QHash<qint64, qint64> below = ProcessesBelow(tool_pid);
  QList<qint64> zygotes;
  for (auto process = below.cbegin(); process != below.cend(); ++process) {
    if (CommandLineOf(process.key()).contains("--type=zygote")) zygotes << process.key();
  }
  QList<qint64> renderers;
  for (qint64 pid : zygotes) {
    if (zygotes.contains(below.value(pid))) renderers << pid;
  }
  return renderers;
}

// Where in the cycle every renderer is killed, and what must follow from then
// on, in exactly this order.
struct CrashCase {
  const char* name;
  const char* after;  // the event the kill waits for, 1.5 s of the schedule on
  QStringList then;
  int within_ms;  // of the schedule
};

void PrintTo(const CrashCase& which, std::ostream* out) { *out << which.name; }

class RendererCrashDuringCycle : public testing::TestWithParam<CrashCase> {};

TEST_P(RendererCrashDuringCycle, TheCycleCarriesOn) {
  const CrashCase& which = GetParam();
  // 0 minutes of collecting: the generation phase follows at once.
  Session session(u"0"_s, u"1"_s, kSchedulePace);
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();
  ASSERT_GE(session.AwaitEvent(QString::fromLatin1(which.after), pressed_at,
                               kSchedulePace.Real(70000) + kSlackMs),
            0)
      << session.Describe();
  Pause(kSchedulePace.Real(1500));

  const QList<qint64> renderers = RenderersOf(session.tool().Pid());
  ASSERT_FALSE(renderers.isEmpty()) << session.Describe();
  const qint64 crashed_at = session.Now();
  for (qint64 pid : renderers) ::kill(static_cast<pid_t>(pid), SIGKILL);

  ASSERT_GE(session.AwaitEvent(which.then.last(), crashed_at,
                               kSchedulePace.Real(which.within_ms) + kSlackMs),
            0)
      << session.Describe();
  EXPECT_EQ(session.ActionNames(crashed_at), which.then) << session.Describe();
}

INSTANTIATE_TEST_SUITE_P(Cycle, RendererCrashDuringCycle,
                         testing::Values(
                             // In the wait before 开始采集: the page the press needs is gone, and
                             // the round goes on without it.
                             CrashCase{"InTheWaitBeforeThePress",
                                       "load collect",
                                       {u"load channels"_s, u"press channels:make-all"_s,
                                        u"press channels:update"_s, u"load home"_s},
                                       60000},
                             // Idle between rounds, the home address shown: the next round loads
                             // and presses as ever.
                             CrashCase{"IdleBetweenRounds",
                                       "load home",
                                       {u"load collect"_s, u"press collect:start"_s,
                                        u"press collect:stop"_s, u"load channels"_s},
                                       66000}),
                         [](const testing::TestParamInfo<CrashCase>& info) {
                           return std::string(info.param.name);
                         });

// Whether `expected` were recorded in this order, other events allowed between.
bool RecordedInOrder(const QList<Event>& actions, const QStringList& expected) {
  qsizetype next = 0;
  for (const Event& event : actions) {
    if (next < expected.size() && event.what == expected[next]) ++next;
  }
  return next == expected.size();
}

void PrintActions(const QList<Event>& actions, qint64 from_ms) {
  for (const Event& event : actions) {
    std::cout << "+" << event.ms - from_ms << " ms  " << event.what.toStdString() << '\n';
  }
}

// A page that opens an alert as it loads, while the cycle runs: the alert is
// shown without waiting for anyone, and the cycle's later steps and its next
// round still reach the back end.
struct AlertCase {
  const char* name;
  const char* collect_path;
  const char* channels_path;
  const char* alert;  // as the back end records it
  QStringList then;   // in this order after the alert, other events allowed between
  int next_round_ms;  // when the last of `then` is due after 开始挂机, of the schedule
};

void PrintTo(const AlertCase& which, std::ostream* out) { *out << which.name; }

class PageAlertDuringCycle : public testing::TestWithParam<AlertCase> {};

TEST_P(PageAlertDuringCycle, LaterStepsAndTheNextRoundStillRun) {
  const AlertCase& which = GetParam();
  // 0 minutes of collecting: the generation phase follows at once.
  Session session(u"0"_s, u"1"_s, kSchedulePace, QString::fromLatin1(which.collect_path),
                  QString::fromLatin1(which.channels_path));
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();
  const qint64 alerted_at = session.AwaitEvent(QString::fromLatin1(which.alert), pressed_at, 20000);
  ASSERT_GE(alerted_at, 0) << "the page never opened its alert" << session.Describe();
  Pause(3000);
  EXPECT_TRUE(SaveScreenshot(u"e2e-alert-%1.png"_s.arg(QLatin1String(which.name))));
  // The operator still reads what the page said, in a box that holds nothing up.
  QStringList shown;
  for (const QString& window : VisibleWindowsOf(session.tool().Pid())) shown << WindowName(window);
  EXPECT_TRUE(shown.contains(u"网页消息"_s)) << shown.join(u" | "_s).toStdString();

  // Slack on top of the schedule, as in every test here.
  const bool all_ran =
      WaitFor([&] { return RecordedInOrder(session.Actions(alerted_at), which.then); },
              static_cast<int>(pressed_at + kSchedulePace.Real(which.next_round_ms) + 2 * kSlackMs -
                               session.Now()));
  PrintActions(session.Actions(pressed_at), pressed_at);
  QStringList windows;
  for (const QString& window : VisibleWindowsOf(session.tool().Pid())) {
    windows << WindowName(window);
  }
  EXPECT_TRUE(all_ran) << "expected in order after the alert: "
                       << which.then.join(u", "_s).toStdString()
                       << "\nwindows of the tool: " << windows.join(u" | "_s).toStdString()
                       << session.Describe();
  if (!all_ran) SaveScreenshot(u"e2e-alert-%1-stuck.png"_s.arg(QLatin1String(which.name)));
}

// With 0 minutes of collecting the collection page loads on the press, the
// channel page 6 s later, the home address 45 s after that and the next round
// one minute on, with its press of 开始采集 5 s later.
INSTANTIATE_TEST_SUITE_P(
    Cycle, PageAlertDuringCycle,
    testing::Values(AlertCase{"CollectionPage",
                              "/collect?alert=1",
                              "/generate/channels",
                              "alert collect",
                              {u"load channels"_s, u"press channels:make-all"_s,
                               u"press channels:update"_s, u"load home"_s, u"load collect"_s},
                              111000},
                    // The next round's collection page has no alert, and is pressed.
                    AlertCase{"ChannelPage",
                              "/collect",
                              "/generate/channels?alert=1",
                              "alert channels",
                              {u"load home"_s, u"load collect"_s, u"press collect:start"_s},
                              116000}),
    [](const testing::TestParamInfo<AlertCase>& info) { return std::string(info.param.name); });

TEST(Cycle, SlowBackEndEveryLoadStaysOnScheduleIntoTheNextRound) {
  // 0 minutes of collecting: the generation phase follows at once.
  Session session(u"0"_s, u"1"_s, kSchedulePace);
  ASSERT_TRUE(session.LogIn());
  // Slower than the page wait, as in real time.
  session.back_end().SetPageDelay(kSchedulePace.Real(10000));
  const qint64 pressed_at = session.PressStart();

  // The tool's waits do not stretch while pages are in flight, and no call
  // into a page hangs on one: each load is asked for on time. The collection
  // page is given up for the channel page before it comes.
  const QList<Step> steps = {
      {u"load collect"_s, 0},
      {u"load channels"_s, 6000},  // the page wait and the first
                                   // countdown tick
      {u"answer channels"_s, 10000},
      {u"load home"_s, 35000},
      {u"answer home"_s, 10000},
      {u"load collect"_s, 50000},
  };
  ExpectSchedule(session, pressed_at, steps, [&] {
    QList<Event> loads_and_answers;
    for (const Event& event : session.Actions(pressed_at)) {
      if (event.what.startsWith(u"load "_s) || event.what.startsWith(u"answer "_s)) {
        loads_and_answers << event;
      }
    }
    return loads_and_answers;
  });
}

// Between rounds the page sleeps: its renderer ends once the home address has
// loaded and stayed quiet, and the next round wakes it to load and press as
// ever. Waking asks the back end for nothing but the next round's pages: the
// home address (whose load generates the home page) is not fetched again.
TEST(Cycle, BetweenRoundsThePageSleepsAndTheNextRoundWakesIt) {
  Session session(u"0"_s, u"1"_s, kSchedulePace);
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();
  const qint64 home_at =
      session.AwaitEvent(u"load home"_s, pressed_at, kSchedulePace.Real(70000) + kSlackMs);
  ASSERT_GE(home_at, 0) << session.Describe();
  // Nothing here runs unsandboxed, so no zygote waits to start such a process.
  const QHash<qint64, qint64> below = ProcessesBelow(session.tool().Pid());
  ASSERT_FALSE(below.isEmpty());
  for (qint64 pid : below.keys()) {
    EXPECT_FALSE(CommandLineOf(pid).contains("--no-zygote-sandbox")) << "process " << pid;
  }
  ASSERT_TRUE(WaitFor([&] { return RenderersOf(session.tool().Pid()).isEmpty(); },
                      kSchedulePace.Real(30000)))
      << "the page did not sleep" << session.Describe();
  const qint64 asleep_at = session.Now();

  ASSERT_GE(session.AwaitEvent(u"press channels:update"_s, asleep_at,
                               kSchedulePace.Real(60000 + 50000) + kSlackMs),
            0)
      << session.Describe();
  EXPECT_EQ(session.ActionNames(home_at),
            (QStringList{u"load home"_s, u"load collect"_s, u"press collect:start"_s,
                         u"press collect:stop"_s, u"load channels"_s, u"press channels:make-all"_s,
                         u"press channels:update"_s}))
      << session.Describe();
}

// The sleeping page never stands between the operator and the back end: a
// click on it wakes it at once onto the login page (the home address, whose
// load generates the home page, is not fetched again).
TEST(Cycle, AClickOnTheSleepingPageWakesItOntoTheLoginPage) {
  Session session(u"0"_s, u"1"_s, kSchedulePace);
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();
  const qint64 home_at =
      session.AwaitEvent(u"load home"_s, pressed_at, kSchedulePace.Real(70000) + kSlackMs);
  ASSERT_GE(home_at, 0) << session.Describe();
  ASSERT_TRUE(WaitFor([&] { return RenderersOf(session.tool().Pid()).isEmpty(); },
                      kSchedulePace.Real(30000)))
      << "the page did not sleep" << session.Describe();
  const qint64 asleep_at = session.Now();

  ASSERT_TRUE(session.Press(u"超文本浏览框"_s));
  // Far sooner than the wake-up ahead of the next round, 10 s of the schedule before it.
  EXPECT_GE(session.AwaitEvent(u"load login"_s, asleep_at, 5000), 0) << session.Describe();
  EXPECT_FALSE(RenderersOf(session.tool().Pid()).isEmpty());
  EXPECT_EQ(session.ActionNames(home_at), (QStringList{u"load home"_s, u"load login"_s}))
      << session.Describe();
}

}  // namespace

namespace {

// A back end whose sessions end after 30 s (real time) without a request.
// Rounds of some 50 s of the schedule start every two or three minutes (40 or
// 60 s of real time): the first rest is the whole interval, the later ones
// the interval less a round (23 or 43 s).
constexpr int kIdleTimeoutMs = 30000;  // real time
constexpr int kRoundMs = 50000;        // the schedule's: a round of 0 minutes' collecting

// Writes site.ini with the keep-alive of the back end's admin index, every minute.
bool KeepAliveEveryMinute(Session& session) {
  return WriteFile(
      QDir(session.tool().SiteFolder()).filePath(u"site.ini"_s),
      u"[session]\nkeepalive=%1\nevery=1\n"_s.arg(session.back_end().Url(u"/admin"_s)).toUtf8());
}

// The journal once it has `line_part`, waiting up to `bound_ms`.
QString JournalOnceItHas(Session& session, const QString& line_part, int bound_ms) {
  QString journal;
  WaitFor(
      [&] {
        journal = JournalOf(session);
        return journal.contains(line_part);
      },
      bound_ms);
  return journal;
}

void KeepJournal(const QString& journal, const QString& name) {
  QFile kept(QDir(QStringLiteral(TEST_OUTPUT_DIR)).filePath(name));
  if (kept.open(QIODevice::WriteOnly)) kept.write(journal.toUtf8());
}

// Today's behaviour, pinned: with no keep-alive, the session ends during the
// rest and the next round finds the login page.
TEST(KeepAlive, WithoutItTheRoundAfterALongRestIsLoggedOut) {
  Session session(u"0"_s, u"2"_s, kSchedulePace);
  session.back_end().SetIdleTimeout(kIdleTimeoutMs);
  ASSERT_TRUE(session.LogIn());
  session.PressStart();
  const QString journal = JournalOnceItHas(
      session, u"\tcycle=2\tend\t"_s, kSchedulePace.Real(2 * kRoundMs + 120000) + 2 * kSlackMs);
  KeepJournal(journal, u"journal-keepalive-without.log"_s);
  EXPECT_TRUE(CycleLines(journal, 1).contains(u"end\tok"_s)) << journal.toStdString();
  EXPECT_TRUE(CycleLines(journal, 2).contains(u"end\tlogged-out"_s)) << journal.toStdString();
  EXPECT_FALSE(journal.contains(u"\tkeepalive\t"_s)) << journal.toStdString();
}

// A keep-alive shorter than the back end's idle time keeps the log-in over
// three rounds whose every rest is longer than that time, and between them the
// page still sleeps: the back end hears nothing but the keep-alive's admin
// index, and no renderer outlives a keep-alive.
TEST(KeepAlive, KeepsTheLogInBetweenRoundsWhileThePageSleeps) {
  Session session(u"0"_s, u"3"_s, kSchedulePace);
  session.back_end().SetIdleTimeout(kIdleTimeoutMs);
  ASSERT_TRUE(KeepAliveEveryMinute(session));
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();
  const qint64 home_at =
      session.AwaitEvent(u"load home"_s, pressed_at, kSchedulePace.Real(kRoundMs) + kSlackMs);
  ASSERT_GE(home_at, 0) << session.Describe();
  ASSERT_TRUE(WaitFor([&] { return RenderersOf(session.tool().Pid()).isEmpty(); },
                      kSchedulePace.Real(30000)))
      << "the page did not sleep" << session.Describe();
  const qint64 kept_at =
      session.AwaitEvent(u"load admin"_s, home_at, kSchedulePace.Real(60000) + kSlackMs);
  ASSERT_GE(kept_at, 0) << session.Describe();
  // The page asleep, the renderers now are the keep-alive's. On a loaded
  // machine its load can take many seconds (the next keep-alive or the round's
  // wake may come first), but its page goes by the load's own bound, and its
  // renderer with it.
  QList<qint64> keepalive_renderers;
  WaitFor(
      [&] {
        keepalive_renderers = RenderersOf(session.tool().Pid());
        return !keepalive_renderers.isEmpty();
      },
      2000);
  EXPECT_TRUE(WaitFor(
      [&] {
        const QList<qint64> now = RenderersOf(session.tool().Pid());
        return std::none_of(keepalive_renderers.cbegin(), keepalive_renderers.cend(),
                            [&](qint64 pid) { return now.contains(pid); });
      },
      platform::BrowserBox::kAsideBoundMs + kSlackMs))
      << "a renderer outlived the keep-alive" << session.Describe();
  const qint64 next_at =
      session.AwaitEvent(u"load collect"_s, home_at, kSchedulePace.Real(180000) + kSlackMs);
  ASSERT_GE(next_at, 0) << session.Describe();
  QStringList between;
  for (const Event& event : session.Actions(home_at + 1)) {
    if (event.ms < next_at) between << event.what;
  }
  EXPECT_FALSE(between.isEmpty());
  EXPECT_EQ(between.filter(u"load admin"_s), between) << session.Describe();

  const QString journal = JournalOnceItHas(session, u"\tcycle=3\tend\t"_s,
                                           kSchedulePace.Real(kRoundMs + 180000) + 2 * kSlackMs);
  KeepJournal(journal, u"journal-keepalive-with.log"_s);
  for (int number : {1, 2, 3}) {
    EXPECT_TRUE(CycleLines(journal, number).contains(u"end\tok"_s)) << number << "\n"
                                                                    << journal.toStdString();
  }
  for (int number : {1, 2}) {
    const QStringList kept = CycleLines(journal, number).filter(u"keepalive\t"_s);
    EXPECT_FALSE(kept.isEmpty()) << number << "\n" << journal.toStdString();
    EXPECT_EQ(kept.filter(u"keepalive\tfinished\t"_s), kept) << journal.toStdString();
  }
  EXPECT_FALSE(journal.contains(u"\talert\t"_s)) << journal.toStdString();
  EXPECT_FALSE(session.back_end().Recording().isEmpty());
  for (const Event& event : session.back_end().Recording()) {
    EXPECT_NE(event.what, u"expired"_s) << session.Describe();
  }
}

// The session revoked during a rest: the keep-alive raises the alert before
// the next round, once; the operator's log-in by hand and the next keep-alive
// clear it.
TEST(KeepAlive, ALogInLostDuringTheRestIsAlertedAtOnceAndClearedByTheNext) {
  Session session(u"0"_s, u"3"_s, kSchedulePace);
  ASSERT_TRUE(KeepAliveEveryMinute(session));
  ASSERT_TRUE(session.LogIn());
  const qint64 pressed_at = session.PressStart();
  ASSERT_GE(session.AwaitEvent(u"load home"_s, pressed_at, kSchedulePace.Real(kRoundMs) + kSlackMs),
            0)
      << session.Describe();
  ASSERT_FALSE(JournalOnceItHas(session, u"\tcycle=1\tend\t"_s, kSlackMs).isEmpty());
  session.back_end().DropSessions();
  QString journal = JournalOnceItHas(session, u"\tcycle=1\talert\traised\t"_s,
                                     kSchedulePace.Real(60000) + kSlackMs);
  EXPECT_EQ(CycleLines(journal, 1).filter(u"keepalive\tlogged-out\t"_s).size(), 1)
      << journal.toStdString();
  EXPECT_TRUE(CycleLines(journal, 1).contains(u"alert\traised\tverdict=logged-out"_s))
      << journal.toStdString();
  EXPECT_FALSE(journal.contains(u"\tcycle=2\t"_s)) << "raised only at the next round\n"
                                                   << journal.toStdString();
  session.back_end().RestoreSessions();
  journal = JournalOnceItHas(session, u"\tcycle=1\talert\tcleared\t"_s,
                             kSchedulePace.Real(60000) + kSlackMs);
  KeepJournal(journal, u"journal-keepalive-revoked.log"_s);
  EXPECT_EQ(journal.count(u"\talert\traised\t"_s), 1) << journal.toStdString();
  EXPECT_TRUE(journal.contains(u"\tcycle=1\talert\tcleared\t"_s)) << journal.toStdString();
  EXPECT_FALSE(journal.contains(u"\tcycle=2\t"_s)) << journal.toStdString();
}

}  // namespace
