// A cycle over the back end in memory, with the recorder and a sink that
// hears what every sink hears: shared by the recorder's tests and the
// journal's tests of what it writes of the recorder's records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cycle/collection_cycle.h"
#include "cycle/cycle_recorder.h"
#include "cycle/verdict.h"
#include "tests/support/fake_back_end.h"

namespace recorded_cycles {

using cycle::CollectionCycle;
using cycle::CycleRecord;
using cycle::OutcomeToken;
using cycle::StepName;
using cycle::Verdict;
using test_support::FakeBrowserBox;
using test_support::FakeCycleView;
using test_support::FakeDom;
using test_support::FakeWindowTree;
using test_support::RecordingTimer;
using test_support::SimulatedEventLoop;
using test_support::Timeline;
using Lines = std::vector<std::string>;

inline constexpr const char* kLogin = "http://site/login";
inline constexpr const char* kCollect = "http://site/collect";
inline constexpr const char* kChannel = "http://site/channel";
inline constexpr const char* kHome = "http://site/home";

// One cycle of one round minute, then the next after ten.
inline constexpr int64_t kFirstCycleEndsS = 111;
inline constexpr int64_t kSecondCycleEndsS = 711 + 110;

// Hears what every sink hears; `told` has the alert's changes and the other
// sinks' troubles, in order.
class RecordingSink : public cycle::CycleSink {
 public:
  void StepMet(const CycleRecord& cycle, const cycle::StepRecord& step) override {
    ++steps_met;
    steps.push_back(std::to_string(cycle.number) + " " + StepName(step) + " " +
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
  void KeepAliveMet(const cycle::KeepAliveRecord& keepalive,
                    const cycle::CycleEnd& change) override {
    std::string line =
        "keepalive " + std::to_string(keepalive.cycle) + " " + OutcomeToken(keepalive.step.outcome);
    if (change.alert == cycle::Alert::kRaise) line += " raised";
    if (change.alert == cycle::Alert::kCleared) line += " cleared";
    told.push_back(line);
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
inline Lines Outcomes(const CycleRecord& cycle) {
  Lines lines;
  for (const auto& step : cycle.steps)
    lines.push_back(StepName(step) + " " + OutcomeToken(step.outcome));
  return lines;
}

class Cycles {
 public:
  // Watched by `listening_`, then `more`, in that order; `partners` beside them.
  explicit Cycles(bool recorded, std::vector<cycle::CycleSink*> more = {},
                  std::vector<cycle::RoundPartner*> partners = {}) {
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
    if (recorded) more.insert(more.begin(), &listening_);
    Build(recorded, std::move(more), std::move(partners));
  }

  // The recorder and the cycle made again, with `partners` (built over this
  // fixture's box and loop) beside the sinks had.
  void WithPartners(std::vector<cycle::RoundPartner*> partners) {
    cycle_.reset();
    recorder_.reset();
    Build(true, sinks_, std::move(partners));
  }

  // The recorder and the cycle made again, asking `pictures` for a picture
  // of each cycle's first step gone wrong; `pictures_sink` is the sinks' last.
  void WithPictures(cycle::PictureTaker& pictures, cycle::CycleSink& pictures_sink) {
    cycle_.reset();
    recorder_.reset();
    pictures_ = &pictures;
    std::vector<cycle::CycleSink*> sinks = sinks_;
    sinks.push_back(&pictures_sink);
    Build(true, std::move(sinks), {});
  }

  void LoseSession() {
    browser_.Redirect(kCollect, kLogin);
    browser_.Redirect(kChannel, kLogin);
  }
  void LogBackIn() {
    browser_.EndRedirect(kCollect);
    browser_.EndRedirect(kChannel);
  }

  void Build(bool recorded, std::vector<cycle::CycleSink*> sinks,
             std::vector<cycle::RoundPartner*> partners) {
    sinks_ = sinks;
    if (recorded) {
      recorder_ = std::make_unique<cycle::CycleRecorder>(
          loop_, browser_, [this] { return Now(); },
          [](const platform::Text& text) { return text; }, std::move(sinks), std::move(partners),
          pictures_);
    }
    cycle_ = std::make_unique<CollectionCycle>(
        loop_, browser_, windows_, view_, settings_, CollectionCycle::Timers{countdown_, interval_},
        recorder_ ? static_cast<cycle::CycleObserver&>(*recorder_) : cycle::NoCycleObserver());
  }

  // The loop's time as the recorder's clock reads it.
  cycle::ClockReading Now() const {
    cycle::ClockReading now;
    now.epoch_seconds = loop_.Now() / 1000;
    now.local.hour = static_cast<int>(now.epoch_seconds / 3600 % 24);
    now.local.minute = static_cast<int>(now.epoch_seconds / 60 % 60);
    now.local.second = static_cast<int>(now.epoch_seconds % 60);
    return now;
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
  std::vector<cycle::CycleSink*> sinks_;
  cycle::PictureTaker* pictures_ = nullptr;
  std::unique_ptr<cycle::CycleRecorder> recorder_;
  std::unique_ptr<CollectionCycle> cycle_;
};

}  // namespace recorded_cycles
