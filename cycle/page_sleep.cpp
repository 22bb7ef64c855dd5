#include "cycle/page_sleep.h"

namespace cycle {

void PageSleep::CycleEnded(const CycleRecord& /*cycle*/, const CycleEnd& /*end*/) {
  // Stopped, the login page's load is on its way and the operator at hand.
  if (!running_) return;
  const std::optional<int64_t> rest = rest_ms_();
  if (!rest || *rest < kShortestRestMs) return;
  box_.SleepWhenQuiet(kQuietMs);
}

}  // namespace cycle
