// What the recorder makes of the cycle, in virtual time against the back end
// in memory: one record per step, the verdict of each fault, the schedule
// untouched by watching, the alert told once per change, and a sink's trouble
// told to the others once each way.
#include "cycle/cycle_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cycle/collection_cycle.h"
#include "cycle/journal_line.h"
#include "cycle/journal_reader.h"
#include "cycle/journal_sink.h"
#include "tests/support/fake_back_end.h"
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"

namespace {

using cycle::CollectionCycle;
using cycle::CycleRecord;
using cycle::Verdict;
using platform::LoadReport;
using test_support::FakeBrowserBox;
using test_support::FakeCycleView;
using test_support::FakeDom;
using test_support::FakeWindowTree;
using test_support::RecordingTimer;
using test_support::SimulatedEventLoop;
using test_support::Timeline;
using test_support::operator<<;
using Lines = std::vector<std::string>;

constexpr const char* kLogin = "http://site/login";
constexpr const char* kCollect = "http://site/collect";
constexpr const char* kChannel = "http://site/channel";
constexpr const char* kHome = "http://site/home";

// One cycle of one round minute, then the next after ten.
constexpr int64_t kFirstCycleEndsS = 111;
constexpr int64_t kSecondCycleEndsS = 711 + 110;

// Hears what every sink hears; `told` has the alert's changes and the other
// sinks' troubles, in order.
class RecordingSink : public cycle::CycleSink {
 public:
  void StepMet(const CycleRecord& cycle, const cycle::StepRecord& step) override {
    ++steps_met;
    steps.push_back(std::to_string(cycle.number) + " " + step.step + " " +
                    OutcomeToken(step.outcome));
  }
  void CycleEnded(const CycleRecord& cycle, const cycle::CycleEnd& end) override {
    ended.push_back(cycle);
    const std::string number = std::to_string(cycle.number);
    if (end.alert == cycle::Alert::kRaise) told.push_back("raised " + number);
    if (end.alert == cycle::Alert::kCleared) {
      told.push_back("cleared " + number + " after " + std::to_string(end.failed_for_s) + " s");
    }
  }
  void ScheduleChanged(bool running) override { schedule.push_back(running); }
  void DeliveryMet(const cycle::Delivery& delivery) override {
    deliveries.push_back(delivery.channel + " " + delivery.event + " " +
                         (delivery.ok ? "ok" : "failed"));
  }
  std::string Trouble() const override { return trouble; }
  void SinkTrouble(const cycle::CycleSink&, const std::string& what) override {
    told.push_back(what.empty() ? "trouble over" : "trouble " + what);
    trouble_told_after_steps.push_back(steps_met);
  }
  int steps_met = 0;
  Lines steps;  // "<cycle> <step> <outcome>" as told
  std::vector<CycleRecord> ended;
  std::vector<bool> schedule;  // as told: on, off
  Lines deliveries;            // "<channel> <event> <ok|failed>"
  Lines told;
  std::vector<int> trouble_told_after_steps;  // steps_met when each trouble was told
  std::string trouble;                        // what this sink says of itself
};

// "<step> <outcome>" of each step.
Lines Outcomes(const CycleRecord& cycle) {
  Lines lines;
  for (const auto& step : cycle.steps)
    lines.push_back(step.step + " " + OutcomeToken(step.outcome));
  return lines;
}

class Cycles {
 public:
  // Watched by `listening_`, then `more`, in that order.
  explicit Cycles(bool recorded, std::vector<cycle::CycleSink*> more = {}) {
    FakeDom& login = browser_.AddPage(kLogin);
    login.Add("input", {{"id", "password"}, {"type", "password"}});
    login.Add("input", {{"id", "login"}, {"type", "submit"}, {"value", "登录"}});
    collect_ = &browser_.AddPage(kCollect);
    collect_->Add("input", {{"id", "save"}, {"type", "button"}, {"value", "保存设置"}});
    collect_->Add("input", {{"id", "start"}, {"type", "submit"}, {"value", "开始采集"}});
    collect_->Add("input", {{"id", "stop"}, {"type", "button"}, {"value", "停止采集"}});
    FakeDom& channel = browser_.AddPage(kChannel);
    channel.Add("input", {{"id", "submit"}, {"type", "submit"}, {"value", "生成栏目"}});
    channel.Add("input", {{"id", "plain"}, {"type", "button"}, {"value", "生成全部"}});
    browser_.AddPage(kHome);
    if (recorded) {
      more.insert(more.begin(), &listening_);
      recorder_ = std::make_unique<cycle::CycleRecorder>(
          loop_, browser_,
          [this] {
            cycle::ClockReading now;
            now.epoch_seconds = loop_.Now() / 1000;
            now.local.hour = static_cast<int>(now.epoch_seconds / 3600 % 24);
            now.local.minute = static_cast<int>(now.epoch_seconds / 60 % 60);
            now.local.second = static_cast<int>(now.epoch_seconds % 60);
            return now;
          },
          [](const platform::Text& text) { return text; }, more);
    }
    cycle_ = std::make_unique<CollectionCycle>(loop_, browser_, windows_, view_, settings_,
                                               CollectionCycle::Timers{countdown_, interval_});
    if (recorder_) cycle_->SetObserver(*recorder_);
  }

  void LoseSession() {
    browser_.Redirect(kCollect, kLogin);
    browser_.Redirect(kChannel, kLogin);
  }
  void LogBackIn() {
    browser_.EndRedirect(kCollect);
    browser_.EndRedirect(kChannel);
  }

  void At(double seconds, std::function<void()> what) {
    loop_.At(static_cast<int64_t>(seconds * 1000), std::move(what));
  }
  Lines Schedule() const { return timeline_.Only({"load", "press", "countdown", "interval"}); }

  SimulatedEventLoop loop_{0};
  Timeline timeline_{loop_};
  FakeWindowTree windows_;
  FakeBrowserBox browser_{windows_, timeline_};
  FakeCycleView view_{timeline_};
  FakeDom* collect_ = nullptr;
  cycle::Settings settings_{kLogin, kCollect, kChannel, kHome, "1", "10"};
  RecordingTimer countdown_{loop_.CreateTimer([this] { cycle_->CountdownTick(); }), "countdown",
                            timeline_};
  RecordingTimer interval_{loop_.CreateTimer([this] { cycle_->IntervalFired(); }), "interval",
                           timeline_};
  RecordingSink listening_;
  std::unique_ptr<cycle::CycleRecorder> recorder_;
  std::unique_ptr<CollectionCycle> cycle_;
};

TEST(CycleRecorderTest, AGoodCycleIsOneRecordPerStepAndWatchingLeavesTheScheduleAsItWas) {
  Cycles watched(true);
  Cycles blind(false);
  for (Cycles* cycles : {&watched, &blind}) {
    cycles->At(0, [cycles] { cycles->cycle_->StartCollecting(); });
    cycles->loop_.RunUntil(kSecondCycleEndsS * 1000);
  }
  EXPECT_EQ(watched.Schedule(), blind.Schedule());

  ASSERT_EQ(watched.listening_.ended.size(), 2u);
  const CycleRecord& first = watched.listening_.ended[0];
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(first.started.epoch_seconds, 0);
  EXPECT_EQ(first.verdict, Verdict::kOk);
  EXPECT_EQ(Outcomes(first),
            (Lines{"load collection finished", "press 开始采集 pressed", "press 停止采集 pressed",
                   "load channels finished", "press button 2 pressed", "press button 1 pressed",
                   "load home finished"}));
  ASSERT_TRUE(first.steps[1].element.has_value());
  EXPECT_EQ(first.steps[1].element->tag, "input");
  EXPECT_EQ(first.steps[1].element->type, "submit");
  EXPECT_EQ(first.steps[1].element->caption_or_address, "开始采集");
  EXPECT_EQ(first.steps[1].element->position, 2);  // the second button-like input
  EXPECT_EQ(first.steps[0].address_asked, kCollect);
  EXPECT_EQ(first.steps[0].address_shown, kCollect);
  // A load is timed when it was asked for, a press when it was made: the
  // channel page right after 停止采集, its first press 5 s on.
  EXPECT_EQ(first.steps[0].at.epoch_seconds, 0);
  EXPECT_EQ(first.steps[3].at.epoch_seconds, first.steps[2].at.epoch_seconds);
  EXPECT_EQ(first.steps[4].at.epoch_seconds - first.steps[3].at.epoch_seconds, 5);
  EXPECT_EQ(watched.listening_.ended[1].number, 2);
  EXPECT_EQ(watched.listening_.steps_met, 14);
}

struct FaultCase {
  std::string name;
  std::function<void(Cycles&)> fault;
  Verdict verdict;
  std::string faulty_step;  // "<step> <outcome>" as recorded
};

class CycleRecorderFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CycleRecorderFaultTest, TheFaultGivesItsVerdictAndTheScheduleStaysAsItWas) {
  Cycles watched(true);
  Cycles blind(false);
  for (Cycles* cycles : {&watched, &blind}) {
    GetParam().fault(*cycles);
    cycles->At(0, [cycles] { cycles->cycle_->StartCollecting(); });
    cycles->loop_.RunUntil((kFirstCycleEndsS + cycle::CycleRecorder::kLastLoadBoundMs / 1000) *
                           1000);
  }
  EXPECT_EQ(watched.Schedule(), blind.Schedule());
  ASSERT_EQ(watched.listening_.ended.size(), 1u);
  const CycleRecord& record = watched.listening_.ended[0];
  EXPECT_EQ(record.verdict, GetParam().verdict);
  const Lines outcomes = Outcomes(record);
  EXPECT_NE(std::find(outcomes.begin(), outcomes.end(), GetParam().faulty_step), outcomes.end())
      << testing::PrintToString(outcomes);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CycleRecorderFaultTest,
    testing::Values(
        FaultCase{"SessionLost", [](Cycles& c) { c.LoseSession(); }, Verdict::kLoggedOut,
                  "press 开始采集 logged-out"},
        FaultCase{"ButtonRenamed",
                  [](Cycles& c) {
                    c.collect_ = &c.browser_.AddPage(kCollect);
                    c.collect_->Add("input", {{"id", "go"}, {"type", "submit"}, {"value", "启动"}});
                  },
                  Verdict::kNoMatch, "press 开始采集 no-match"},
        FaultCase{"PageAnswers500",
                  [](Cycles& c) {
                    c.browser_.SetLoadPhase(kChannel, LoadReport::Phase::kHttpError, 500);
                  },
                  Verdict::kLoadFailed, "load channels http-error"},
        FaultCase{"HomeNeverFinishes",
                  [](Cycles& c) { c.browser_.SetLoadPhase(kHome, LoadReport::Phase::kLoading); },
                  Verdict::kLoadFailed, "load home still-loading"},
        FaultCase{"RendererGone", [](Cycles& c) { c.At(30, [&c] { c.browser_.EndRenderer(); }); },
                  Verdict::kRendererGone, "press 停止采集 renderer-gone"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// The stop's own load is the stopped cycle's last step, as it came out; the
// schedule is told on once and off at each stop, the one between cycles too.
TEST(CycleRecorderTest, DialogTextsGoWithTheNextStepAndAStopEndsTheCycleAsStopped) {
  Cycles watched(true);
  watched.At(0, [&] { watched.cycle_->StartCollecting(); });
  watched.At(2, [&] { watched.browser_.OpenDialog("页面已载入"); });
  watched.At(20, [&] { watched.browser_.OpenDialog("采集已开始"); });
  watched.At(30, [&] { watched.cycle_->StopCycle(); });
  // A stop between cycles is journalled but makes no cycle.
  watched.At(40, [&] { watched.cycle_->StopCycle(); });
  watched.loop_.RunUntil(100 * 1000);
  ASSERT_EQ(watched.listening_.ended.size(), 1u);
  const CycleRecord& record = watched.listening_.ended[0];
  EXPECT_EQ(record.verdict, Verdict::kStopped);
  EXPECT_EQ(record.met, Verdict::kOk);
  EXPECT_EQ(Outcomes(record),
            (Lines{"load collection finished", "press 开始采集 pressed", "load login finished"}));
  EXPECT_EQ(record.steps[2].address_shown, kLogin);
  // Each with the step recorded next after it opened.
  EXPECT_EQ(record.steps[0].dialog_texts, (Lines{"页面已载入"}));
  EXPECT_TRUE(record.steps[1].dialog_texts.empty());
  EXPECT_EQ(record.steps[2].dialog_texts, (Lines{"采集已开始"}));
  EXPECT_EQ(watched.listening_.steps_met, 4);
  EXPECT_EQ(watched.listening_.schedule, (std::vector<bool>{true, false, false}));
}

class CycleRecorderSinkTest : public test_support::TempFolderTest {};

// Cycles every 10 minutes from the first one's end, near 0, 710 and 1310 s.
// The second loses the session, the third is stopped while still failing,
// and one started by hand at 1400 s after logging back in is the first ok.
TEST_F(CycleRecorderSinkTest, TheAlertIsRaisedAndClearedOncePerChangeAndAStoppedCycleSaysNothing) {
  cycle::JournalSink journal(dir_ + "/logs");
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
  cycle::JournalSink journal(dir_ + "/logs");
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
  cycle::JournalSink journal(dir_ + "/logs");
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
  const cycle::JournalHistory history = cycle::ReadJournalHistory(dir_ + "/logs", 200, now);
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
      if (told[i].steps[k].step.find("press \xBF") != 0 &&
          told[i].steps[k].step.find("press \xCD") != 0) {
        EXPECT_EQ(read.steps[k].step, told[i].steps[k].step);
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
  cycle::JournalSink journal(blocker);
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

namespace back_to_back {

// Collecting 1 minute, interval 1 minute: a cycle (about 110 s) is longer than
// the interval, which falls due twice within each.
TEST(CycleRecorderTest, AnIntervalShorterThanACycleRunsWholeCyclesBackToBack) {
  Cycles watched(true);
  watched.settings_.interval_minutes = "1";
  watched.At(0, [&] { watched.cycle_->StartCollecting(); });
  watched.loop_.RunUntil(20 * 60 * 1000);

  ASSERT_GE(watched.listening_.ended.size(), 8u);
  for (const CycleRecord& cycle : watched.listening_.ended) {
    SCOPED_TRACE("cycle " + std::to_string(cycle.number));
    EXPECT_EQ(cycle.verdict, Verdict::kOk);
    Lines steps = Outcomes(cycle);
    steps.erase(std::remove_if(steps.begin(), steps.end(),
                               [](const std::string& s) { return s.rfind("interval", 0) == 0; }),
                steps.end());
    EXPECT_EQ(steps,
              (Lines{"load collection finished", "press 开始采集 pressed", "press 停止采集 pressed",
                     "load channels finished", "press button 2 pressed", "press button 1 pressed",
                     "load home finished"}));
  }
  EXPECT_TRUE(watched.listening_.told.empty()) << "no alert: every cycle generated";
  // The next cycle begins once the home page has loaded, not inside the cycle;
  // the first cycle's end arms the interval, so from the third on.
  for (std::size_t i = 2; i < watched.listening_.ended.size(); ++i) {
    EXPECT_EQ(watched.listening_.ended[i].started.epoch_seconds,
              watched.listening_.ended[i - 1].steps.back().at.epoch_seconds);
  }
  // A firing held, a second dropped and told once, in the cycles after the
  // first (whose end arms the interval).
  const Lines second = Outcomes(watched.listening_.ended[2]);
  EXPECT_EQ(std::count(second.begin(), second.end(), "interval held"), 1)
      << testing::PrintToString(second);
  EXPECT_LE(std::count(second.begin(), second.end(), "interval dropped"), 1);
}

// The process stopped for a minute while collecting: the interval falls due
// inside the cycle on waking, and waits for it instead of cutting it.
TEST(CycleRecorderTest, APauseOfTheWholeProcessCutsNoCycle) {
  Cycles watched(true);
  watched.settings_.interval_minutes = "2";  // longer than a cycle
  watched.At(0, [&] { watched.cycle_->StartCollecting(); });
  // The second cycle starts near 230 s and collects until near 295 s.
  watched.At(260, [&] { watched.loop_.Pause(60 * 1000); });
  watched.loop_.RunUntil(900 * 1000);

  ASSERT_GE(watched.listening_.ended.size(), 4u);
  for (const CycleRecord& cycle : watched.listening_.ended) {
    SCOPED_TRACE("cycle " + std::to_string(cycle.number));
    EXPECT_EQ(cycle.verdict, Verdict::kOk);
    EXPECT_EQ(cycle.steps.back().step, "load home");
  }
  const Lines second = Outcomes(watched.listening_.ended[1]);
  EXPECT_NE(std::find(second.begin(), second.end(), "interval held"), second.end())
      << testing::PrintToString(second);
  EXPECT_EQ(watched.listening_.ended[2].started.epoch_seconds,
            watched.listening_.ended[1].steps.back().at.epoch_seconds);
}

// 开始挂机 pressed again while the first cycle waits between its generation
// presses: the first ends cut short, and the steps its handler still takes
// are its own, told under its number, never the second cycle's.
TEST(CycleRecorderTest, ACycleCutShortKeepsItsLeftoverStepsAndItsSuccessorStartsClean) {
  Cycles watched(true);
  watched.At(0, [&] { watched.cycle_->StartCollecting(); });
  // Button 2 is pressed near 70 s, button 1 due near 90 s, home near 110 s.
  watched.At(80, [&] { watched.cycle_->StartCollecting(); });
  watched.loop_.RunUntil(400 * 1000);

  ASSERT_GE(watched.listening_.ended.size(), 2u);
  const CycleRecord& cut = watched.listening_.ended[0];
  EXPECT_EQ(cut.verdict, Verdict::kCutShort);
  EXPECT_EQ(cut.met, Verdict::kOk);
  const Lines& told = watched.listening_.steps;
  EXPECT_NE(std::find(told.begin(), told.end(), "1 press button 1 pressed"), told.end())
      << testing::PrintToString(told);
  EXPECT_NE(std::find(told.begin(), told.end(), "1 load home finished"), told.end());
  const Lines next = Outcomes(watched.listening_.ended[1]);
  EXPECT_EQ(next.front(), "load collection finished");
  EXPECT_EQ(std::count(next.begin(), next.end(), "load home finished"), 1)
      << testing::PrintToString(next);
  // The leftover home load took the second cycle's collection page away, so
  // its own 停止采集 may find nothing: that is its own step's news. The cut
  // cycle itself raises nothing.
  const Lines& alerts = watched.listening_.told;
  EXPECT_EQ(std::find(alerts.begin(), alerts.end(), "raised 1"), alerts.end());
}

TEST(CycleRecorderTest, TheProgramsEndEndsTheOpenCycleAsStopped) {
  Cycles watched(true);
  watched.At(0, [&] { watched.cycle_->StartCollecting(); });
  watched.At(30, [&] { watched.cycle_->ProgramEnding(); });
  watched.loop_.RunUntil(31 * 1000);
  ASSERT_EQ(watched.listening_.ended.size(), 1u);
  EXPECT_EQ(watched.listening_.ended[0].verdict, Verdict::kStopped);
}

}  // namespace back_to_back
