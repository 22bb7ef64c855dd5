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
#include "tests/support/row_names.h"
#include "tests/support/temp_folder.h"
#include "tests/unit/cycle/recorded_cycles.h"

namespace {

using namespace recorded_cycles;
using platform::LoadReport;
using test_support::operator<<;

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

// A press carries the requests the page made from just before it until the
// next step: not those before, not those after.
TEST(CycleRecorderTest, APressCarriesWhatThePageAskedForUntilTheNextStep) {
  using Kind = cycle::PressRequest::Kind;
  const cycle::PressRequest before{Kind::kBackground, "POST", "/before", 0, ""};
  const cycle::PressRequest refused{Kind::kForm, "POST", "/press", 401, ""};
  const cycle::PressRequest down{Kind::kBackground, "GET", "/x", 0, "net::ERR_CONNECTION_REFUSED"};
  const cycle::PressRequest after{Kind::kNavigation, "GET", "/after", 0, ""};
  Cycles watched(true);
  watched.browser_.SeeRequests();
  watched.At(0, [&] { watched.cycle_->StartCollecting(); });
  watched.At(2, [&] { watched.browser_.MakeRequest(before); });
  watched.At(20, [&] {
    watched.browser_.MakeRequest(refused);
    watched.browser_.MakeRequest(down);
  });
  watched.At(30, [&] { watched.cycle_->StopCycle(); });
  watched.At(31, [&] { watched.browser_.MakeRequest(after); });
  watched.loop_.RunUntil(100 * 1000);
  ASSERT_EQ(watched.listening_.ended.size(), 1u);
  const CycleRecord& record = watched.listening_.ended[0];
  ASSERT_EQ(Outcomes(record),
            (Lines{"load collection finished", "press 开始采集 pressed", "load login finished"}));
  EXPECT_EQ(record.steps[1].set_off, (std::vector<cycle::PressRequest>{refused, down}));
  EXPECT_FALSE(record.steps[0].set_off.has_value());
  EXPECT_EQ(record.met, Verdict::kPressRefused);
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
    EXPECT_EQ(StepName(cycle.steps.back()), "load home");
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

// The partner between rounds hears where the alert stood, the schedule going
// on and off, and each round's end with its verdict and the alert's next
// state, each after every sink has.
TEST(CycleRecorderTest, ThePartnerHearsRoundsAndTheScheduleAfterTheSinks) {
  struct Log {
    Lines lines;
  } log;
  struct Sink final : cycle::CycleSink {
    explicit Sink(Log& log) : log(log) {}
    void Restored(const cycle::JournalHistory&) override { log.lines.push_back("sink restored"); }
    void ScheduleChanged(bool running) override {
      log.lines.push_back(running ? "sink on" : "sink off");
    }
    void CycleEnded(const CycleRecord& cycle, const cycle::CycleEnd&) override {
      log.lines.push_back("sink ended " + std::to_string(cycle.number));
    }
    Log& log;
  } sink(log);
  struct Partner final : cycle::RoundPartner {
    explicit Partner(Log& log) : log(log) {}
    void Restored(const cycle::JournalHistory& history) override {
      log.lines.push_back(std::string("partner restored, alert ") +
                          (history.alert_active() ? "on" : "off"));
    }
    void ScheduleChanged(bool running) override {
      log.lines.push_back(running ? "partner on" : "partner off");
    }
    void RoundEnded(const CycleRecord& cycle, const cycle::CycleEnd& end) override {
      log.lines.push_back("partner ended " + std::to_string(cycle.number) + " " +
                          cycle::VerdictToken(*cycle.verdict) +
                          (end.alert == cycle::Alert::kRaise ? " raise" : ""));
    }
    Log& log;
  } partner(log);
  Cycles watched(true, {&sink}, {&partner});
  watched.recorder_->Restore({});
  watched.At(0, [&] { watched.cycle_->StartCollecting(); });
  watched.At(kFirstCycleEndsS + 10, [&] { watched.LoseSession(); });
  watched.At(kSecondCycleEndsS + 10, [&] { watched.cycle_->StopCycle(); });
  watched.loop_.RunUntil((kSecondCycleEndsS + 20) * 1000);
  EXPECT_EQ(log.lines, (Lines{"sink restored", "partner restored, alert off", "sink on",
                              "partner on", "sink ended 1", "partner ended 1 ok", "sink ended 2",
                              "partner ended 2 logged-out raise", "sink off", "partner off"}));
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
