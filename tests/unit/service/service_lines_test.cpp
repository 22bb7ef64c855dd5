// The system journal's lines and the service manager's status: each line's
// priority decides what `journalctl -p warning` lists, so the table pins every
// verdict's, and the exact text, so nothing beyond what was told gets in.
#include "service/service_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/row_names.h"

namespace {

using cycle::Alert;
using cycle::LocalTime;
using cycle::Verdict;
using service::Priority;
using test_support::RowName;
using test_support::operator<<;

// kMorning is the end time every status expectation formats, and only its hour and minute appear
// in the expected texts, as "09:14"; the rows that give a next time on the same day reuse its
// first three fields.
const LocalTime kMorning{2024, 5, 1, 9, 14, 7, 480};

// Ended builds the record CycleEndLines reads; number 12 is what every expected line prints as
// "cycle=12", and met is set apart from the verdict so that a stopped cycle can report what its
// steps met.
cycle::CycleRecord Ended(Verdict verdict, Verdict met) {
  cycle::CycleRecord cycle;
  cycle.number = 12;
  cycle.verdict = verdict;
  cycle.met = met;
  return cycle;
}

// Each row gives the verdict to both the record and the CycleEnd, but met only to the record,
// which lets the stopped row differ from its verdict.
struct EndCase {
  std::string name;
  Verdict verdict;
  Verdict met;
  Alert alert;
  // "<N>text" each
  std::vector<std::string> expected;
};

class CycleEndLinesTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(CycleEndLinesTest, GiveThePriorityAndTextOfEachLine) {
  // Every row gets 420 seconds of failure, yet only the cleared-alert row prints failed_for_s, so
  // the other rows prove the number is left out when no alert clears.
  cycle::CycleEnd end;
  end.verdict = GetParam().verdict;
  end.at.local = kMorning;
  end.alert = GetParam().alert;
  end.failed_for_s = 420;
  std::vector<std::string> written;
  for (const service::ServiceLine& line :
       service::CycleEndLines(Ended(GetParam().verdict, GetParam().met), end)) {
    // Each line is flattened to "<N>text" with the priority cast to its number (6 info, 5 notice,
    // 4 warning, 3 error, as the row names pair them), so one comparison checks priority, text and
    // order together.
    written.push_back("<" + std::to_string(static_cast<int>(line.priority)) + ">" + line.text);
  }
  // Vector equality also fails on an extra or missing line, so each row with no alert proves that
  // no alert line is emitted, and each alert row proves the alert line comes after the end line.
  EXPECT_EQ(written, GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Verdicts, CycleEndLinesTest,
    ::testing::Values(
        EndCase{"OkIsInfo", Verdict::kOk, Verdict::kOk, Alert::kNone, {"<6>cycle=12 end ok"}},
        EndCase{"LoggedOutIsAWarning", Verdict::kLoggedOut, Verdict::kLoggedOut, Alert::kNone, {"<4>cycle=12 end logged-out"}},
        EndCase{"NoMatchIsAWarning", Verdict::kNoMatch, Verdict::kNoMatch, Alert::kNone, {"<4>cycle=12 end no-match"}},
        EndCase{"LoadFailedIsAWarning", Verdict::kLoadFailed, Verdict::kLoadFailed, Alert::kNone, {"<4>cycle=12 end load-failed"}},
        EndCase{"RendererGoneIsAWarning", Verdict::kRendererGone, Verdict::kRendererGone, Alert::kNone, {"<4>cycle=12 end renderer-gone"}},
        EndCase{"CutShortIsANoticeNotAWarning", Verdict::kCutShort, Verdict::kOk, Alert::kNone, {"<5>cycle=12 end cut-short"}},
        EndCase{"StoppedAfterFailingStepsIsStillANoticeAndSaysWhatTheyMet", Verdict::kStopped, Verdict::kNoMatch, Alert::kNone, {"<5>cycle=12 end stopped met=no-match"}},
        EndCase{"RaisedAlertIsAnErrorAfterTheWarning", Verdict::kLoadFailed, Verdict::kLoadFailed, Alert::kRaise, {"<4>cycle=12 end load-failed", "<3>cycle=12 alert raised verdict=load-failed"}},
        EndCase{"ClearedAlertIsANoticeAfterTheOk", Verdict::kOk, Verdict::kOk, Alert::kCleared, {"<6>cycle=12 end ok", "<5>cycle=12 alert cleared failed_for_s=420"}}),
    RowName<EndCase>);
// clang-format on

struct TroubleCase {
  // The row's name is used by RowName to label the instantiated test.
  std::string name;
  std::string trouble;
  bool began;
  std::string expected;  // as written to the journal
};

class SinkTroubleLineTest : public ::testing::TestWithParam<TroubleCase> {};

// With true, Written gives the journal's form, a "<N>" prefix and a trailing newline; the last row
// shows an embedded newline written as a backslash and n, so the trouble text cannot begin a line
// of its own with a priority of its choosing.
TEST_P(SinkTroubleLineTest, WritesTheSinksTextAndNothingElse) {
  EXPECT_EQ(service::Written(service::SinkTroubleLine(GetParam().trouble, GetParam().began), true),
            GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Troubles, SinkTroubleLineTest,
    ::testing::Values(
        TroubleCase{"BeginningIsAWarning", u8"日志无法写入：/srv/logs", true, u8"<4>sink trouble: 日志无法写入：/srv/logs\n"},
        TroubleCase{"EndIsANoticeNamingWhatEnded", u8"日志无法写入：/srv/logs", false, u8"<5>sink recovered: 日志无法写入：/srv/logs\n"},
        TroubleCase{"AWebhookAddressStaysAsTheSinkGaveIt", "webhook http://127.0.0.1:9/hook failed: connection refused", true, "<4>sink trouble: webhook http://127.0.0.1:9/hook failed: connection refused\n"},
        TroubleCase{"ALineBreakCannotStartALineOfItsOwn", "refused\n<3>forged", true, "<4>sink trouble: refused\\n<3>forged\n"}),
    RowName<TroubleCase>);
// clang-format on

TEST(WrittenTest, OutsideTheJournalTheLineHasNoPriority) {
  // With false the same warning line loses its "<4>" prefix but keeps its newline.
  EXPECT_EQ(service::Written({Priority::kWarning, "cycle=3 end no-match"}, false),
            "cycle=3 end no-match\n");
}

// next is empty when no time for the next cycle is known, and running says whether the schedule is
// still going.
struct StatusCase {
  std::string name;
  Verdict verdict;
  std::optional<LocalTime> next;
  bool running;
  std::string expected;
};

class CycleEndedStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(CycleEndedStatusTest, SaysTheVerdictWhenAndWhatComesNext) {
  // The status names cycle 12, its verdict and its end time, then the next cycle: only its clock
  // time on the same day as the end, month-day and time on another day, a fixed undecided text
  // when next is empty, and when not running the stopped text even though a time is given.
  EXPECT_EQ(service::CycleEndedStatus(12, GetParam().verdict, kMorning, GetParam().next,
                                      GetParam().running),
            GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Statuses, CycleEndedStatusTest,
    ::testing::Values(
        StatusCase{"NextTheSameDayByItsClockTime", Verdict::kOk, LocalTime{2024, 5, 1, 9, 26, 0, 480}, true, u8"第 12 轮 ok，09:14；下一轮 09:26"},
        StatusCase{"NextOnAnotherDayWithItsDate", Verdict::kNoMatch, LocalTime{2024, 5, 2, 0, 5, 0, 480}, true, u8"第 12 轮 no-match，09:14；下一轮 05-02 00:05"},
        StatusCase{"RunningWithoutTheIntervalSetIsUndecided", Verdict::kOk, std::nullopt, true, u8"第 12 轮 ok，09:14；下一轮待定"},
        StatusCase{"StoppedScheduleNamesNoNextEvenWithATime", Verdict::kStopped, LocalTime{2024, 5, 1, 9, 26, 0, 480}, false, u8"第 12 轮 stopped，09:14；已停止挂机"}),
    RowName<StatusCase>);
// clang-format on

// A keep-alive's line is a warning unless it found the log-in alive; the
// alert's line follows as after a cycle's end; the status names it when it
// raised or cleared the alert.
TEST(KeepAliveLinesTest, GiveTheOutcomeThenTheAlertAndTheStatus) {
  // The lambda pairs each alert with a matching verdict, logged-out for a raise and ok otherwise,
  // so the raised line reads verdict=logged-out; 300 seconds shows up only in the cleared line.
  const auto lines = [](cycle::Outcome outcome, Alert alert) {
    cycle::KeepAliveRecord keepalive;
    keepalive.cycle = 12;
    keepalive.step.kind = cycle::StepKind::kKeepAlive;
    keepalive.step.outcome = outcome;
    cycle::CycleEnd change;
    change.alert = alert;
    change.verdict = alert == Alert::kRaise ? Verdict::kLoggedOut : Verdict::kOk;
    change.failed_for_s = 300;
    std::vector<std::string> written;
    for (const service::ServiceLine& line : service::KeepAliveLines(keepalive, change)) {
      written.push_back("<" + std::to_string(static_cast<int>(line.priority)) + ">" + line.text);
    }
    return written;
  };
  using Lines = std::vector<std::string>;
  // A finished keep-alive is info; logged-out and network-error are warnings; an alert raised or
  // cleared adds its line after the outcome, as it does after a cycle's end.
  EXPECT_EQ(lines(cycle::Outcome::kFinished, Alert::kNone),
            Lines{"<6>cycle=12 keepalive finished"});
  EXPECT_EQ(
      lines(cycle::Outcome::kLoggedOut, Alert::kRaise),
      (Lines{"<4>cycle=12 keepalive logged-out", "<3>cycle=12 alert raised verdict=logged-out"}));
  EXPECT_EQ(
      lines(cycle::Outcome::kFinished, Alert::kCleared),
      (Lines{"<6>cycle=12 keepalive finished", "<5>cycle=12 alert cleared failed_for_s=300"}));
  EXPECT_EQ(lines(cycle::Outcome::kNetworkError, Alert::kNone),
            Lines{"<4>cycle=12 keepalive network-error"});

  // This record sets no step kind and the change no verdict; the status still takes the time from
  // raised.at, 09:14, and puts the outcome after the cycle number, with the next time shown as
  // only its clock time since it is on the same day.
  cycle::KeepAliveRecord lost;
  lost.cycle = 12;
  lost.step.outcome = cycle::Outcome::kLoggedOut;
  cycle::CycleEnd raised;
  raised.at.local = kMorning;
  raised.alert = Alert::kRaise;
  EXPECT_EQ(service::KeepAliveStatus(lost, raised, LocalTime{2024, 5, 1, 9, 26, 0, 480}, true),
            u8"第 12 轮后保活 logged-out，09:14；下一轮 09:26");
}

// ScheduleStatus has one fixed text per schedule state, while CycleRunningStatus names the cycle,
// here 13, and the time it started.
TEST(ScheduleStatusTest, NamesEachStateOfTheSchedule) {
  EXPECT_EQ(service::ScheduleStatus(service::Schedule::kNotStarted), u8"挂机未开始");
  EXPECT_EQ(service::ScheduleStatus(service::Schedule::kStarted), u8"已开始挂机");
  EXPECT_EQ(service::ScheduleStatus(service::Schedule::kStopped), u8"已停止挂机");
  EXPECT_EQ(service::CycleRunningStatus(13, kMorning), u8"第 13 轮进行中，09:14 开始");
}

}  // namespace
