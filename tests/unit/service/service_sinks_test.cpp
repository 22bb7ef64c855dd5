// The two sinks a server's operator reads: the lines on stderr, and the
// status the service manager shows, as the recorder tells them.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "service/console_lines.h"
#include "service/service_status.h"
#include "tests/support/temp_folder.h"

namespace {

using cycle::Verdict;

// Every cycle starts at 09:02, the time each in-progress status below shows; with a verdict, met
// copies it, so no row here has a cycle that met something other than its verdict.
cycle::CycleRecord Cycle(int64_t number, std::optional<Verdict> verdict = std::nullopt) {
  cycle::CycleRecord cycle;
  cycle.number = number;
  cycle.started.local = {2024, 5, 1, 9, 2, 0, 480};
  cycle.verdict = verdict;
  if (verdict) cycle.met = *verdict;
  return cycle;
}

// The end's verdict defaults to ok, and its time falls on the same day as the starts, so
// next-cycle times print as clock times only.
cycle::CycleEnd EndAt(int hour, int minute, Verdict verdict = Verdict::kOk) {
  cycle::CycleEnd end;
  end.verdict = verdict;
  end.at.local = {2024, 5, 1, hour, minute, 0, 480};
  return end;
}

class ConsoleLinesTest : public test_support::TempFolderTest {
 protected:
  // What the sink wrote, read back after it is done.
  std::string Written(const std::function<void(service::ConsoleLines&)>& tell, bool journal) {
    // Only the ConsoleLines inside the block writes the file; it is destroyed before fclose, so
    // everything it writes is in the file before it is read back, and a failed open returns a text
    // no expectation matches.
    const std::string path = dir_ + "/stderr";
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) return "(cannot open)";
    {
      service::ConsoleLines lines(out, journal);
      tell(lines);
    }
    std::fclose(out);
    return test_support::ReadBytes(path);
  }
};

// Both sinks are built alike, yet an empty trouble ends only the sink it is given, and each
// recovered line repeats the text that same sink last reported, so the two troubles never mix.
TEST_F(ConsoleLinesTest, EachSinksRecoveryNamesItsOwnTrouble) {
  const cycle::CycleSink journal_sink;
  const cycle::CycleSink webhook_sink;
  EXPECT_EQ(Written(
                [&](service::ConsoleLines& lines) {
                  lines.SinkTrouble(journal_sink, u8"日志无法写入：/srv/logs");
                  lines.SinkTrouble(webhook_sink, "webhook http://127.0.0.1:9/hook: refused");
                  lines.SinkTrouble(journal_sink, "");
                  lines.SinkTrouble(webhook_sink, "");
                },
                true),
            u8"<4>sink trouble: 日志无法写入：/srv/logs\n"
            "<4>sink trouble: webhook http://127.0.0.1:9/hook: refused\n"
            u8"<5>sink recovered: 日志无法写入：/srv/logs\n"
            "<5>sink recovered: webhook http://127.0.0.1:9/hook: refused\n");
}

// Outside the journal the raise still adds its alert line after the end line, only without the
// priority prefixes.
TEST_F(ConsoleLinesTest, OutsideTheJournalTheSameLinesComePlain) {
  cycle::CycleEnd end = EndAt(9, 14, Verdict::kNoMatch);
  end.alert = cycle::Alert::kRaise;
  EXPECT_EQ(
      Written(
          [&](service::ConsoleLines& lines) { lines.CycleEnded(Cycle(3, Verdict::kNoMatch), end); },
          false),
      "cycle=3 end no-match\ncycle=3 alert raised verdict=no-match\n");
}

// At start, before any cycle: each journal file the reading could not trust,
// one line each whatever its folder is called.
TEST_F(ConsoleLinesTest, WhatTheJournalsReadingMetIsAWarningAtStart) {
  // The first path has a newline inside a folder name; it comes out as a backslash and n, keeping
  // it to one line, and both kinds of file are written as warnings by Restored before any cycle.
  cycle::JournalHistory history;
  history.unreadable_files = {"/srv/a\nb/logs/journal-2026-12-14.log"};
  history.files_ahead_of_clock = {"/srv/site/logs/journal-2099-01-01.log"};
  EXPECT_EQ(Written([&](service::ConsoleLines& lines) { lines.Restored(history); }, true),
            u8"<4>日志文件无法读取：/srv/a\\nb/logs/journal-2026-12-14.log\n"
            u8"<4>日志文件的日期晚于今天（写入时时钟偏快），按最早的记录读取："
            u8"/srv/site/logs/journal-2099-01-01.log\n");
}

// A full disk under the journal's stream, say: the other sinks show it.
TEST(ConsoleLinesFullTest, AStreamThatCannotBeWrittenIsItsTrouble) {
  // On Linux /dev/full opens but fails every write for lack of space, so Trouble is empty before
  // any line and not empty after the first one fails.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  service::ConsoleLines lines(full, true);
  EXPECT_EQ(lines.Trouble(), "");
  lines.CycleEnded(Cycle(1, Verdict::kOk), EndAt(9, 14));
  EXPECT_NE(lines.Trouble(), "");
  std::fclose(full);
}

// Each call is kept as the text of its assignment, in call order, so a test compares the whole
// sequence; a zero watchdog interval is returned.
class FakeManager final : public platform::ServiceManager {
 public:
  void Ready() override { told.push_back("READY=1"); }
  void Stopping() override { told.push_back("STOPPING=1"); }
  void Status(const std::string& line) override { told.push_back("STATUS=" + line); }
  void WatchdogPing() override { told.push_back("WATCHDOG=1"); }
  int64_t WatchdogIntervalUs() const override { return 0; }
  std::vector<std::string> told;
};

// The interval timer, as the window has it: set once the first cycle ends.
struct StatusFixture {
  FakeManager manager;
  std::optional<int32_t> interval_due_ms;
  // The callback reads interval_due_ms each time it is called, so a test can set the interval
  // after construction; it captures this, so the fixture has to stay where it was built.
  service::ServiceStatus status{manager, [this] { return interval_due_ms; }};
};

TEST(ServiceStatusTest, FollowsTheScheduleAndItsCyclesInOrder) {
  StatusFixture f;
  // The constructor's own status is the not-started text; later, once the schedule stops, the
  // ended cycle says stopped in place of a next time.
  f.status.ScheduleChanged(true);
  f.status.StepMet(Cycle(1), {});
  f.status.StepMet(Cycle(1), {});  // a later step of the same cycle says nothing new
  // 12 minutes in milliseconds; the expected next cycle, 09:26, is the end at 09:14 plus these 12
  // minutes.
  f.interval_due_ms = 12 * 60000;
  f.status.CycleEnded(Cycle(1, Verdict::kOk), EndAt(9, 14));
  f.status.StepMet(Cycle(2), {});
  f.status.ScheduleChanged(false);
  f.status.CycleEnded(Cycle(2, Verdict::kStopped), EndAt(9, 30, Verdict::kStopped));
  EXPECT_EQ(f.manager.told, (std::vector<std::string>{
                                u8"STATUS=挂机未开始",
                                u8"STATUS=已开始挂机",
                                u8"STATUS=第 1 轮进行中，09:02 开始",
                                u8"STATUS=第 1 轮 ok，09:14；下一轮 09:26",
                                u8"STATUS=第 2 轮进行中，09:02 开始",
                                u8"STATUS=已停止挂机",
                                u8"STATUS=第 2 轮 stopped，09:30；已停止挂机",
                            }));
}

// Cycle 1 ends after cycle 2 began, so neither its ended status nor a late StepMet from it may
// replace the last status, cycle 2 in progress; only the last notification is checked.
TEST(ServiceStatusTest, ACycleCutShortAfterTheNextBeganLeavesTheNewerStatus) {
  StatusFixture f;
  f.status.ScheduleChanged(true);
  f.status.StepMet(Cycle(1), {});
  f.status.StepMet(Cycle(2), {});
  f.status.CycleEnded(Cycle(1, Verdict::kCutShort), EndAt(9, 14, Verdict::kCutShort));
  f.status.StepMet(Cycle(1, Verdict::kCutShort), {});  // a leftover of the cycle cut short
  EXPECT_EQ(f.manager.told.back(), u8"STATUS=第 2 轮进行中，09:02 开始");
}

TEST(ServiceStatusTest, TellsTheManagerItStopsWhenDone) {
  FakeManager manager;
  {
    // Destroying a ServiceStatus sends STOPPING=1 as its last notification, even with no interval
    // ever set.
    service::ServiceStatus status(manager, [] { return std::nullopt; });
  }
  EXPECT_EQ(manager.told.back(), "STOPPING=1");
}

}  // namespace
