#include "cycle/keep_alive.h"

#include <utility>

#include "cycle/collection_cycle.h"
#include "cycle/cycle_recorder.h"
#include "cycle/login_page.h"

namespace cycle {

using platform::Text;

StepRecord JudgeKeepAlive(const platform::AsideReport& report, const platform::Text& address,
                          const platform::Text& login_address) {
  StepRecord step;
  step.kind = StepKind::kKeepAlive;
  step.address_asked = address;
  step.address_shown = report.load.address_shown;
  step.title = report.load.title;
  step.load_ms = report.load.load_ms;
  step.outcome = LoadOutcome(report.load.phase);
  if (step.outcome == Outcome::kHttpError) step.http_status = report.load.http_status;
  // A login page answered with an error status is still the login page.
  if (step.outcome == Outcome::kFinished || step.outcome == Outcome::kHttpError) {
    const ShownPage page{report.load.address_shown, report.redirects,
                         report.visible_password_input};
    if (IsLoginPage(page, login_address)) {
      step.outcome = Outcome::kLoggedOut;
      step.http_status = 0;
    }
  }
  return step;
}

KeepAliveChoice ChooseKeepAlive(const platform::Text& address, const platform::Text& every_minutes,
                                const platform::Text& login_address, int64_t rest_ms) {
  if (address.empty() && every_minutes.empty()) return {};
  const auto off = [](const std::string& why) {
    return KeepAliveChoice{0, u8"site.ini [session] " + why + u8"，保活未开启"};
  };
  if (address.empty() || every_minutes.empty()) return off(u8"须同时设置 keepalive 和 every");
  if (every_minutes.size() > 6 || every_minutes.find_first_not_of("0123456789") != Text::npos ||
      every_minutes.find_first_not_of('0') == Text::npos) {
    return off(u8"every 应为正整数（分钟）");
  }
  if (address.compare(0, 7, "http://") != 0 && address.compare(0, 8, "https://") != 0) {
    return off(u8"keepalive 须以 http:// 或 https:// 开头");
  }
  // Its load would be the login page itself, or the form's own target.
  if (IsLoginPage({address, {}, false}, login_address)) return off(u8"keepalive 不能是登录地址");
  if (!SameHostAndPort(address, login_address)) {
    return off(u8"keepalive 与登录地址不在同一主机和端口");
  }
  const int64_t every_ms = std::stoll(every_minutes) * int64_t{60000};
  if (every_ms >= rest_ms) return off(u8"every 须短于两轮之间的空闲时间（间隔减去一轮）");
  return {static_cast<int32_t>(every_ms), {}};
}

int64_t RestBetweenRoundsMs(const Settings& settings) {
  const int64_t interval_ms = CollectionCycle::IntervalPeriodMs(settings.interval_minutes);
  if (interval_ms <= 0) return 0;
  return interval_ms - int64_t{CollectionCycle::CollectingSeconds(settings.round_minutes)} * 1000 -
         CollectionCycle::kFixedWaitsMs;
}

KeepAlive::KeepAlive(platform::BrowserBox& box, platform::EventLoop& loop, Clock clock,
                     platform::Text address, int32_t every_ms, LoginAddress login_address, Met met)
    : box_(box),
      clock_(std::move(clock)),
      login_address_(std::move(login_address)),
      met_(std::move(met)) {
  Configure(std::move(address), every_ms);
  timer_ = loop.CreateTimer([this] { Due(); });
}

void KeepAlive::Configure(platform::Text address, int32_t every_ms) {
  address_ = std::move(address);
  every_ms_ = address_.empty() ? 0 : every_ms;
}

void KeepAlive::ScheduleChanged(bool running) {
  running_ = running;
  if (!running) Stop();
}

void KeepAlive::RoundStarted() { Stop(); }

void KeepAlive::RoundEnded(const CycleRecord& /*cycle*/, const CycleEnd& /*end*/) {
  if (!running_ || every_ms_ <= 0) return;
  // Stopped first: a timer given the period it has would keep its old schedule.
  timer_->SetPeriod(0);
  timer_->SetPeriod(every_ms_);
}

void KeepAlive::Stop() {
  timer_->SetPeriod(0);
  ++*asked_;
}

void KeepAlive::Due() {
  const int64_t ask = ++*asked_;
  const ClockReading at = clock_();  // as a load's: when it was asked
  box_.LoadAside(address_, [this, ask, asked = std::weak_ptr<int64_t>(asked_),
                            at](const platform::AsideReport& report) {
    const auto count = asked.lock();
    if (!count || *count != ask) return;
    StepRecord step = JudgeKeepAlive(report, address_, login_address_ ? login_address_() : "");
    step.at = at;
    met_(step);
  });
}

}  // namespace cycle
