// Whether a minutes setting, as typed, works as a schedule. The file keeps
// what the operator typed; these say which values the cycle cannot honour, so
// the settings page can tell at once instead of a night later.
#pragma once

#include "cycle/settings.h"
#include "platform/text.h"

namespace cycle {

enum class MinutesProblem {
  kNone,
  kNotPositive,  // no leading number, 0 or negative: the cycle never turns
  kTooLarge,     // beyond what a timer holds: the cycle would run on another value
  // The interval is not longer than a cycle (its collecting minutes and its
  // fixed waits): it works, but the cycles run back to back.
  kBackToBack,
};

// Minutes of collecting per cycle.
MinutesProblem RoundMinutesProblem(const platform::Text& typed);
// Minutes between the starts of cycles.
MinutesProblem IntervalMinutesProblem(const platform::Text& typed);
// The problem of the setting `member` in `typed`, the other values beside it;
// kNone for an address.
MinutesProblem MinutesProblemOf(platform::Text Settings::*member, const Settings& typed);

}  // namespace cycle
