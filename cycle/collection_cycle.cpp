#include "cycle/collection_cycle.h"

#include <cmath>
#include <limits>

#include "cycle/login_page.h"
#include "pageauto/page_automation.h"
#include "pageauto/password_input.h"

namespace cycle {
namespace {

constexpr int32_t kTickMs = 1000;
constexpr int32_t kLoadPollMs = 100;

}  // namespace

CollectionCycle::CollectionCycle(platform::EventLoop& loop, platform::BrowserBox& browser,
                                 platform::WindowTree& windows, CycleView& view,
                                 const Settings& settings, Timers timers, CycleObserver& observer)
    : loop_(loop),
      browser_(browser),
      windows_(windows),
      view_(view),
      settings_(settings),
      timers_(timers),
      observer_(&observer) {}

int32_t CollectionCycle::CollectingSeconds(const platform::Text& round_minutes) {
  const double seconds = std::trunc(static_cast<double>(platform::TextToInt(round_minutes)) * 60);
  // The low 32 bits, as a 32-bit count would hold them.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(seconds)));
}

int32_t CollectionCycle::IntervalPeriodMs(const platform::Text& interval_minutes) {
  const double period =
      std::trunc(static_cast<double>(platform::TextToInt(interval_minutes)) * 60000);
  // Too long a period is held at the longest a timer takes rather than wrapped
  // into a stopped or unrelated one.
  if (period <= 0) return 0;
  return static_cast<int32_t>(std::min<double>(period, std::numeric_limits<int32_t>::max()));
}

void CollectionCycle::StartCollecting() {
  if (resuming_) {
    // The resumed schedule's first cycle is this one: its count ends here.
    resuming_ = false;
    platform::SetTimerPeriod(timers_.interval, 0);
  }
  const uint64_t stops_at_start = stops_;
  const int64_t cycle = ++cycles_;
  running_ = true;
  told_dropped_ = false;
  view_.ShowCountdownPanel(true);
  observer_->CycleStarted(cycle);
  Load(cycle, StepKind::kLoadCollection, settings_.collect_url);
  view_.SetCountdownText("正在准备采集，请稍等...");
  loop_.PumpingDelay(kPageLoadWaitMs);
  if (Abandoned(stops_at_start)) return;
  platform::SetTimerPeriod(timers_.countdown, kTickMs);
  remaining_seconds_ = CollectingSeconds(settings_.round_minutes);
  pageauto::PageAutomation automation(windows_);
  automation.AttachDocument(std::nullopt, browser_.Handle());
  PressUnlessLoginPage(cycle, automation, "开始采集", pageauto::PageAutomation::kByText);
}

void CollectionCycle::ResumeSchedule(int32_t first_due_ms) {
  if (first_due_ms <= 0) {
    StartCollecting();
    return;
  }
  // The interval timer, so that a stop stops it like any other due cycle.
  resuming_ = true;
  view_.ShowCountdownPanel(true);
  view_.SetCountdownText("已恢复上次运行时的挂机，等待第一轮采集。");
  platform::SetTimerPeriod(timers_.interval, first_due_ms);
}

void CollectionCycle::IntervalFired() {
  if (!running_) {
    StartCollecting();
    return;
  }
  if (!held_) {
    held_ = true;
    observer_->IntervalHeld(cycles_);
    return;
  }
  if (told_dropped_) return;
  told_dropped_ = true;
  observer_->IntervalDropped(cycles_);
}

void CollectionCycle::CountdownTick() {
  remaining_seconds_ -= 1;
  view_.SetCountdownText("距离生成页面剩余时间：" + platform::IntToText(remaining_seconds_) + "秒");
  // A count that started at 0 or below has run out already: generate on this
  // first tick instead of counting down forever.
  if (remaining_seconds_ > 0) return;
  StopAndGenerate();
}

void CollectionCycle::StopAndGenerate() {
  const uint64_t stops_at_start = stops_;
  // The countdown is the latest cycle's: a cycle cut short hands it on.
  const int64_t cycle = cycles_;
  pageauto::PageAutomation automation(windows_);
  platform::SetTimerPeriod(timers_.countdown, 0);
  view_.SetCountdownText("正在停止采集中...");
  automation.AttachDocument(std::nullopt, browser_.Handle());
  PressUnlessLoginPage(cycle, automation, "停止采集", pageauto::PageAutomation::kByText);
  Load(cycle, StepKind::kLoadChannels, settings_.channel_html_url);
  view_.SetCountdownText("正在准备生成HTML");
  loop_.PumpingDelay(kPageLoadWaitMs);
  if (Abandoned(stops_at_start)) return;
  automation.AttachDocument(std::nullopt, browser_.Handle());
  view_.SetCountdownText("正在生成HTML页面");
  PressUnlessLoginPage(cycle, automation, "2", pageauto::PageAutomation::kByPosition);
  loop_.PumpingDelay(kGenerationWaitMs);
  if (Abandoned(stops_at_start)) return;
  // Still the document attached above: no new attachment between the presses.
  PressUnlessLoginPage(cycle, automation, "1", pageauto::PageAutomation::kByPosition);
  loop_.PumpingDelay(kGenerationWaitMs);
  if (Abandoned(stops_at_start)) return;
  Load(cycle, StepKind::kLoadHome, settings_.home_html_url);
  observer_->CycleDone(cycle);
  view_.SetCountdownText("采集完成，等待下一轮采集。");
  platform::SetTimerPeriod(timers_.interval, IntervalPeriodMs(settings_.interval_minutes));
  // A cycle cut short while it waited leaves the schedule to the one that cut it.
  if (cycle != cycles_) return;
  if (!held_) {
    running_ = false;
    return;
  }
  StartHeldCycle(stops_at_start);
}

void CollectionCycle::StartHeldCycle(uint64_t stops_at_start) {
  const int64_t cycle = cycles_;
  held_ = false;
  // The home page's generation runs while it loads: the next cycle's first
  // load would cut it off. It gets the wait any load gets, no more. Still
  // running meanwhile, so a firing now is dropped.
  for (int32_t waited = 0; waited < kPageLoadWaitMs &&
                           browser_.LastLoad().phase == platform::LoadReport::Phase::kLoading;
       waited += kLoadPollMs) {
    loop_.PumpingDelay(kLoadPollMs);
    if (Abandoned(stops_at_start) || cycle != cycles_) return;
  }
  StartCollecting();
}

void CollectionCycle::PressUnlessLoginPage(int64_t cycle, pageauto::PageAutomation& automation,
                                           const platform::Text& text, int32_t kind) {
  const ShownPage page{automation.GetPageContent("URL"), browser_.Redirects(),
                       pageauto::HasShownPasswordInput(automation.AttachedDocument())};
  const StepKind step =
      kind == pageauto::PageAutomation::kByPosition ? StepKind::kPressButton : StepKind::kPress;
  if (IsLoginPage(page, settings_.login_url)) {
    observer_->PressSkipped(cycle, step, text);
    return;
  }
  std::optional<pageauto::PressChoice> chosen;
  automation.ObservePresses(
      [&chosen](const std::optional<pageauto::PressChoice>& choice) { chosen = choice; });
  observer_->PressAbout(cycle);
  automation.ClickButton(text, kind);
  automation.ObservePresses({});
  observer_->Pressed(cycle, step, text, chosen);
}

void CollectionCycle::Load(int64_t cycle, StepKind step, const platform::Text& address) {
  observer_->LoadAsked(cycle, step, address);
  browser_.SetUrl(address);
}

void CollectionCycle::StopCycle() {
  ++stops_;
  resuming_ = false;
  running_ = false;
  held_ = false;
  view_.ShowCountdownPanel(false);
  platform::SetTimerPeriod(timers_.countdown, 0);
  platform::SetTimerPeriod(timers_.interval, 0);
  observer_->Stopping();
  Load(cycles_, StepKind::kLoadLogin, settings_.login_url);
  observer_->CycleDone(cycles_);
}

void CollectionCycle::ProgramEnding() { observer_->ProgramEnding(); }

void CollectionCycle::EditSettings() {
  const platform::MessageBoxAnswer answer = loop_.ShowMessageBox(
      "如果程序正在采集中你修改配置，采集将会终止。\r\n是否继续执行修改配置操作？",
      platform::Text("提醒"), platform::MessageBoxButtons::kYesNo);
  if (answer != platform::MessageBoxAnswer::kYes) return;
  StopCycle();
  view_.SelectPage(CycleView::kSettingsPage);
}

}  // namespace cycle
