// What the recorder and the watch make of the cycle, in virtual time against
// the back end in memory: one record per step, the verdict of each fault, the
// schedule untouched by watching, and the alert told once per change.
#include "cycle/cycle_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cycle/collection_cycle.h"
#include "cycle/cycle_watch.h"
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

class Listening : public cycle::CycleRecorder::Listener {
 public:
  void StepMet(const CycleRecord&, const cycle::StepRecord&, const cycle::ClockReading&) override {
    ++steps_met;
  }
  void CycleEnded(const CycleRecord& cycle, const cycle::ClockReading&) override {
    ended.push_back(cycle);
  }
  int steps_met = 0;
  std::vector<CycleRecord> ended;
};

// "<step> <outcome>" of each step.
Lines Outcomes(const CycleRecord& cycle) {
  Lines lines;
  for (const auto& step : cycle.steps) lines.push_back(step.step + " " + OutcomeToken(step.outcome));
  return lines;
}

class Cycles {
 public:
  explicit Cycles(bool recorded) {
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
      recorder_ = std::make_unique<cycle::CycleRecorder>(
          loop_, browser_,
          [this] {
            cycle::ClockReading now;
            now.epoch_seconds = loop_.Now() / 1000;
            now.local.second = static_cast<int>(now.epoch_seconds % 60);
            return now;
          },
          [](const platform::Text& text) { return text; }, listening_);
    }
    cycle_ = std::make_unique<CollectionCycle>(loop_, browser_, windows_, view_, settings_,
                                               CollectionCycle::Timers{countdown_, interval_},
                                               recorder_.get());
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
  RecordingTimer interval_{loop_.CreateTimer([this] { cycle_->StartCollecting(); }), "interval",
                           timeline_};
  Listening listening_;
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
  EXPECT_FALSE(first.stopped);
  EXPECT_EQ(first.verdict, Verdict::kOk);
  EXPECT_EQ(Outcomes(first), (Lines{"load collection finished", "press 开始采集 pressed",
                                    "press 停止采集 pressed", "load channels finished",
                                    "press button 2 pressed", "press button 1 pressed",
                                    "load home finished"}));
  ASSERT_TRUE(first.steps[1].element.has_value());
  EXPECT_EQ(first.steps[1].element->tag, "input");
  EXPECT_EQ(first.steps[1].element->type, "submit");
  EXPECT_EQ(first.steps[1].element->caption_or_address, "开始采集");
  EXPECT_EQ(first.steps[1].element->position, 2);  // the second button-like input
  EXPECT_EQ(first.steps[0].address_asked, kCollect);
  EXPECT_EQ(first.steps[0].address_shown, kCollect);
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
        FaultCase{"SessionLost",
                  [](Cycles& c) {
                    c.browser_.Redirect(kCollect, kLogin);
                    c.browser_.Redirect(kChannel, kLogin);
                  },
                  Verdict::kLoggedOut, "press 开始采集 logged-out"},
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
        FaultCase{"RendererGone",
                  [](Cycles& c) { c.At(30, [&c] { c.browser_.EndRenderer(); }); },
                  Verdict::kRendererGone, "press 停止采集 renderer-gone"}),
    [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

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
  EXPECT_TRUE(record.stopped);
  EXPECT_EQ(Outcomes(record), (Lines{"load collection finished", "press 开始采集 pressed",
                                     "load login finished"}));
  // Each with the step recorded next after it opened.
  EXPECT_EQ(record.steps[0].dialog_texts, (Lines{"页面已载入"}));
  EXPECT_TRUE(record.steps[1].dialog_texts.empty());
  EXPECT_EQ(record.steps[2].dialog_texts, (Lines{"采集已开始"}));
  EXPECT_EQ(watched.listening_.steps_met, 4);
}

// The watch's side: what the window is told, and the journal it writes.
class RecordingView : public cycle::WatchView {
 public:
  void ShowCycleHistory(const std::deque<CycleRecord>& cycles) override {
    shown_cycles = cycles.size();
  }
  void ShowLastGoodCycle(const cycle::LocalTime& started) override {
    told.push_back("last good " + std::to_string(started.second));
  }
  void RaiseCycleAlert(Verdict verdict, const cycle::LocalTime& since) override {
    told.push_back(std::string("alert ") + VerdictToken(verdict) + " since " +
                   std::to_string(since.second));
  }
  void ClearCycleAlert() override { told.push_back("cleared"); }
  void ShowJournalUnwritable(const std::string&) override { told.push_back("unwritable"); }
  std::size_t shown_cycles = 0;
  Lines told;
};

CycleRecord Ended(int64_t number, Verdict verdict, bool stopped = false) {
  CycleRecord cycle;
  cycle.number = number;
  cycle.started.epoch_seconds = number * 10;
  cycle.started.local.second = static_cast<int>(number);
  cycle.verdict = verdict;
  cycle.stopped = stopped;
  return cycle;
}

class CycleWatchTest : public test_support::TempFolderTest {};

TEST_F(CycleWatchTest, AlertsOncePerChangeAndJournalsTheEndsAndTheAlerts) {
  RecordingView view;
  cycle::CycleWatch watch(dir_ + "/logs", view);
  cycle::ClockReading at;
  at.local = {2026, 12, 13, 4, 5, 6, 480};
  const std::vector<CycleRecord> cycles = {
      Ended(1, Verdict::kOk),        Ended(2, Verdict::kLoggedOut), Ended(3, Verdict::kNoMatch),
      Ended(4, Verdict::kNoMatch, true), Ended(5, Verdict::kOk),    Ended(6, Verdict::kOk)};
  for (const auto& cycle : cycles) watch.CycleEnded(cycle, at);
  EXPECT_EQ(view.told, (Lines{"last good 1", "alert logged-out since 2", "last good 5", "cleared",
                              "last good 6"}));
  EXPECT_EQ(view.shown_cycles, cycles.size());

  const std::string journal = test_support::ReadBytes(dir_ + "/logs/journal-2026-12-13.log");
  EXPECT_NE(journal.find("cycle=2\tend\tlogged-out\n"), std::string::npos) << journal;
  EXPECT_NE(journal.find("cycle=2\talert\traised\tverdict=logged-out\n"), std::string::npos);
  EXPECT_NE(journal.find("cycle=4\tend\tno-match\tstopped=yes\n"), std::string::npos);
  EXPECT_NE(journal.find("cycle=5\talert\tcleared\tfailed_for_s=30\n"), std::string::npos);
}

TEST_F(CycleWatchTest, AJournalThatCannotBeWrittenIsToldOnceAndTheRestGoesOn) {
  // A file where the logs folder should be: nothing can be made below it.
  std::ofstream(dir_ + "/logs") << "not a folder";
  RecordingView view;
  cycle::CycleWatch watch(dir_ + "/logs", view);
  cycle::ClockReading at;
  for (int64_t n = 1; n <= 3; ++n) watch.CycleEnded(Ended(n, Verdict::kNoMatch), at);
  EXPECT_EQ(view.told, (Lines{"unwritable", "alert no-match since 1"}));
  EXPECT_EQ(view.shown_cycles, 3u);
}

}  // namespace
