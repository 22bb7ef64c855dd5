// The journal keeps a file a day within its bounds, removes nothing but its
// own files, and a failing disk never reaches the cycle.
#include "journal/journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "journal/journal_reader.h"
#include "journal/journal_sink.h"
#include "tests/support/child_process.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"

namespace {

using cycle::LocalTime;
using journal::Journal;
using journal::JournalBounds;
using test_support::NamesIn;
using test_support::ReadBytes;
using test_support::RowName;
using test_support::operator<<;

// Every write in these tests falls at 10:00 with a +08:00 offset, so only the date picks the file.
LocalTime Day(int year, int month, int day) { return LocalTime{year, month, day, 10, 0, 0, 480}; }

// Fills a file with size bytes of 'x', which gives it that exact size for the tidying bounds.
void WriteBytes(const std::string& path, std::size_t size) {
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

class JournalTest : public test_support::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // logs_ is not made here. Tests that need it make it themselves, and others leave it to the
    // journal.
    logs_ = dir_ + "/logs";
  }

  std::string logs_;
};

// The folder does not exist yet; the first Write makes it, and each local date gets its own
// journal-YYYY-MM-DD.log.
TEST_F(JournalTest, WritesEachDayToItsOwnFileMakingTheFolder) {
  Journal journal(logs_);
  EXPECT_TRUE(journal.Write(Day(2024, 5, 1), "one\n"));
  EXPECT_TRUE(journal.Write(Day(2024, 5, 1), "two\n"));
  EXPECT_TRUE(journal.Write(Day(2024, 5, 2), "three\n"));
  EXPECT_EQ(NamesIn(logs_),
            (std::set<std::string>{"journal-2024-05-01.log", "journal-2024-05-02.log"}));
  EXPECT_EQ(ReadBytes(logs_ + "/journal-2024-05-01.log"), "one\ntwo\n");
  EXPECT_EQ(ReadBytes(logs_ + "/journal-2024-05-02.log"), "three\n");
  // Successful writes leave failing() false.
  EXPECT_FALSE(journal.failing());
}

TEST_F(JournalTest, AppendsToTheFileOfAnEarlierRunOfTheSameDay) {
  // Each Journal is a temporary destroyed after its one write, so the second starts fresh and must
  // append rather than truncate.
  Journal(logs_).Write(Day(2024, 5, 1), "before\n");
  Journal(logs_).Write(Day(2024, 5, 1), "after\n");
  EXPECT_EQ(ReadBytes(logs_ + "/journal-2024-05-01.log"), "before\nafter\n");
}

// A run killed in the middle of a line leaves it without its end: the next
// run's first line starts on a line of its own and reads back whole.
TEST_F(JournalTest, ALineCutByAKilledRunNeverSwallowsTheNextRunsFirst) {
  ASSERT_EQ(mkdir(logs_.c_str(), 0755), 0);
  const std::string cut = "2024-05-01T10:00:00+08:00\tcycle=4\tload coll";
  // The cut line is left without its LF, as a run killed during a write would leave it.
  std::ofstream(logs_ + "/journal-2024-05-01.log", std::ios::binary) << cut;
  journal::JournalSink sink(logs_);
  cycle::CycleRecord cycle;
  cycle.number = 1;
  for (const char* name : {"load collection", "press 开始采集", "load home"}) {
    cycle::StepRecord step;
    const cycle::NamedStep named = cycle::StepOfName(name).value();
    step.kind = named.kind;
    step.pressed = named.pressed;
    // Names starting with 'p' are presses and get the pressed outcome; the loads get finished.
    step.outcome = name[0] == 'p' ? cycle::Outcome::kPressed : cycle::Outcome::kFinished;
    step.at.local = {2024, 5, 1, 10, 5, 0, 480};
    cycle.steps.push_back(step);
    // Each step is written as it is met, so the first write lands right after the cut bytes.
    sink.StepMet(cycle, step);
  }
  cycle.verdict = cycle::Verdict::kOk;
  cycle::CycleEnd end;
  end.verdict = cycle::Verdict::kOk;
  end.at.local = {2024, 5, 1, 10, 6, 0, 480};
  sink.CycleEnded(cycle, end);

  const std::string bytes = ReadBytes(logs_ + "/journal-2024-05-01.log");
  // 27 is the LF added before the new line plus the 26 bytes of "2024-05-01T10:05:00+08:00\t", so
  // the first step starts on a line of its own.
  EXPECT_EQ(bytes.compare(0, cut.size() + 27, cut + "\n2024-05-01T10:05:00+08:00\t"), 0) << bytes;
  cycle::ClockReading now;
  now.local = {2024, 5, 1, 12, 0, 0, 480};
  // 1714536000 is the same instant as local noon at +08:00, matching now.local.
  now.epoch_seconds = 1714536000;
  const cycle::JournalHistory history = journal::ReadJournalHistory(logs_, 10, now);
  // The cut line is skipped, and cycle 1 reads back whole, with three steps and verdict ok.
  ASSERT_EQ(history.cycles.size(), 1u);
  EXPECT_EQ(history.cycles[0].steps.size(), 3u);
  EXPECT_EQ(history.cycles[0].verdict, cycle::Verdict::kOk);
}

// What a restart reads to tell whether a channel took the raise: the raising
// cycle's first line's time, for a raise of this run and for one restored.
TEST_F(JournalTest, ARaiseTakenNamesTheStartOfTheCycleThatRaisedIt) {
  journal::JournalSink sink(logs_);
  cycle::CycleRecord raising;
  raising.number = 2;
  raising.started.local = {2024, 5, 1, 10, 9, 59, 480};
  // The first step is at 10:10:00, a second after raising.started, and the expected line names
  // 10:10:00, so cycle_started is the first step's time.
  raising.steps.emplace_back().at.local = {2024, 5, 1, 10, 10, 0, 480};
  raising.verdict = cycle::Verdict::kLoggedOut;
  raising.met = cycle::Verdict::kLoggedOut;
  cycle::CycleEnd end;
  end.verdict = cycle::Verdict::kLoggedOut;
  end.at.local = {2024, 5, 1, 10, 11, 0, 480};
  // Ending with a raise is what makes the sink remember this cycle for the deliveries that follow.
  end.alert = cycle::Alert::kRaise;
  sink.CycleEnded(raising, end);
  cycle::Delivery delivery;
  delivery.channel = "command";
  delivery.event = "raised";
  delivery.cycle = 2;
  delivery.ok = true;
  delivery.at.local = {2024, 5, 1, 10, 12, 0, 480};
  sink.DeliveryMet(delivery);

  // A new sink on the same folder stands for a restart; its raise must come from Restored.
  journal::JournalSink restarted(logs_);
  cycle::JournalHistory history;
  history.alert.last = cycle::Verdict::kLoggedOut;
  history.raised_cycle = 7;
  history.raised_at.local = {2024, 4, 30, 23, 0, 0, 480};
  // Restored takes raised_cycle and raised_at from the history, so the webhook line names
  // 2024-04-30T23:00:00 though no line of cycle 7 was written here.
  restarted.Restored(history);
  delivery.channel = "webhook";
  delivery.cycle = 7;
  restarted.DeliveryMet(delivery);
  delivery.event = "test";  // no raise: nothing to name
  restarted.DeliveryMet(delivery);

  const std::string bytes = ReadBytes(logs_ + "/journal-2024-05-01.log");
  // Each line is matched without its timestamp. All three go to the 2024-05-01 file, since the
  // delivery happened that day.
  for (const char* line :
       {"\tcycle=2\tdeliver command\tok\tevent=raised\tcycle_started=2024-05-01T10:10:00+08:00\n",
        "\tcycle=7\tdeliver webhook\tok\tevent=raised\tcycle_started=2024-04-30T23:00:00+08:00\n",
        "\tcycle=7\tdeliver webhook\tok\tevent=test\n"}) {
    EXPECT_NE(bytes.find(line), std::string::npos) << line << " in\n" << bytes;
  }
}

struct TidyCase {
  std::string name;
  std::vector<std::pair<std::string, std::size_t>> files;  // name and size
  uint64_t max_total_bytes;
  // Files listed in left must remain; today's file is added to them in the test.
  std::set<std::string> left;  // besides today's file
};

class TidyTest : public JournalTest, public ::testing::WithParamInterface<TidyCase> {};

TEST_P(TidyTest, TheDaysFirstWriteRemovesOnlyOldJournalFiles) {
  ASSERT_EQ(mkdir(logs_.c_str(), 0755), 0);
  for (const auto& [name, size] : GetParam().files) WriteBytes(logs_ + "/" + name, size);
  JournalBounds bounds;
  bounds.max_total_bytes = GetParam().max_total_bytes;
  // Today is 2024-03-01, and this first write of the day is what tidies.
  Journal(logs_, bounds).Write(Day(2024, 3, 1), "today\n");
  std::set<std::string> expected = GetParam().left;
  expected.insert("journal-2024-03-01.log");
  EXPECT_EQ(NamesIn(logs_), expected);
}

// One GiB, so in the rows that use it only age decides what goes.
constexpr uint64_t kLarge = 1u << 30;

// With today 2024-03-01, a file 31 days old (2024-01-30) goes and one 30 days old stays. Names off
// the pattern stay, such as a one-digit month, month 13, a capital J or a .bak suffix. Past the
// bound the oldest go first: with four 40-byte files and a bound of 100, 02-15 and 02-16 go and 80
// bytes remain. 50 + 50 equals 100, which is not under it, so 02-17 goes. A file dated after today
// goes before any other. Today and the seven days before it (from 02-23) stay even over the bound.
INSTANTIATE_TEST_SUITE_P(
    Bounds, TidyTest,
    ::testing::Values(TidyCase{"ThirtyDaysAreKeptAndTheThirtyFirstGoes",
                               {{"journal-2024-01-30.log", 1},
                                {"journal-2024-01-31.log", 1},
                                {"journal-2024-02-29.log", 1}},
                               kLarge,
                               {"journal-2024-01-31.log", "journal-2024-02-29.log"}},
                      TidyCase{"AgeCountsAcrossTheYear",
                               {{"journal-2023-12-31.log", 1}, {"journal-2023-01-01.log", 1}},
                               kLarge,
                               {}},
                      TidyCase{"OtherNamesAreNeverRemovedHoweverOld",
                               {{"journal-2020-01-01.log.bak", 1},
                                {"journal-2020-1-01.log", 1},
                                {"journal-2020-13-01.log", 1},
                                {"notes.txt", 1},
                                {"Journal-2020-01-01.log", 1},
                                {"journal-2020-01-01.log", 1}},
                               kLarge,
                               {"journal-2020-01-01.log.bak", "journal-2020-1-01.log",
                                "journal-2020-13-01.log", "notes.txt", "Journal-2020-01-01.log"}},
                      TidyCase{"TheOldestGoUntilTheRestAreUnderTheBound",
                               {{"journal-2024-02-17.log", 40},
                                {"journal-2024-02-15.log", 40},
                                {"journal-2024-02-18.log", 40},
                                {"journal-2024-02-16.log", 40}},
                               100,
                               {"journal-2024-02-17.log", "journal-2024-02-18.log"}},
                      TidyCase{"ExactlyTheBoundIsNotUnderIt",
                               {{"journal-2024-02-17.log", 50}, {"journal-2024-02-18.log", 50}},
                               100,
                               {"journal-2024-02-18.log"}},
                      TidyCase{"OtherFilesDoNotCountTowardsTheSize",
                               {{"big.bin", 1000}, {"journal-2024-02-18.log", 50}},
                               100,
                               {"big.bin", "journal-2024-02-18.log"}},
                      // As a clock set years ahead for one day leaves it behind.
                      TidyCase{"AFileDatedAfterTodayGoesBeforeTheOldest",
                               {{"journal-2099-01-01.log", 1000}, {"journal-2024-02-01.log", 50}},
                               100,
                               {"journal-2024-02-01.log"}},
                      TidyCase{"TodayAndTheSevenDaysBeforeStayEvenOverTheBound",
                               {{"journal-2024-03-01.log", 500},
                                {"journal-2024-02-29.log", 500},
                                {"journal-2024-02-23.log", 500},
                                {"journal-2024-02-22.log", 1},
                                {"journal-2099-01-01.log", 1}},
                               100,
                               {"journal-2024-02-29.log", "journal-2024-02-23.log"}}),
    RowName<TidyCase>);

TEST_F(JournalTest, OnlyTheDaysFirstWriteTidies) {
  Journal journal(logs_);
  journal.Write(Day(2024, 3, 1), "a\n");
  // This file appears after the day's first write, so the next write on the same day must leave it
  // alone.
  WriteBytes(logs_ + "/journal-2024-01-01.log", 1);
  journal.Write(Day(2024, 3, 1), "b\n");
  EXPECT_TRUE(NamesIn(logs_).count("journal-2024-01-01.log"));
  // The first write of a new day tidies again and removes the old file.
  journal.Write(Day(2024, 3, 2), "c\n");
  EXPECT_FALSE(NamesIn(logs_).count("journal-2024-01-01.log"));
}

// A link in the place of today's file could lead to any file there is.
TEST_F(JournalTest, TodaysFileALinkGetsNothingThroughItAndTheWriteFails) {
  ASSERT_EQ(mkdir(logs_.c_str(), 0755), 0);
  const std::string elsewhere = dir_ + "/elsewhere";
  WriteBytes(elsewhere, 3);
  // The target is made read-only, and its content is checked after the writes.
  ASSERT_EQ(chmod(elsewhere.c_str(), 0444), 0);
  const std::string today = logs_ + "/journal-2024-05-01.log";
  ASSERT_EQ(symlink(elsewhere.c_str(), today.c_str()), 0);

  Journal journal(logs_);
  // The write fails rather than following the link.
  EXPECT_FALSE(journal.Write(Day(2024, 5, 1), "line\n"));
  // The second write fails too, so the journal does not remove the link to get going again.
  EXPECT_FALSE(journal.Write(Day(2024, 5, 1), "line\n"));
  EXPECT_TRUE(journal.failing());
  // The target keeps its three bytes, so nothing was appended through the link.
  EXPECT_EQ(ReadBytes(elsewhere), "xxx");
  EXPECT_TRUE(std::filesystem::is_symlink(today));
}

TEST_F(JournalTest, AFailingFolderFailsEveryWriteUntilItCanBeMadeAgain) {
  const std::string blocker = dir_ + "/site";
  WriteBytes(blocker, 1);  // a file where the site's folder should be
  // The journal's folder would lie under a plain file, so it cannot be made.
  Journal journal(blocker + "/logs");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(journal.Write(Day(2024, 5, 1), "lost\n"));
  EXPECT_TRUE(journal.failing());

  // Once the file is gone, the next write makes the folders and succeeds, and failing() turns
  // false again.
  ASSERT_EQ(unlink(blocker.c_str()), 0);
  EXPECT_TRUE(journal.Write(Day(2024, 5, 1), "kept\n"));
  EXPECT_TRUE(journal.Write(Day(2024, 5, 1), "kept\n"));
  EXPECT_FALSE(journal.failing());
  // Only the lines written after recovery are in the file; the lost ones are not held back and
  // written later.
  EXPECT_EQ(ReadBytes(blocker + "/logs/journal-2024-05-01.log"), "kept\nkept\n");
}

TEST_F(JournalTest, AReadOnlyFolderFailsEveryWriteWithoutAFault) {
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // so that "nobody" can reach it
  // The folder is readable but not writable, so no file can be created in it.
  ASSERT_EQ(mkdir(logs_.c_str(), 0555), 0);
  const int code = test_support::ExitCodeInChild([&] {
    if (!test_support::DropRoot()) return 77;
    int failed = 0;
    Journal journal(logs_);
    for (int i = 0; i < 5; ++i) failed += journal.Write(Day(2024, 5, 1), "line\n") ? 0 : 1;
    // The failed count is returned only when failing() also reports it, so unreported failures
    // show up as 0.
    return journal.failing() ? failed : 0;
  });
  if (code == 77) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(code, 5) << "failed writes, or -1 when the writer crashed or hung";
  // Not even an empty file was left behind.
  EXPECT_TRUE(NamesIn(logs_).empty());
}

TEST_F(JournalTest, AFullDiskLeavesNoPartOfALine) {
  ASSERT_EQ(mkdir(logs_.c_str(), 0755), 0);
  // The work runs in a child so the file-size limit stays with it and ends with it.
  const int code = test_support::ExitCodeInChild([&] {
    Journal journal(logs_);
    journal.Write(Day(2024, 5, 1), "first\n");
    // From here the file may hold at most 10 bytes. "first\n" takes 6, so the 12 bytes of "second
    // line\n" cannot fit in the remaining 4.
    if (!test_support::LimitFileSize(10)) return 77;
    journal.Write(Day(2024, 5, 1), "second line\n");
    return journal.failing() ? 0 : 1;
  });
  if (code == 77) GTEST_SKIP() << "cannot limit the file size here";
  EXPECT_EQ(code, 0) << "1: the cut write was not reported";
  // No 4-byte piece of the second line may remain; the file holds exactly the first line.
  EXPECT_EQ(ReadBytes(logs_ + "/journal-2024-05-01.log"), "first\n");
}

}  // namespace
