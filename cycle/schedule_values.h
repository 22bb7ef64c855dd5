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
};

// Minutes of collecting per cycle.
MinutesProblem RoundMinutesProblem(const platform::Text& typed);
// Minutes between the starts of cycles.
MinutesProblem IntervalMinutesProblem(const platform::Text& typed);
// The problem of `typed` as the setting `member`; kNone for an address.
MinutesProblem MinutesProblemOf(platform::Text Settings::*member, const platform::Text& typed);

}  // namespace cycle
