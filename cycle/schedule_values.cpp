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

MinutesProblem MinutesProblemOf(platform::Text Settings::*member, const platform::Text& typed) {
  if (member == &Settings::round_minutes) return RoundMinutesProblem(typed);
  if (member == &Settings::interval_minutes) return IntervalMinutesProblem(typed);
  return MinutesProblem::kNone;
}

}  // namespace cycle
