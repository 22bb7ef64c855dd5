#include "cycle/page_sleep.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace cycle {

PageSleep::PageSleep(platform::BrowserBox& box, platform::EventLoop& loop, RestMs rest_ms,
                     WakeAddress wake_address)
    : box_(box), rest_ms_(std::move(rest_ms)), wake_address_(std::move(wake_address)) {
  wake_timer_ = loop.CreateTimer([this] {
    wake_timer_->SetPeriod(0);
    box_.WakeAhead();
  });
}

void PageSleep::Restored(const JournalHistory& history) {
  logged_out_alert_ = history.alert_active() && history.raised_by == Verdict::kLoggedOut;
}

void PageSleep::ScheduleChanged(bool running) {
  running_ = running;
  // Stopped, the login page's load wakes the page.
  if (!running) wake_timer_->SetPeriod(0);
}

void PageSleep::FollowAlert(const CycleEnd& change) {
  if (change.alert == Alert::kRaise) logged_out_alert_ = change.verdict == Verdict::kLoggedOut;
  if (change.alert == Alert::kCleared) logged_out_alert_ = false;
}

void PageSleep::KeepAliveMet(const KeepAliveRecord& /*keepalive*/, const CycleEnd& alert_change) {
  FollowAlert(alert_change);
}

void PageSleep::RoundEnded(const CycleRecord& cycle, const CycleEnd& end) {
  FollowAlert(end);
  // Stopped, the login page's load is on its way and the operator at hand.
  if (!running_) return;
  // The login page on show is what the operator must come to; it stays.
  if (logged_out_alert_ || cycle.met == Verdict::kLoggedOut) {
    wake_timer_->SetPeriod(0);
    return;
  }
  const std::optional<int64_t> rest = rest_ms_();
  if (!rest || *rest < kShortestRestMs) return;
  box_.SleepWhenQuiet(kQuietMs, wake_address_ ? wake_address_() : platform::Text());
  // Stopped first: a timer given the period it has would keep its old schedule.
  wake_timer_->SetPeriod(0);
  wake_timer_->SetPeriod(static_cast<int32_t>(
      std::min<int64_t>(*rest - kWakeLeadMs, std::numeric_limits<int32_t>::max())));
}

}  // namespace cycle
