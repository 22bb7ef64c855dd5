#include "cycle/schedule_values.h"

#include <cstdint>
#include <limits>

#include "cycle/collection_cycle.h"

namespace cycle {

MinutesProblem RoundMinutesProblem(const platform::Text& typed) {
  const int64_t minutes = platform::TextToInt(typed);
  if (minutes <= 0) return MinutesProblem::kNotPositive;
  // The countdown holds 32-bit seconds; beyond that it would wrap to another count.
  if (CollectionCycle::CollectingSeconds(typed) != minutes * 60) return MinutesProblem::kTooLarge;
  return MinutesProblem::kNone;
}

MinutesProblem IntervalMinutesProblem(const platform::Text& typed) {
  const int64_t minutes = platform::TextToInt(typed);
  if (minutes <= 0) return MinutesProblem::kNotPositive;
  // The interval timer holds at most 2^31 - 1 ms; a longer period is held there.
  if (minutes * 60000 > std::numeric_limits<int32_t>::max()) return MinutesProblem::kTooLarge;
  return MinutesProblem::kNone;
}

MinutesProblem MinutesProblemOf(platform::Text Settings::*member, const Settings& typed) {
  if (member == &Settings::round_minutes) return RoundMinutesProblem(typed.round_minutes);
  if (member != &Settings::interval_minutes) return MinutesProblem::kNone;
  const MinutesProblem own = IntervalMinutesProblem(typed.interval_minutes);
  if (own != MinutesProblem::kNone ||
      RoundMinutesProblem(typed.round_minutes) != MinutesProblem::kNone) {
    return own;
  }
  const int64_t cycle_ms =
      platform::TextToInt(typed.round_minutes) * 60000 + CollectionCycle::kFixedWaitsMs;
  return platform::TextToInt(typed.interval_minutes) * 60000 <= cycle_ms
             ? MinutesProblem::kBackToBack
             : MinutesProblem::kNone;
}

}  // namespace cycle
