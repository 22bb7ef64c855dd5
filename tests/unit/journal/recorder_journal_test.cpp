// What the journal keeps of the recorder's records: the alert raised and
// cleared once per change, deliveries under their cycle, the journal read back
// as the sinks had it, the alert going on across a restart, and a sink's
// trouble told to the others once each way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "cycle/keep_alive.h"
#include "journal/journal_line.h"
#include "journal/journal_reader.h"
#include "journal/journal_sink.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/cycle/recorded_cycles.h"

namespace {

using namespace recorded_cycles;

class CycleRecorderSinkTest : public test_support::TempFolderTest {};

// Cycles every 10 minutes from the first one's end, near 0, 710 and 1310 s.
// The second loses the session, the third is stopped while still failing,
// and one started by hand at 1400 s after logging back in is the first ok.
TEST_F(CycleRecorderSinkTest, TheAlertIsRaisedAndClearedOncePerChangeAndAStoppedCycleSaysNothing) {
  journal::JournalSink journal(dir_ + "/logs");
  Cycles watched(true, {&journal});
  watched.At(0, [&] { watched.cycle_->StartCollecting(); });
  watched.At(650, [&] { watched.LoseSession(); });
  watched.At(1330, [&] { watched.cycle_->StopCycle(); });
  watched.At(1400, [&] {
    watched.LogBackIn();
    watched.cycle_->StartCollecting();
  });
  watched.loop_.RunUntil(2300 * 1000);

  Lines verdicts;
  for (const CycleRecord& cycle : watched.listening_.ended) {
    verdicts.push_back(std::string(VerdictToken(*cycle.verdict)) + " met " +
                       VerdictToken(cycle.met));
  }
  ASSERT_EQ(verdicts, (Lines{"ok met ok", "logged-out met logged-out", "stopped met logged-out",
                             "ok met ok", "ok met ok"}));
  // From the first failing cycle's start to the first ok one's.
  const std::string failed_for =
      std::to_string(1400 - watched.listening_.ended[1].started.epoch_seconds);
  EXPECT_EQ(watched.listening_.told, (Lines{"raised 2", "cleared 4 after " + failed_for + " s"}));

  const std::string lines = test_support::ReadBytes(dir_ + "/logs/journal-1970-01-01.log");
  for (const std::string& line : {std::string("cycle=2\tend\tlogged-out\n"),
                                  std::string("cycle=2\talert\traised\tverdict=logged-out\n"),
                                  std::string("cycle=3\tend\tstopped\tmet=logged-out\n"),
                                  "cycle=4\talert\tcleared\tfailed_for_s=" + failed_for + "\n"}) {
    EXPECT_NE(lines.find(line), std::string::npos) << line << " in\n" << lines;
  }
  EXPECT_EQ(lines.find("cycle=3\talert"), std::string::npos) << lines;
}

// A command's or webhook's outcome, whenever it comes, reaches every sink and
// is one journal line under the cycle that raised the alert.
TEST_F(CycleRecorderSinkTest, ADeliveryIsToldToEverySinkAndJournalledUnderItsCycle) {
  journal::JournalSink journal(dir_ + "/logs");
  Cycles watched(true, {&journal});
  cycle::Delivery delivery;
  delivery.channel = "command";
  delivery.event = "raised";
  delivery.cycle = 2;
  delivery.ok = false;
  delivery.details = {{"exit", "1"}, {"output", "no\troute"}};
  watched.recorder_->Report(delivery);
  delivery.channel = "webhook";
  delivery.ok = true;
  delivery.details = {{"status", "200"}};
  watched.recorder_->Report(delivery);

  EXPECT_EQ(watched.listening_.deliveries, (Lines{"command raised failed", "webhook raised ok"}));
  const std::string lines = test_support::ReadBytes(dir_ + "/logs/journal-1970-01-01.log");
  EXPECT_NE(
      lines.find("\tcycle=2\tdeliver command\tfailed\tevent=raised\texit=1\toutput=no\\troute\n"),
      std::string::npos)
      << lines;
  EXPECT_NE(lines.find("\tcycle=2\tdeliver webhook\tok\tevent=raised\tstatus=200\n"),
            std::string::npos)
      << lines;
}

// What a restart reads back is what the sinks were told: every ended cycle
// with its steps as met, the alert as it stands, and who took its raising.
TEST_F(CycleRecorderSinkTest, TheJournalReadBackGivesTheCyclesAndTheAlertAsTheSinksHadThem) {
  journal::JournalSink journal(dir_ + "/logs");
  Cycles watched(true, {&journal});
  watched.At(0, [&] { watched.cycle_->StartCollecting(); });
  watched.At(2, [&] { watched.browser_.OpenDialog("line one\nline\ttwo \xE2\x80\xA8 \\ end"); });
  watched.At(650, [&] { watched.LoseSession(); });
  watched.At(830, [&] {
    cycle::Delivery delivery;
    delivery.channel = "webhook";
    delivery.event = "raised";
    delivery.cycle = 2;
    delivery.ok = true;
    watched.recorder_->Report(delivery);
  });
  watched.At(1330, [&] { watched.cycle_->StopCycle(); });
  watched.loop_.RunUntil(1400 * 1000);
  const std::vector<CycleRecord>& told = watched.listening_.ended;
  ASSERT_EQ(told.size(), 3u);

  cycle::ClockReading now;  // the next day
  now.local = {1970, 1, 2, 0, 0, 0, 0};
  now.epoch_seconds = 86400;
  const cycle::JournalHistory history = journal::ReadJournalHistory(dir_ + "/logs", 200, now);
  ASSERT_EQ(history.cycles.size(), told.size());
  for (std::size_t i = 0; i < told.size(); ++i) {
    SCOPED_TRACE(i);
    const CycleRecord& read = history.cycles[i];
    EXPECT_EQ(read.number, told[i].number);
    EXPECT_EQ(read.verdict, told[i].verdict);
    EXPECT_EQ(read.met, told[i].met);
    EXPECT_EQ(read.started.epoch_seconds, told[i].steps[0].at.epoch_seconds);
    ASSERT_EQ(read.steps.size(), told[i].steps.size());
    for (std::size_t k = 0; k < read.steps.size(); ++k) {
      // The fixture's step names are code-page bytes, which the journal
      // writes as U+FFFD; the cycle's own are ASCII.
      if (StepName(told[i].steps[k]).find("press \xBF") != 0 &&
          StepName(told[i].steps[k]).find("press \xCD") != 0) {
        EXPECT_EQ(StepName(read.steps[k]), StepName(told[i].steps[k]));
      }
      EXPECT_EQ(read.steps[k].outcome, told[i].steps[k].outcome);
      EXPECT_EQ(read.steps[k].address_asked, told[i].steps[k].address_asked);
      EXPECT_EQ(read.steps[k].address_shown, told[i].steps[k].address_shown);
      EXPECT_EQ(read.steps[k].dialog_texts, told[i].steps[k].dialog_texts);
      EXPECT_EQ(read.steps[k].element.has_value(), told[i].steps[k].element.has_value());
      if (read.steps[k].element) {
        EXPECT_EQ(read.steps[k].element->tag, told[i].steps[k].element->tag);
        EXPECT_EQ(read.steps[k].element->position, told[i].steps[k].element->position);
      }
    }
  }
  EXPECT_TRUE(history.alert_active());
  EXPECT_EQ(history.alert.last, Verdict::kLoggedOut);
  EXPECT_EQ(history.alert.failing_since, told[1].started.epoch_seconds);
  ASSERT_TRUE(history.last_good_started.has_value());
  EXPECT_EQ(history.last_good_started->epoch_seconds, told[0].started.epoch_seconds);
  EXPECT_EQ(history.raised_delivered_to, (Lines{"webhook"}));
}

// Restarted while the alert was on: a failure that goes on raises nothing new,
// and the first ok clears it, counted from the first failing cycle before the
// restart.
TEST_F(CycleRecorderSinkTest, AfterARestartTheAlertGoesOnWhereTheJournalLeftIt) {
  cycle::JournalHistory history;
  history.alert.last = Verdict::kLoggedOut;
  history.alert.failing_since = -100;
  Cycles watched(true);
  watched.recorder_->Restore(history);
  watched.LoseSession();
  watched.At(0, [&] { watched.cycle_->StartCollecting(); });
  watched.At(650, [&] { watched.LogBackIn(); });
  watched.loop_.RunUntil(kSecondCycleEndsS * 1000 + 1000);
  ASSERT_EQ(watched.listening_.ended.size(), 2u);
  EXPECT_EQ(watched.listening_.ended[0].verdict, Verdict::kLoggedOut);
  EXPECT_EQ(
      watched.listening_.told,
      (Lines{"cleared 2 after " +
             std::to_string(watched.listening_.ended[1].started.epoch_seconds + 100) + " s"}));
}

// A journal that cannot be written, and a sink that says it is in trouble:
// each is told to the other sinks once when it begins and once when it ends,
// however many steps fail meanwhile, and the cycles go on. The journal's ends
// with its first good line, not at some later step.
TEST_F(CycleRecorderSinkTest, ASinkInTroubleIsToldToTheOthersOnceEachWay) {
  const std::string blocker = dir_ + "/logs";
  std::ofstream(blocker) << "not a folder";
  journal::JournalSink journal(blocker);
  RecordingSink troubled;
  Cycles watched(true, {&journal, &troubled});
  watched.At(0, [&] { watched.cycle_->StartCollecting(); });
  watched.At(30, [&] { troubled.trouble = "webhook down"; });
  watched.At(300, [&] { ASSERT_EQ(unlink(blocker.c_str()), 0); });
  // Before the second cycle's first press of the channel page, near 800 s.
  watched.At(790, [&] { troubled.trouble.clear(); });
  watched.loop_.RunUntil(kSecondCycleEndsS * 1000 + 1000);

  EXPECT_EQ(watched.listening_.told,
            (Lines{"trouble " + std::string(u8"日志无法写入：") + blocker, "trouble webhook down",
                   "trouble over", "trouble over"}));
  EXPECT_EQ(troubled.told,
            (Lines{"trouble " + std::string(u8"日志无法写入：") + blocker, "trouble over"}))
      << "a sink never hears of its own trouble";
  ASSERT_EQ(watched.listening_.ended.size(), 2u);
  const int first_good_step = static_cast<int>(watched.listening_.ended[0].steps.size()) + 1;
  const std::vector<int>& told_after = watched.listening_.trouble_told_after_steps;
  ASSERT_EQ(told_after.size(), 4u);
  EXPECT_EQ(told_after[0], 1) << "the journal's trouble, with the first line it could not write";
  EXPECT_EQ(told_after[2], first_good_step) << "its end, with the first line written again";
  EXPECT_NE(test_support::ReadBytes(blocker + "/journal-1970-01-01.log").find("cycle=2\tend\tok"),
            std::string::npos);
}

}  // namespace

namespace {

// The keep-alive of the back end's index every three minutes between rounds.
struct KeptAlive {
  explicit KeptAlive(std::vector<cycle::CycleSink*> sinks)
      : watched(true, std::move(sinks)),
        keep_alive(
            watched.browser_, watched.loop_, [this] { return watched.Now(); }, "http://site/index",
            3 * 60 * 1000, [] { return platform::Text(kLogin); },
            [this](const cycle::StepRecord& step) { watched.recorder_->KeepAliveMet(step); }) {
    watched.WithPartners({&keep_alive});
  }
  void LoseSession() {
    watched.LoseSession();
    watched.browser_.Redirect("http://site/index", kLogin);
  }
  Cycles watched;
  cycle::KeepAlive keep_alive;
};

// A keep-alive's raise is journalled under the round before, read back as the
// alert on (its delivery with it) without adding a step to that round, and a
// restart goes on from it: the next good keep-alive clears it.
TEST_F(CycleRecorderSinkTest, AnAlertRaisedByAKeepAliveIsReadBackAndClearedAfterARestart) {
  journal::JournalSink journal(dir_ + "/logs");
  cycle::ClockReading now;  // the next day
  now.local = {1970, 1, 2, 0, 0, 0, 0};
  now.epoch_seconds = 86400;
  std::vector<CycleRecord> told;
  {
    KeptAlive kept({&journal});
    kept.watched.recorder_->Restore({});
    kept.watched.At(0, [&] { kept.watched.cycle_->StartCollecting(); });
    kept.watched.At(200, [&] { kept.LoseSession(); });
    kept.watched.At(300, [&] {
      cycle::Delivery delivery;
      delivery.channel = "command";
      delivery.event = "raised";
      delivery.cycle = 1;
      delivery.ok = true;
      kept.watched.recorder_->Report(delivery);
    });
    kept.watched.loop_.RunUntil(400 * 1000);
    told = kept.watched.listening_.ended;
    EXPECT_EQ(kept.watched.listening_.told, (Lines{"keepalive 1 logged-out raised"}));
  }
  const cycle::JournalHistory history = journal::ReadJournalHistory(dir_ + "/logs", 200, now);
  ASSERT_EQ(told.size(), 1u);
  ASSERT_EQ(history.cycles.size(), 1u);
  EXPECT_EQ(history.cycles[0].steps.size(), told[0].steps.size());
  EXPECT_EQ(history.cycles[0].verdict, Verdict::kOk);
  EXPECT_TRUE(history.alert_active());
  EXPECT_EQ(history.raised_by, Verdict::kLoggedOut);
  EXPECT_EQ(history.raised_cycle, 1);
  EXPECT_EQ(history.raised_at.epoch_seconds, 290);  // three minutes after the round
  EXPECT_EQ(history.raised_delivered_to, (Lines{"command"}));

  // Restarted with the log-in still lost, the loss goes on without a new
  // alert, round or keep-alive; logged in again, the next keep-alive clears it.
  KeptAlive again({});
  again.watched.recorder_->Restore(history);
  again.LoseSession();
  again.watched.At(0, [&] { again.watched.cycle_->StartCollecting(); });
  again.watched.At(300, [&] {
    again.watched.LogBackIn();
    again.watched.browser_.EndRedirect("http://site/index");
  });
  again.watched.loop_.RunUntil(500 * 1000);
  ASSERT_EQ(again.watched.listening_.ended.size(), 1u);
  EXPECT_EQ(again.watched.listening_.ended[0].verdict, Verdict::kLoggedOut);
  EXPECT_EQ(again.watched.listening_.told,
            (Lines{"keepalive 1 logged-out", "keepalive 1 finished cleared"}));
}

}  // namespace
