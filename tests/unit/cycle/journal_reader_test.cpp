// The journal read back as hand-written days show it: runs that were killed
// or restarted, leftovers, lines cut or edited, and an alert that goes on past
// a restart.
#include "cycle/journal_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "cycle/journal_line.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::RowName;
using test_support::operator<<;

// "<number> <verdict>[/<met>] <steps>" for each cycle read, then the alert.
std::string Summary(const cycle::JournalHistory& history) {
  std::string out;
  for (const cycle::CycleRecord& cycle : history.cycles) {
    out += std::to_string(cycle.number) + " " + cycle::VerdictToken(*cycle.verdict);
    if (cycle.met != *cycle.verdict) out += std::string("/") + cycle::VerdictToken(cycle.met);
    out += " " + std::to_string(cycle.steps.size()) + "; ";
  }
  out += history.alert_active() ? "alert on" : "alert off";
  for (const std::string& channel : history.raised_delivered_to) out += " " + channel;
  return out;
}

// A line as the journal writes it, at 00:MM:SS of the day.
std::string Line(int minute, int cycle, const std::string& rest) {
  char time[32];
  std::snprintf(time, sizeof time, "2024-05-01T10:%02d:00+08:00", minute);
  return std::string(time) + "\tcycle=" + std::to_string(cycle) + "\t" + rest + "\n";
}

std::string OkCycle(int minute, int cycle) {
  return Line(minute, cycle, "load collection\tfinished\tasked=http://x/c") +
         Line(minute, cycle, "press 开始采集\tpressed") +
         Line(minute + 1, cycle, "load home\tfinished") + Line(minute + 1, cycle, "end\tok");
}

std::string FailedCycle(int minute, int cycle) {
  return Line(minute, cycle, "load collection\tfinished") +
         Line(minute, cycle, "press 开始采集\tlogged-out") +
         Line(minute + 1, cycle, "end\tlogged-out");
}

struct ReadCase {
  std::string name;
  std::string journal;
  std::size_t max_cycles;
  std::string expected;
};

class JournalReaderTest : public test_support::TempFolderTest,
                          public ::testing::WithParamInterface<ReadCase> {};

TEST_P(JournalReaderTest, ReadsTheCyclesAsTheyRan) {
  ASSERT_EQ(mkdir((dir_ + "/logs").c_str(), 0755), 0);
  std::ofstream(dir_ + "/logs/journal-2024-05-01.log", std::ios::binary) << GetParam().journal;
  bool readable = false;
  const cycle::JournalHistory history =
      cycle::ReadJournalHistory(dir_ + "/logs", GetParam().max_cycles, &readable);
  EXPECT_TRUE(readable);
  EXPECT_EQ(Summary(history), GetParam().expected);
}

// One row a line, as a table reads.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Days, JournalReaderTest,
    ::testing::Values(
        ReadCase{"EmptyDay", "", 10, "alert off"},
        ReadCase{"RunKilledMidCycleThenRestartedAtOne", Line(0, 1, "load collection\tfinished") + Line(0, 1, "press 开始采集\tpressed") + OkCycle(5, 1), 10, "1 stopped/ok 2; 1 ok 3; alert off"},
        ReadCase{"LeftoverAfterTheEndStaysWithItsCycle", FailedCycle(0, 1) + Line(2, 1, "press button 1\tno-match") + OkCycle(5, 2), 10, "1 logged-out 3; 2 ok 3; alert off"},
        ReadCase{"CutAndEditedLinesAreSkipped", "2024-05-01T10:00\tcycle=1\tload\n" + Line(0, 1, "load collection\tfinished\tbroken") + "garbage\n" + OkCycle(1, 1), 10, "1 ok 3; alert off"},
        ReadCase{"EarlyEndsCarryWhatTheirStepsMet", FailedCycle(0, 1) + Line(3, 2, "load collection\tfinished") + Line(4, 2, "end\tcut-short\tmet=logged-out") + Line(5, 3, "end\tstopped"), 10, "1 logged-out 2; 2 cut-short/logged-out 1; 3 stopped/ok 0; alert on"},
        ReadCase{"FailureGoingOnPastARestartIsOneAlertWithItsDeliveries", OkCycle(0, 1) + FailedCycle(10, 2) + Line(11, 2, "alert\traised") + Line(11, 2, "deliver command\tok\tevent=raised\texit=0") + Line(11, 2, "deliver webhook\tfailed\tevent=raised") + FailedCycle(20, 1), 10, "1 ok 3; 2 logged-out 2; 1 logged-out 2; alert on command"},
        ReadCase{"AClearThenANewRaiseForgetsTheOldDeliveries", FailedCycle(0, 1) + Line(1, 1, "deliver command\tok\tevent=raised") + OkCycle(10, 2) + FailedCycle(20, 3), 10, "1 logged-out 2; 2 ok 3; 3 logged-out 2; alert on"},
        ReadCase{"TheLatestCycleWithoutItsEndMayBeRunningAndIsLeftOut", OkCycle(0, 1) + Line(10, 2, "load collection\tfinished"), 10, "1 ok 3; alert off"},
        ReadCase{"OnlyTheLatestAreKept", OkCycle(0, 1) + FailedCycle(10, 2) + OkCycle(20, 3), 2, "2 logged-out 2; 3 ok 3; alert off"}),
    RowName<ReadCase>);
// clang-format on

using JournalReaderFolderTest = test_support::TempFolderTest;

TEST_F(JournalReaderFolderTest, DaysAreReadInOrderAndAFolderThatIsNoneIsUnreadable) {
  ASSERT_EQ(mkdir((dir_ + "/logs").c_str(), 0755), 0);
  std::ofstream(dir_ + "/logs/journal-2024-05-02.log") << OkCycle(0, 2);
  std::ofstream(dir_ + "/logs/journal-2024-04-30.log") << FailedCycle(0, 1);
  std::ofstream(dir_ + "/logs/notes.log") << FailedCycle(0, 9);
  bool readable = false;
  EXPECT_EQ(Summary(cycle::ReadJournalHistory(dir_ + "/logs", 10, &readable)),
            "1 logged-out 2; 2 ok 3; alert off");
  EXPECT_TRUE(readable);

  EXPECT_EQ(Summary(cycle::ReadJournalHistory(dir_ + "/missing", 10, &readable)), "alert off");
  EXPECT_TRUE(readable) << "no journal yet is no fault";
  std::ofstream(dir_ + "/file") << "x";
  cycle::ReadJournalHistory(dir_ + "/file", 10, &readable);
  EXPECT_FALSE(readable);
}

TEST(JournalLineTest, ALineReadsBackAsItWasWritten) {
  cycle::StepRecord step;
  step.step = "press button 1";
  step.outcome = cycle::Outcome::kPressed;
  step.at.local = {2024, 5, 1, 23, 59, 58, -330};
  step.title = "tab\there \xE2\x80\xAE evil \\ \x01";
  step.dialog_texts = {"", "a\r\nb"};
  const auto entry = cycle::ParseJournalLine(cycle::JournalLine(7, step));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->cycle, 7);
  EXPECT_EQ(entry->what, step.step);
  EXPECT_EQ(entry->token, "pressed");
  EXPECT_EQ(entry->at.local.utc_offset_minutes, -330);
  EXPECT_EQ(entry->at.epoch_seconds, 1714627798);  // 2024-05-02T05:29:58Z
  EXPECT_EQ(entry->Field("title"), step.title);
  ASSERT_EQ(entry->fields.size(), 3u);
  EXPECT_EQ(entry->fields[1].second, "");
  EXPECT_EQ(entry->fields[2].second, "a\r\nb");
}

}  // namespace
