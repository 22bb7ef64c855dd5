// The alert command, run for real: small shell scripts written by each test
// record what they were handed, so a field lost, a shell between the page's
// texts and the command, a bound that does not hold or a report that never
// comes shows here.
#include "alerts/alert_command.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include "tests/support/child_process.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/alerts/alert_channel_support.h"

namespace {

using namespace alert_support;
using test_support::ReadBytes;
using test_support::operator<<;
using namespace Qt::Literals::StringLiterals;

// Writes each field it is handed, and each argument, to a file of its own
// beside it; says which event it ran for on its first line.
constexpr const char kRecorder[] = R"(#!/bin/sh
out=$(dirname "$0")
printf '%s' "$QUORVIN_EVENT" > "$out/EVENT"
printf '%s' "$QUORVIN_VERDICT" > "$out/VERDICT"
printf '%s' "$QUORVIN_SITE" > "$out/SITE"
printf '%s' "$QUORVIN_SITE_DIR" > "$out/SITE_DIR"
printf '%s' "$QUORVIN_SINCE" > "$out/SINCE"
printf '%s' "$QUORVIN_TEXT" > "$out/TEXT"
printf '%s' "${QUORVIN_LIVE_URL-unset}" > "$out/LIVE_URL"
n=0
for argument in "$@"; do n=$((n + 1)); printf '%s' "$argument" > "$out/arg$n"; done
printf '%s' "$n" > "$out/argc"
echo "ran $QUORVIN_EVENT"
echo "second line"
)";

class AlertCommandTest : public test_support::TempFolderTest {
 protected:
  void SetUp() override {
    alert_support::EnsureApplication();
    TempFolderTest::SetUp();
  }

  alerts::AlertSite Site(QString title = u"测试站点"_s, QString live_url = {}) const {
    return {std::move(title), u"shop"_s, QString::fromStdString(dir_), std::move(live_url)};
  }

  // An executable script in the test's folder.
  std::string Script(const std::string& name, const std::string& text) const {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
    return path;
  }

  std::string Field(const std::string& name) const { return ReadBytes(dir_ + "/" + name); }

  Deliveries report_;
};

struct EventCase {
  std::string name;
  bool test;  // a test event rather than a cycle's end
  cycle::Alert alert;
  cycle::Verdict verdict;
  int utc_offset_minutes;
  std::string event;
  std::string verdict_token;
  std::string since;  // empty: now, as ISO 8601 with its offset
  int64_t cycle;
  std::string text;
  std::string live_url = "";  // site.ini's [live] url=
};

class AlertCommandEvents : public AlertCommandTest,
                           public ::testing::WithParamInterface<EventCase> {};

TEST_P(AlertCommandEvents, EveryFieldReachesTheCommandExactly) {
  const EventCase& row = GetParam();
  alerts::AlertCommand command(Site(u"测试站点"_s, QString::fromStdString(row.live_url)),
                               Script("record.sh", kRecorder), &report_);
  // A failing cycle that raises nothing: a test carries the latest verdict.
  const auto failing = Ended(2, cycle::Verdict::kNoMatch, cycle::Alert::kNone);
  command.CycleEnded(failing.record, failing.end);
  if (row.test) {
    ASSERT_TRUE(command.SendTest(command.LatestVerdict()));
  } else {
    const auto ended =
        Ended(7, row.verdict, row.alert, {2026, 5, 1, 4, 5, 6, row.utc_offset_minutes});
    command.CycleEnded(ended.record, ended.end);
  }
  ASSERT_TRUE(report_.AwaitCount(1));
  const cycle::Delivery& delivery = report_.got.at(0);
  EXPECT_EQ(delivery.channel, "command");
  EXPECT_EQ(delivery.event, row.event);
  EXPECT_EQ(delivery.cycle, row.cycle);
  EXPECT_TRUE(delivery.ok);
  EXPECT_EQ(Detail(delivery, "exit"), "0");
  EXPECT_EQ(Detail(delivery, "output"), "ran " + row.event);
  EXPECT_EQ(command.Trouble(), "");

  EXPECT_EQ(Field("EVENT"), row.event);
  EXPECT_EQ(Field("VERDICT"), row.verdict_token);
  EXPECT_EQ(Field("SITE"), "shop");
  EXPECT_EQ(Field("SITE_DIR"), dir_);
  if (row.since.empty()) {
    EXPECT_TRUE(
        QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"_s)
            .match(QString::fromStdString(Field("SINCE")))
            .hasMatch())
        << Field("SINCE");
  } else {
    EXPECT_EQ(Field("SINCE"), row.since);
  }
  EXPECT_EQ(Field("TEXT"), row.text);
  EXPECT_EQ(Field("LIVE_URL"), row.live_url.empty() ? "unset" : row.live_url);
  EXPECT_EQ(Field("argc"), "0");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AlertCommandEvents, ::testing::Values(
  EventCase{"raised_carries_the_failing_verdict_and_its_cycles_start", false, cycle::Alert::kRaise, cycle::Verdict::kLoggedOut, 480, "raised", "logged-out", "2026-05-01T04:05:06+08:00", 7, u8"测试站点：采集异常。后台已退出登录，按钮未按（logged-out），自 2026-05-01 04:05 起。"},
  EventCase{"cleared_carries_ok_and_an_offset_west_of_utc", false, cycle::Alert::kCleared, cycle::Verdict::kOk, -330, "cleared", "ok", "2026-05-01T04:05:06-05:30", 7, u8"测试站点：采集已恢复。最近一轮采集已正常完成。"},
  EventCase{"test_carries_the_latest_verdict_now_and_cycle_0", true, cycle::Alert::kNone, cycle::Verdict::kOk, 0, "test", "no-match", "", 0, u8"测试站点：测试提醒。这是一条测试提醒，无需处理。"},
  EventCase{"raised_leads_to_the_live_view", false, cycle::Alert::kRaise, cycle::Verdict::kLoggedOut, 480, "raised", "logged-out", "2026-05-01T04:05:06+08:00", 7, u8"测试站点：采集异常。后台已退出登录，按钮未按（logged-out），自 2026-05-01 04:05 起。远程处理：https://ops.example.test/live/shop/", "https://ops.example.test/live/shop/"},
  EventCase{"cleared_names_the_live_view_only_in_its_field", false, cycle::Alert::kCleared, cycle::Verdict::kOk, 480, "cleared", "ok", "2026-05-01T04:05:06+08:00", 7, u8"测试站点：采集已恢复。最近一轮采集已正常完成。", "https://ops.example.test/live/shop/"}
), RowName<EventCase>);
// clang-format on

// A keep-alive's raise and clear reach the command as a round's would, under
// the round before, since the keep-alive that found the log-in lost.
TEST_F(AlertCommandTest, AKeepAlivesRaiseAndClearReachTheCommand) {
  alerts::AlertCommand command(Site(), Script("record.sh", kRecorder), &report_);
  cycle::KeepAliveRecord keepalive;
  keepalive.cycle = 7;
  keepalive.step.kind = cycle::StepKind::kKeepAlive;
  keepalive.step.outcome = cycle::Outcome::kLoggedOut;
  keepalive.step.at.local = {2026, 5, 1, 4, 15, 6, 480};
  cycle::CycleEnd change;
  change.alert = cycle::Alert::kRaise;
  change.verdict = cycle::Verdict::kLoggedOut;
  command.KeepAliveMet(keepalive, change);
  ASSERT_TRUE(report_.AwaitCount(1));
  EXPECT_EQ(report_.got[0].cycle, 7);
  EXPECT_EQ(Field("EVENT"), "raised");
  EXPECT_EQ(Field("VERDICT"), "logged-out");
  EXPECT_EQ(Field("SINCE"), "2026-05-01T04:15:06+08:00");

  // A keep-alive that changed nothing is not handed on.
  keepalive.step.outcome = cycle::Outcome::kFinished;
  command.KeepAliveMet(keepalive, {});
  keepalive.step.at.local.minute = 25;
  change.alert = cycle::Alert::kCleared;
  change.verdict = cycle::Verdict::kOk;
  command.KeepAliveMet(keepalive, change);
  ASSERT_TRUE(report_.AwaitCount(2));
  EXPECT_EQ(report_.got.size(), 2u);
  EXPECT_EQ(Field("EVENT"), "cleared");
  EXPECT_EQ(Field("TEXT"), u8"测试站点：采集已恢复。保活访问已正常，后台登录已恢复。");
}

TEST_F(AlertCommandTest, PageTextsAndArgumentsAreDataNeverShellCode) {
  const std::string planted = dir_ + "/planted";
  const QString title = u"\"引号\" $(touch %1) `touch %1` ; touch %1\n第二行 '单引号' *"_s.arg(
      QString::fromStdString(planted));
  const std::string script = Script("record.sh", kRecorder);
  alerts::AlertCommand command(
      Site(title), script + " \"a  b\" \"$(touch " + planted + ")\" * ;touch", &report_);
  ASSERT_TRUE(command.SendTest(command.LatestVerdict()));
  ASSERT_TRUE(report_.AwaitCount(1));
  EXPECT_TRUE(report_.got[0].ok) << Detail(report_.got[0], "error");
  EXPECT_EQ(Field("TEXT"), (title + u"：测试提醒。这是一条测试提醒，无需处理。"_s).toStdString());
  EXPECT_EQ(Field("argc"), "4");
  EXPECT_EQ(Field("arg1"), "a  b");
  EXPECT_EQ(Field("arg2"), "$(touch " + planted + ")");
  EXPECT_EQ(Field("arg3"), "*");
  EXPECT_EQ(Field("arg4"), ";touch");
  EXPECT_FALSE(std::ifstream(planted).good()) << "a shell ran the page's text";
}

struct FailureCase {
  std::string name;
  std::string script;  // empty: a program that does not exist
  bool executable;
  bool ok;
  // Details, each value as it starts.
  std::vector<std::pair<std::string, std::string>> details;
};

// `text` `times` times over.
std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

class AlertCommandFailures : public AlertCommandTest,
                             public ::testing::WithParamInterface<FailureCase> {};

// Whatever the command left running is gone (a zombie waiting for its reaper
// counts as gone).
bool Gone(const std::string& pid) {
  std::string stat;
  try {
    stat = ReadBytes("/proc/" + pid + "/stat");
  } catch (const std::ios_base::failure&) {
    return true;  // it ended while its stat was read (ESRCH)
  }
  const std::size_t state = stat.rfind(") ");
  return stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z');
}

TEST_P(AlertCommandFailures, EachIsReportedAndNamedWithoutHoldingAnything) {
  const FailureCase& row = GetParam();
  const std::string program =
      row.script.empty() ? dir_ + "/no-such-program" : Script("command.sh", row.script);
  if (!row.executable) chmod(program.c_str(), 0644);
  alerts::AlertCommand command(Site(), program, &report_, 300);
  ASSERT_TRUE(command.SendTest(command.LatestVerdict()));
  EXPECT_TRUE(report_.got.empty()) << "reported before the loop ran";
  ASSERT_TRUE(report_.AwaitCount(1));
  const cycle::Delivery& delivery = report_.got[0];
  EXPECT_EQ(delivery.ok, row.ok);
  for (const auto& [key, start] : row.details) {
    EXPECT_EQ(Detail(delivery, key).rfind(start, 0), 0u) << key << "=" << Detail(delivery, key);
  }
  // Bounded, and never a character cut in two.
  const std::string output = Detail(delivery, "output");
  EXPECT_LE(output.size(), 200u);
  EXPECT_EQ(QString::fromStdString(output).toStdString(), output);
  EXPECT_EQ(command.Trouble(), row.ok ? "" : u8"提醒命令失败：" + program);
  const std::string child = Field("child");
  if (!child.empty()) {
    EXPECT_TRUE(test_support::WaitFor([&] { return Gone(child); }, 5000))
        << "still runs: " << child;
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, AlertCommandFailures, ::testing::Values(
  FailureCase{"missing_program_cannot_be_started", "", true, false, {{"error", "cannot be started"}}},
  FailureCase{"file_not_executable_cannot_be_started", "#!/bin/sh\nexit 0\n", false, false, {{"error", "cannot be started"}}},
  FailureCase{"non_zero_exit_fails_with_its_status_and_first_line", "#!/bin/sh\necho 'bad key'\necho more\nexit 3\n", true, false, {{"exit", "3"}, {"output", "bad key"}}},
  FailureCase{"never_ending_is_killed_at_its_bound_with_what_it_started", "#!/bin/sh\nsleep 60 &\nprintf '%s' $! > \"$(dirname \"$0\")/child\"\nwait\n", true, false, {{"error", "timed out after 0.3 s"}}},
  FailureCase{"session_of_its_own_is_killed_at_the_bound_too", "#!/bin/sh\nsetsid sleep 60 &\nprintf '%s' $! > \"$(dirname \"$0\")/child\"\nwait\n", true, false, {{"error", "timed out after 0.3 s"}}},
  FailureCase{"left_running_in_a_session_of_its_own_is_killed_at_the_bound", "#!/bin/sh\nsetsid sh -c 'sleep 60 & printf \"%s\" $! > \"$1/child\"' sh \"$(dirname \"$0\")\"\necho left\n", true, true, {{"exit", "0"}, {"output", "left"}}},
  FailureCase{"stopped_keeper_is_given_up_soon_after_the_bound_with_the_command", "#!/bin/sh\nprintf '%s' $$ > \"$(dirname \"$0\")/child\"\nkill -STOP $PPID\nexec sleep 60\n", true, false, {{"error", "timed out after 0.3 s, could not be ended"}}},
  FailureCase{"killed_keeper_takes_the_command_with_it_and_is_named", "#!/bin/sh\nprintf '%s' $$ > \"$(dirname \"$0\")/child\"\nkill -KILL $PPID\nexec sleep 60\n", true, false, {{"error", "its keeper process ended first"}}},
  FailureCase{"endless_output_is_killed_at_its_bound", "#!/bin/sh\nwhile :; do echo 'more'; done\n", true, false, {{"error", "timed out after 0.3 s"}}},
  FailureCase{"long_first_line_is_kept_to_200_bytes_of_whole_characters", "#!/bin/sh\ni=0\nwhile [ $i -lt 100 ]; do printf '" + std::string(u8"采") + "'; i=$((i + 1)); done\necho\n", true, true, {{"exit", "0"}, {"output", Repeat(u8"采", 66)}}}
), RowName<FailureCase>);
// clang-format on

// The tool under systemd: its own service variables, and descriptors that
// some library opened without close-on-exec (a pipe whose other end Chromium
// watches, say). None reaches the command or what it leaves running.
TEST_F(AlertCommandTest, HandsOnNoServiceVariableAndNoDescriptorOfTheTool) {
  const std::vector<std::string> service_variables = {
      "NOTIFY_SOCKET", "WATCHDOG_USEC",  "WATCHDOG_PID",  "LISTEN_FDS",
      "LISTEN_PID",    "LISTEN_FDNAMES", "JOURNAL_STREAM"};
  for (const std::string& name : service_variables) setenv(name.c_str(), "1", 1);
  setenv("QUORVIN_TEST_HANDED_ON", "kept", 1);
  int watched[2];
  ASSERT_EQ(pipe(watched), 0);  // not close-on-exec
  alerts::AlertCommand command(
      Site(),
      Script("dump.sh",
             "#!/bin/sh\nout=$(dirname \"$0\")\nsleep 60 &\nenv > \"$out/env\"\n"
             "exec ls -l /proc/self/fd > \"$out/fds\"\n"),
      &report_);
  ASSERT_TRUE(command.SendTest(command.LatestVerdict()));
  const bool reported = report_.AwaitCount(1);
  for (const std::string& name : service_variables) unsetenv(name.c_str());
  unsetenv("QUORVIN_TEST_HANDED_ON");
  ASSERT_TRUE(reported);
  EXPECT_TRUE(report_.got[0].ok) << Detail(report_.got[0], "error");

  const std::string environment = "\n" + Field("env");
  for (const std::string& name : service_variables) {
    EXPECT_EQ(environment.find("\n" + name + "="), std::string::npos) << name;
  }
  EXPECT_NE(environment.find("\nQUORVIN_TEST_HANDED_ON=kept\n"), std::string::npos);
  EXPECT_NE(environment.find("\nQUORVIN_EVENT=test\n"), std::string::npos);

  // "N -> target" for each; ls's own look into the folder aside.
  std::vector<std::string> descriptors;
  const QRegularExpression entry(u"(\\d+) -> (.*)$"_s, QRegularExpression::MultilineOption);
  for (auto match = entry.globalMatch(QString::fromStdString(Field("fds"))); match.hasNext();) {
    const QRegularExpressionMatch found = match.next();
    if (QRegularExpression(u"^/proc/\\d+/fd$"_s).match(found.captured(2)).hasMatch()) continue;
    descriptors.push_back(found.captured(1).toStdString());
  }
  EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2"})) << Field("fds");

  // The sleeper it left still runs (the bound is 30 s), yet holds nothing of
  // the tool's: the pipe ends when the tool closes its end.
  close(watched[1]);
  pollfd end{watched[0], POLLIN, 0};
  char byte = 0;
  EXPECT_TRUE(poll(&end, 1, 2000) == 1 && read(watched[0], &byte, 1) == 0)
      << "the command's leftovers hold the tool's pipe";
  close(watched[0]);
}

// The tool killed (kill -9, a crash) long before the bound: what the command
// left running in a session of its own goes with it.
TEST_F(AlertCommandTest, WhatTheCommandLeftRunningEndsWithTheTool) {
  const std::string script = Script(
      "leave.sh", "#!/bin/sh\nsetsid sleep 60 &\nprintf '%s' $! > \"$(dirname \"$0\")/child\"\n");
  const std::string killed = dir_ + "/killed";
  const int tool = test_support::ExitCodeInChild([&] {
    Deliveries report;
    alerts::AlertCommand command(Site(), script, &report);
    command.SendTest(command.LatestVerdict());
    report.AwaitCount(1);
    std::ofstream(killed) << "by itself";  // not by the watchdog
    raise(SIGKILL);
    return 0;
  });
  EXPECT_EQ(tool, -1) << "the tool was not killed";
  EXPECT_TRUE(std::ifstream(killed).good()) << "the tool hung until its watchdog";
  const std::string child = Field("child");
  ASSERT_FALSE(child.empty());
  EXPECT_TRUE(test_support::WaitFor([&] { return Gone(child); }, 5000)) << "still runs: " << child;
}

// A keeper that outlives the tool (busy ending what the command left, or told
// late: here a helper of the tool's holds the control end a while) holds none
// of the tool's stdin, stdout and stderr: a caller reading the tool's output,
// or the journal stream, sees its end when the tool ends.
TEST_F(AlertCommandTest, AKeeperOutlivingTheToolHoldsNoneOfItsStandardDescriptors) {
  const std::string script = Script(
      "start.sh", "#!/bin/sh\nprintf started > \"$(dirname \"$0\")/started\"\nexec sleep 60\n");
  int caller[2];
  ASSERT_EQ(pipe(caller), 0);
  const int tool = test_support::ExitCodeInChild([&] {
    dup2(caller[1], 1);
    dup2(caller[1], 2);
    close(caller[0]);
    close(caller[1]);
    alerts::AlertCommand command(Site(), script, nullptr);
    command.SendTest(command.LatestVerdict());
    const bool started = test_support::WaitFor([&] { return !Field("started").empty(); }, 5000);
    if (started && fork() == 0) {
      // Holds the control end (and nothing of the caller's) for 4 s.
      for (int standard = 0; standard < 3; ++standard) close(standard);
      sleep(4);
      _exit(0);
    }
    // Ended at once, as by a crash.
    _exit(started ? 0 : 1);
    return 1;
  });
  close(caller[1]);
  EXPECT_EQ(tool, 0) << "the command did not start";
  pollfd end{caller[0], POLLIN, 0};
  char byte = 0;
  EXPECT_TRUE(poll(&end, 1, 2000) == 1 && read(caller[0], &byte, 1) == 0)
      << "the keeper holds the tool's stdout";
  close(caller[0]);
}

// The tool's exit with runs whose keepers do not end: one wait for them all,
// not one after the other.
TEST_F(AlertCommandTest, EndingRunsThatDoNotEndWaitsOnceForAll) {
  const std::string stopped = dir_ + "/stopped";
  const std::string script =
      Script("stop-later.sh",
             "#!/bin/sh\nkeeper=$PPID\n(sleep 0.1; kill -STOP $keeper; echo $keeper >> '" +
                 stopped + "') >/dev/null 2>&1 &\necho left\n");
  auto command = std::make_unique<alerts::AlertCommand>(Site(), script, &report_);
  for (int run = 0; run < 3; ++run) ASSERT_TRUE(command->SendTest(command->LatestVerdict()));
  ASSERT_TRUE(report_.AwaitCount(3));
  std::vector<int> keepers;
  ASSERT_TRUE(test_support::WaitFor(
      [&] {
        keepers.clear();
        std::istringstream lines(ReadBytes(stopped));
        for (int pid = 0; lines >> pid;) keepers.push_back(pid);
        return keepers.size() == 3;
      },
      5000));
  QElapsedTimer ending;
  ending.start();
  command.reset();
  EXPECT_LT(ending.elapsed(), 2000) << "the runs were ended one after the other";
  for (const int keeper : keepers) {
    EXPECT_TRUE(Gone(std::to_string(keeper))) << "keeper " << keeper << " still there";
  }
}

TEST_F(AlertCommandTest, EventsRunOneAtATimeInTheirOrderAndTheCallReturnsAtOnce) {
  const std::string log = dir_ + "/log";
  const std::string script =
      Script("slow.sh", "#!/bin/sh\necho \"start $QUORVIN_EVENT\" >> '" + log +
                            "'\nsleep 0.2\necho \"end $QUORVIN_EVENT\" >> '" + log +
                            "'\necho \"$QUORVIN_EVENT\"\n");
  alerts::AlertCommand command(Site(), script, &report_);
  const auto raised = Ended(1, cycle::Verdict::kLoadFailed, cycle::Alert::kRaise);
  const auto cleared = Ended(2, cycle::Verdict::kOk, cycle::Alert::kCleared);
  command.CycleEnded(raised.record, raised.end);
  command.CycleEnded(cleared.record, cleared.end);
  ASSERT_TRUE(command.SendTest(command.LatestVerdict()));
  EXPECT_TRUE(report_.got.empty());
  EXPECT_FALSE(std::ifstream(log).good()) << "the command ran inside the cycle's call";

  ASSERT_TRUE(report_.AwaitCount(3));
  std::vector<std::string> outputs;
  for (const cycle::Delivery& delivery : report_.got) outputs.push_back(Detail(delivery, "output"));
  EXPECT_EQ(outputs, (std::vector<std::string>{"raised", "cleared", "test"}));
  EXPECT_EQ(report_.got[0].cycle, 1);
  EXPECT_EQ(report_.got[1].cycle, 2);
  EXPECT_EQ(ReadBytes(log),
            "start raised\nend raised\nstart cleared\nend cleared\nstart test\nend test\n");
}

TEST_F(AlertCommandTest, TroubleLastsUntilADeliverySucceedsAndUnsetSendsNothing) {
  alerts::AlertCommand command(Site(), Script("fail.sh", "#!/bin/sh\nexit 1\n"), &report_);
  ASSERT_TRUE(command.SendTest(command.LatestVerdict()));
  ASSERT_TRUE(report_.AwaitCount(1));
  EXPECT_NE(command.Trouble(), "");

  command.Configure(Script("pass.sh", "#!/bin/sh\nexit 0\n"));
  ASSERT_TRUE(command.SendTest(command.LatestVerdict()));
  ASSERT_TRUE(report_.AwaitCount(2));
  EXPECT_TRUE(report_.got[1].ok);
  EXPECT_EQ(command.Trouble(), "");

  command.Configure("");
  EXPECT_FALSE(command.SendTest(command.LatestVerdict()));
  const auto raised = Ended(3, cycle::Verdict::kLoadFailed, cycle::Alert::kRaise);
  command.CycleEnded(raised.record, raised.end);
  test_support::Pause(100);
  EXPECT_EQ(report_.got.size(), 2u);
}

}  // namespace

namespace {

// A restart while the alert is on: the raising goes out once the journal
// shows this channel did not take it, and never twice.
TEST_F(AlertCommandTest, AfterARestartOnlyARaisingTheChannelDidNotTakeIsSent) {
  const std::string script = Script("record.sh", kRecorder);
  cycle::JournalHistory history;
  history.cycles.push_back(Ended(3, cycle::Verdict::kLoggedOut, cycle::Alert::kNone).record);
  history.alert.last = cycle::Verdict::kLoggedOut;
  history.raised_by = cycle::Verdict::kLoggedOut;
  history.raised_cycle = 2;
  history.raised_at.local = {2026, 5, 1, 4, 5, 6, 480};
  for (const bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "taken before" : "not taken");
    history.raised_delivered_to = taken ? std::vector<std::string>{"webhook", "command"}
                                        : std::vector<std::string>{"webhook"};
    report_.got.clear();
    alerts::AlertCommand command(Site(), script, &report_);
    command.Restored(history);
    const bool sent = report_.AwaitCount(1, taken ? 500 : 10000);
    EXPECT_EQ(sent, !taken);
    if (!sent) continue;
    EXPECT_EQ(report_.got[0].event, "raised");
    EXPECT_EQ(report_.got[0].cycle, 2);
    EXPECT_EQ(Field("EVENT"), "raised");
    EXPECT_EQ(Field("VERDICT"), "logged-out");
    EXPECT_EQ(Field("SINCE"), "2026-05-01T04:05:06+08:00");
  }
}

}  // namespace
