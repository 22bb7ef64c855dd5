// Whether 挂机 was on, as a site folder keeps it across restarts: what each
// kind of file there reads as, the sink that keeps it, and when a resumed
// schedule's first cycle is due.
#include "cycle/schedule_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <functional>
#include <string>

#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"

namespace {

using cycle::SavedSchedule;
using test_support::operator<<;

class ScheduleStateFileTest : public test_support::TempFolderTest {
 public:
  std::string Path() const { return dir_ + "/schedule.state"; }
  void Write(const std::string& bytes) const { std::ofstream(Path(), std::ios::binary) << bytes; }
};

TEST_F(ScheduleStateFileTest, EachKindOfFileReadsAsWhatItSays) {
  struct Case {
    const char* name;
    std::function<void(ScheduleStateFileTest&)> make;
    SavedSchedule expected;
  };
  const Case cases[] = {
      {"Missing", [](auto&) {}, SavedSchedule::kNone},
      {"On", [](auto& t) { t.Write("schedule=on\n"); }, SavedSchedule::kOn},
      {"Off", [](auto& t) { t.Write("schedule=off\n"); }, SavedSchedule::kOff},
      {"Empty", [](auto& t) { t.Write(""); }, SavedSchedule::kUnreadable},
      {"CutShort", [](auto& t) { t.Write("schedule=o"); }, SavedSchedule::kUnreadable},
      {"SomethingElse", [](auto& t) { t.Write("running\n"); }, SavedSchedule::kUnreadable},
      {"TooLarge", [](auto& t) { t.Write("schedule=on\n" + std::string(4096, '#')); },
       SavedSchedule::kUnreadable},
      {"Folder", [](auto& t) { mkdir(t.Path().c_str(), 0700); }, SavedSchedule::kUnreadable},
      {"Fifo", [](auto& t) { mkfifo(t.Path().c_str(), 0600); }, SavedSchedule::kUnreadable},
      {"DanglingLink", [](auto& t) { EXPECT_EQ(symlink("/nonexistent/x", t.Path().c_str()), 0); },
       SavedSchedule::kUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(Path().c_str());
    rmdir(Path().c_str());
    c.make(*this);
    EXPECT_EQ(cycle::ReadSavedSchedule(Path()), c.expected);
  }
}

TEST_F(ScheduleStateFileTest, TheSinkKeepsTheFileInStepWithTheSchedule) {
  cycle::ScheduleStateSink sink(Path());
  sink.ScheduleChanged(true);
  EXPECT_EQ(test_support::ReadBytes(Path()), "schedule=on\n");
  EXPECT_EQ(sink.Trouble(), "");
  // What a tool killed at this point leaves: the next start resumes.
  EXPECT_EQ(cycle::ReadSavedSchedule(Path()), SavedSchedule::kOn);
  sink.ScheduleChanged(false);
  EXPECT_EQ(cycle::ReadSavedSchedule(Path()), SavedSchedule::kOff);
  EXPECT_EQ(test_support::NamesIn(dir_), (std::set<std::string>{"schedule.state"}));
}

TEST_F(ScheduleStateFileTest, AFileThatCannotBeWrittenIsTheSinksTrouble) {
  mkdir(Path().c_str(), 0700);  // a folder in the file's place
  cycle::ScheduleStateSink sink(Path());
  sink.ScheduleChanged(true);
  EXPECT_EQ(sink.Trouble(), u8"挂机状态无法保存：" + Path());
  rmdir(Path().c_str());
  sink.ScheduleChanged(true);
  EXPECT_EQ(sink.Trouble(), "");
}

struct DueCase {
  std::string name;
  std::optional<int64_t> latest_started;
  int64_t now;
  int32_t interval_ms;
  double time_scale;
  int32_t expected_ms;
};

class FirstCycleDueTest : public ::testing::TestWithParam<DueCase> {};

TEST_P(FirstCycleDueTest, IsWhatIsLeftOfTheIntervalSinceTheLatestStart) {
  const DueCase& c = GetParam();
  EXPECT_EQ(cycle::FirstCycleDueMs(c.latest_started, c.now, c.interval_ms, c.time_scale),
            c.expected_ms);
}

INSTANTIATE_TEST_SUITE_P(
    ScheduleState, FirstCycleDueTest,
    ::testing::Values(
        DueCase{"NoCycleEverStartedIsDueAtOnce", std::nullopt, 1000, 600000, 1, 0},
        // The seconds of the journal and the clock are whole: one second
        // less is counted as elapsed, so the cycle is never early.
        DueCase{"KilledFourMinutesIntoATenMinuteIntervalWaitsTheSixAndASecond", 1000, 1240,
                600000, 1, 361000},
        DueCase{"AnIntervalAlreadyOverIsDueAtOnce", 1000, 1000 + 86400, 600000, 1, 0},
        DueCase{"TheIntervalsLastSecondWaitsThatSecond", 1000, 1600, 600000, 1, 1000},
        DueCase{"OverByASecondIsDueAtOnce", 1000, 1601, 600000, 1, 0},
        DueCase{"TheSameSecondWaitsTheWholeInterval", 1000, 1000, 600000, 1, 600000},
        DueCase{"AClockSetBackWaitsOneIntervalAtMost", 5000, 1000, 600000, 1, 600000},
        DueCase{"TheTimeScaleCountsRealSecondsAsTheSchedules", 1000, 1003, 60000, 10, 40000},
        DueCase{"NoIntervalIsDueAtOnce", 1000, 1001, 0, 1, 0}),
    test_support::RowName<DueCase>);

}  // namespace
