// The journal read back as hand-written days show it: runs that were killed
// or restarted, leftovers, lines cut or edited, and an alert that goes on past
// a restart.
#include "journal/journal_reader.h"
#include "cycle/verdict.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "journal/journal_line.h"
#include "tests/support/child_process.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"

namespace {

using test_support::RowName;
using test_support::operator<<;

// "<number> <verdict>[/<met>] <steps>" for each cycle read, then the alert,
// the channels that took its raising, the latest good keep-alive's minute and
// the files of a clock that was ahead.
std::string Summary(const cycle::JournalHistory& history) {
  // Gives one text for a whole history, so a row can state its result in one string, e.g. "1
  // stopped/ok 2; 1 ok 3; alert off".
  std::string out;
  for (const cycle::CycleRecord& cycle : history.cycles) {
    // The verdict is dereferenced without a check. Every cycle the reader returns carries one, and
    // a cycle cut short by a restart reads as stopped.
    out += std::to_string(cycle.number) + " " + cycle::VerdictToken(*cycle.verdict);
    // met is shown only when it differs from the verdict, e.g. "2 cut-short/logged-out 1" for a
    // cycle ended early whose steps met logged-out.
    if (cycle.met != *cycle.verdict) out += std::string("/") + cycle::VerdictToken(cycle.met);
    out += " " + std::to_string(cycle.steps.size()) + "; ";
  }
  out += history.alert_active() ? "alert on" : "alert off";
  // Each channel that took the raising is appended with a leading space, e.g. " command".
  for (const std::string& channel : history.raised_delivered_to) out += " " + channel;
  if (history.last_good_keepalive) {
    // Only the minute is printed. The test lines all fall at 10:MM:00, so the minute is enough to
    // tell them apart.
    out += " keepalive good at :" + std::to_string(history.last_good_keepalive->local.minute);
  }
  for (const std::string& path : history.files_ahead_of_clock) {
    // Only the base name is printed. For a path without '/', rfind gives npos, and npos + 1 wraps
    // to 0, which keeps the whole string.
    out += " ahead " + path.substr(path.rfind('/') + 1);
  }
  return out;
}

// "2024-05-01" and "+08:00" unless told.
struct Day {
  // These defaults match kNoon's date and zone, so most rows need no Day.
  std::string date = "2024-05-01";
  std::string offset = "+08:00";
};

// A line as the journal writes it, at 10:MM:00 of the day.
std::string Line(int minute, int cycle, const std::string& rest, const Day& day = {}) {
  // Eight bytes hold "T10:MM:" and its NUL for a two-digit minute. Line(5, 2, "end\tok") gives
  // "2024-05-01T10:05:00+08:00\tcycle=2\tend\tok\n".
  char time[8];
  std::snprintf(time, sizeof time, "T10:%02d:", minute);
  return day.date + time + "00" + day.offset + "\tcycle=" + std::to_string(cycle) + "\t" + rest +
         "\n";
}

std::string OkCycle(int minute, int cycle, const Day& day = {}) {
  // Three steps and an end, so Summary counts 3 steps: the end line is not a step. The last two
  // lines fall a minute later.
  return Line(minute, cycle, "load collection\tfinished\tasked=http://x/c", day) +
         Line(minute, cycle, "press 开始采集\tpressed", day) +
         Line(minute + 1, cycle, "load home\tfinished", day) +
         Line(minute + 1, cycle, "end\tok", day);
}

std::string FailedCycle(int minute, int cycle, const Day& day = {}) {
  // Two steps, the press meeting logged-out, then an end that gives the cycle logged-out as its
  // verdict.
  return Line(minute, cycle, "load collection\tfinished", day) +
         Line(minute, cycle, "press 开始采集\tlogged-out", day) +
         Line(minute + 1, cycle, "end\tlogged-out", day);
}

// The clock as the reader is given it, e.g. "2024-05-01T12:00:00+08:00".
cycle::ClockReading At(const std::string& time) {
  // Parses a made-up line of cycle 0 to get both the local reading and its epoch seconds, read the
  // same way as the journal's own times.
  return journal::ParseJournalLine(time + "\tcycle=0\tnow\tnow")->at;
}

// Noon comes after every 10:MM line the Days rows write on 2024-05-01, so no row's file is ahead
// of this clock.
const cycle::ClockReading kNoon = At("2024-05-01T12:00:00+08:00");

struct ReadCase {
  std::string name;
  std::string journal;
  // How many of the latest cycles are kept: OnlyTheLatestAreKept gives 2 and gets cycles 2 and 3
  // out of three.
  std::size_t max_cycles;
  std::string expected;
};

class JournalReaderTest : public test_support::TempFolderTest,
                          public ::testing::WithParamInterface<ReadCase> {};

// What the rows fix, in order. A restart leaves the unfinished cycle stopped, with met ok. A line
// after an end stays with that cycle. Cut lines, lines with a field without '=' and garbage are
// skipped. An alert stays on past a restart until an ok cycle clears it, and a clear forgets the
// old deliveries. Only ok deliveries count, and a delivery whose cycle_started names an earlier
// raise counts for no later one. Lines of unknown kinds change nothing.
TEST_P(JournalReaderTest, ReadsTheCyclesAsTheyRan) {
  // mkdir fails if the folder already exists, so every row starts from an empty logs folder.
  ASSERT_EQ(mkdir((dir_ + "/logs").c_str(), 0755), 0);
  // The file is written in binary mode, so the row's UTF-8 and bare LFs land unchanged.
  std::ofstream(dir_ + "/logs/journal-2024-05-01.log", std::ios::binary) << GetParam().journal;
  const cycle::JournalHistory history =
      journal::ReadJournalHistory(dir_ + "/logs", GetParam().max_cycles, kNoon);
  // A folder of readable files reads as readable and names no file as unreadable.
  EXPECT_TRUE(history.readable);
  EXPECT_TRUE(history.unreadable_files.empty());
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
        ReadCase{"OnlyTheLatestAreKept", OkCycle(0, 1) + FailedCycle(10, 2) + OkCycle(20, 3), 2, "2 logged-out 2; 3 ok 3; alert off"},
        ReadCase{"ARaiseTakenForAnEarlierAlertCountsForNoLaterOne", FailedCycle(0, 1) + OkCycle(10, 2) + Line(12, 1, "deliver command\tok\tevent=raised\tcycle_started=2024-05-01T10:00:00+08:00") + FailedCycle(20, 3), 10, "1 logged-out 2; 2 ok 3; 3 logged-out 2; alert on"},
        ReadCase{"AKeepAliveRaisesUnderTheRoundBeforeAndTheLatestGoodOneIsKept", OkCycle(0, 1) + Line(5, 1, "keepalive\tfinished") + Line(6, 1, "keepalive\tlogged-out") + Line(6, 1, "alert\traised\tverdict=logged-out"), 10, "1 ok 3; alert on keepalive good at :5"},
        ReadCase{"LinesOfKindsItDoesNotKnowAreLeftAlone", OkCycle(0, 1) + Line(5, 1, "schedule\tresumed") + Line(6, 0, "start\tproblems\twhy=x") + FailedCycle(10, 2), 10, "1 ok 3; 2 logged-out 2; alert on"}),
    RowName<ReadCase>);
// clang-format on

using JournalReaderFolderTest = test_support::TempFolderTest;

TEST_F(JournalReaderFolderTest, DaysAreReadInOrderAndAFolderThatIsNoneIsUnreadable) {
  ASSERT_EQ(mkdir((dir_ + "/logs").c_str(), 0755), 0);
  // This file is written first but is a day later, so its cycle must come second.
  std::ofstream(dir_ + "/logs/journal-2024-05-01.log") << OkCycle(0, 2);
  // Day {"2024-04-30"} sets only the date; the offset stays +08:00.
  std::ofstream(dir_ + "/logs/journal-2024-04-30.log") << FailedCycle(0, 1, {"2024-04-30"});
  // A name outside the journal-DATE.log form is not read, so cycle 9 never shows up.
  std::ofstream(dir_ + "/logs/notes.log") << FailedCycle(0, 9);
  cycle::JournalHistory history = journal::ReadJournalHistory(dir_ + "/logs", 10, kNoon);
  EXPECT_EQ(Summary(history), "1 logged-out 2; 2 ok 3; alert off");
  EXPECT_TRUE(history.readable);

  // A folder that does not exist gives an empty history that is still readable.
  history = journal::ReadJournalHistory(dir_ + "/missing", 10, kNoon);
  EXPECT_EQ(Summary(history), "alert off");
  EXPECT_TRUE(history.readable) << "no journal yet is no fault";
  // A plain file where the folder should be cannot be read as a journal.
  std::ofstream(dir_ + "/file") << "x";
  EXPECT_FALSE(journal::ReadJournalHistory(dir_ + "/file", 10, kNoon).readable);
}

// The newest file unreadable: it is named, and the older ones are still read.
TEST_F(JournalReaderFolderTest, AFileThatCannotBeReadIsNamedAndTheRestAreRead) {
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);  // so that "nobody" can reach it
  ASSERT_EQ(mkdir((dir_ + "/logs").c_str(), 0755), 0);
  const std::string newest = dir_ + "/logs/journal-2024-05-01.log";
  std::ofstream(newest) << FailedCycle(0, 2);
  // Mode 0 bars every user but root, so the child below drops root before reading.
  ASSERT_EQ(chmod(newest.c_str(), 0), 0);
  std::ofstream(dir_ + "/logs/journal-2024-04-30.log") << OkCycle(0, 1, {"2024-04-30"});
  const int code = test_support::ExitCodeInChild([&] {
    // 77 stands for "could not drop root" and becomes a skip below.
    if (!test_support::DropRoot()) return 77;
    const cycle::JournalHistory history = journal::ReadJournalHistory(dir_ + "/logs", 10, kNoon);
    // 1 marks the unreadable file not being named and 2 the older file not being read; they add
    // up, so 3 means both failed.
    return (history.unreadable_files == std::vector<std::string>{newest} ? 0 : 1) +
           (Summary(history) == "1 ok 3; alert off" ? 0 : 2);
  });
  if (code == 77) GTEST_SKIP() << "cannot run as another user here";
  EXPECT_EQ(code, 0) << "1: the file was not named, 2: the older file was not read";
}

// now is the reader's clock, used to tell which files are ahead of it. max_bytes limits how many
// bytes are read.
struct FilesCase {
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;  // name and bytes
  cycle::ClockReading now;
  std::size_t max_cycles;
  uint64_t max_bytes;
  std::string expected;
};

class JournalFilesTest : public test_support::TempFolderTest,
                         public ::testing::WithParamInterface<FilesCase> {};

// Cycles are ordered by each line's own time, not by file name, so cycles from several files
// interleave by when they ran. A file dated after now counts as the oldest and is named as ahead.
TEST_P(JournalFilesTest, TheNewestCyclesByTheirOwnTimeDecide) {
  ASSERT_EQ(mkdir((dir_ + "/logs").c_str(), 0755), 0);
  for (const auto& [name, bytes] : GetParam().files) {
    std::ofstream(dir_ + "/logs/" + name, std::ios::binary) << bytes;
  }
  // max_bytes is passed as the fourth argument; the Days rows leave it at the reader's default.
  EXPECT_EQ(Summary(journal::ReadJournalHistory(dir_ + "/logs", GetParam().max_cycles,
                                                GetParam().now, GetParam().max_bytes)),
            GetParam().expected);
}

// Four cycles with the failed one last, so reading only the end of the file still sees a failure.
const std::string kBigDay = OkCycle(0, 1) + OkCycle(10, 2) + OkCycle(20, 3) + FailedCycle(30, 4);
// FailedCycle(0, 3) has the same length, since only digits change.
// TheBoundCutsTheOlderFileNotTheNewer therefore fits exactly the newer file plus the older file's
// last cycle. With 20 bytes more than the last cycle, the read starts inside the line before it;
// that cut tail is skipped, so only cycle 4 is read.
const uint64_t kLastCycleBytes = FailedCycle(30, 4).size();
// One MiB, more than every file in these rows, so the bound cuts nothing.
constexpr uint64_t kAmple = 1u << 20;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, JournalFilesTest,
    ::testing::Values(
        // A clock set years ahead for a while, then put right.
        FilesCase{"AFileOfAClockAheadIsTheOldest", {{"journal-2024-05-01.log", OkCycle(0, 1) + FailedCycle(10, 2)}, {"journal-2099-01-01.log", OkCycle(0, 7, {"2099-01-01"})}}, kNoon, 10, kAmple, "7 ok 3; 1 ok 3; 2 logged-out 2; alert on ahead journal-2099-01-01.log"},
        FilesCase{"AFileOfAClockAheadIsTheOldestForStatusToo", {{"journal-2024-05-01.log", OkCycle(0, 1) + FailedCycle(10, 2)}, {"journal-2099-01-01.log", OkCycle(0, 7, {"2099-01-01"})}}, kNoon, 1, kAmple, "2 logged-out 2; alert on ahead journal-2099-01-01.log"},
        // A site moved west: its last day is tomorrow here, and no clock was wrong.
        FilesCase{"TomorrowOfAnotherTimeZoneIsNoWrongClock", {{"journal-2024-05-01.log", FailedCycle(0, 1)}, {"journal-2024-05-02.log", OkCycle(0, 2, {"2024-05-02"})}}, At("2024-05-01T23:00:00-05:00"), 10, kAmple, "1 logged-out 2; 2 ok 3; alert off"},
        // 2024-05-03T10:00+14:00 came half an hour before 2024-05-02T10:30-10:00.
        FilesCase{"FilesGoByTheirOwnTimeNotTheirNames", {{"journal-2024-05-02.log", FailedCycle(30, 2, {"2024-05-02", "-10:00"})}, {"journal-2024-05-03.log", OkCycle(0, 1, {"2024-05-03", "+14:00"})}}, At("2024-05-03T12:00:00+14:00"), 10, kAmple, "1 ok 3; 2 logged-out 2; alert on"},
        FilesCase{"AFileOverTheBoundIsReadFromItsEnd", {{"journal-2024-05-01.log", kBigDay}}, kNoon, 10, kLastCycleBytes + 20, "4 logged-out 2; alert on"},
        FilesCase{"TheBoundCutsTheOlderFileNotTheNewer", {{"journal-2024-04-30.log", OkCycle(0, 1, {"2024-04-30"}) + OkCycle(10, 2, {"2024-04-30"})}, {"journal-2024-05-01.log", FailedCycle(0, 3)}}, kNoon, 10, kLastCycleBytes + OkCycle(10, 2).size(), "2 ok 3; 3 logged-out 2; alert on"},
        // The clock put back between the raise and its delivery: the
        // delivery's day comes first, and its line before the raise.
        FilesCase{"ARaiseTakenIsFoundWhateverOrderTheFilesComeIn", {{"journal-2024-05-01.log", OkCycle(0, 1) + Line(30, 2, "deliver command\tok\tevent=raised\tcycle_started=2024-05-02T10:10:00+08:00") + FailedCycle(40, 3)}, {"journal-2024-05-02.log", FailedCycle(10, 2, {"2024-05-02"}) + Line(11, 2, "alert\traised", {"2024-05-02"})}}, At("2024-05-03T12:00:00+08:00"), 10, kAmple, "1 ok 3; 3 logged-out 2; 2 logged-out 2; alert on command"}),
    RowName<FilesCase>);
// clang-format on

TEST(JournalLineTest, ALineReadsBackAsItWasWritten) {
  cycle::StepRecord step;
  step.kind = cycle::StepKind::kPressButton;
  step.pressed = "1";
  step.outcome = cycle::Outcome::kPressed;
  // -330 minutes is written as -05:30; the epoch checked below follows from it.
  step.at.local = {2024, 5, 1, 23, 59, 58, -330};
  // The title mixes a tab, a multi-byte UTF-8 sequence, a backslash and a control byte. The line
  // escapes each of them, and the parser must restore them byte for byte.
  step.title = "tab\there \xE2\x80\xAE evil \\ \x01";
  step.dialog_texts = {"", "a\r\nb"};
  step.shot = "shots/shot-20240501-235958-c000007-press-button-pressed.png";
  const auto entry = journal::ParseJournalLine(journal::JournalLine(7, step));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->cycle, 7);
  // what is the step name with its pressed text, and token is the outcome.
  EXPECT_EQ(entry->what, "press button 1");
  EXPECT_EQ(entry->token, "pressed");
  EXPECT_EQ(entry->at.local.utc_offset_minutes, -330);
  EXPECT_EQ(entry->at.epoch_seconds, 1714627798);  // 2024-05-02T05:29:58Z
  EXPECT_EQ(entry->Field("title"), step.title);
  EXPECT_EQ(entry->Field("shot"), step.shot);
  // Four fields in the order written: title, the two dialogs and shot. The empty dialog still
  // counts as a field.
  ASSERT_EQ(entry->fields.size(), 4u);
  EXPECT_EQ(entry->fields[1].second, "");
  // The CR LF comes back as raw bytes, with its escapes undone.
  EXPECT_EQ(entry->fields[2].second, "a\r\nb");
}

}  // namespace
