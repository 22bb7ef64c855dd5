#include "cycle/page_sleep.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace cycle {

PageSleep::PageSleep(platform::BrowserBox& box, platform::EventLoop& loop, RestMs rest_ms)
    : box_(box), rest_ms_(std::move(rest_ms)) {
  wake_timer_ = loop.CreateTimer([this] {
    wake_timer_->SetPeriod(0);
    box_.WakeAhead();
  });
}

void PageSleep::ScheduleChanged(bool running) {
  running_ = running;
  // Stopped, the login page's load wakes the page.
  if (!running) wake_timer_->SetPeriod(0);
}

void PageSleep::CycleEnded(const CycleRecord& /*cycle*/, const CycleEnd& /*end*/) {
  // Stopped, the login page's load is on its way and the operator at hand.
  if (!running_) return;
  const std::optional<int64_t> rest = rest_ms_();
  if (!rest || *rest < kShortestRestMs) return;
  box_.SleepWhenQuiet(kQuietMs);
  // Stopped first: a timer given the period it has would keep its old schedule.
  wake_timer_->SetPeriod(0);
  wake_timer_->SetPeriod(static_cast<int32_t>(
      std::min<int64_t>(*rest - kWakeLeadMs, std::numeric_limits<int32_t>::max())));
}

}  // namespace cycle
