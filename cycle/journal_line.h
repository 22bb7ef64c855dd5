// One journal line for one step: tab-separated fields, the same on every
// line, so that a person reads it and grep finds it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cycle/verdict.h"

namespace cycle {

// A local time as the caller read it from the clock.
struct LocalTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_minutes = 0;  // east of UTC positive
};

// "2024-05-01".
std::string DateText(const LocalTime& time);

// "2024-05-01T14:03:07+08:00".
std::string TimeText(const LocalTime& time);

// The time, "cycle=N", the step, its token, then the details that are present
// as "key=value" fields, ending in one LF. Details are taken as UTF-8 (the
// caller converts from the code page); backslash, tab, line breaks and other
// control bytes are escaped and bytes that are no UTF-8 become U+FFFD, so one
// step is always one line of valid UTF-8.
std::string JournalLine(const LocalTime& time, int64_t cycle_number, const StepRecord& step);

// A line of the same fields for the cycle as a whole: `what` in the step's
// place ("end", "alert"), `token` in the outcome's ("ok", "raised", ...).
std::string CycleLine(const LocalTime& time, int64_t cycle_number, const std::string& what,
                      const std::string& token,
                      const std::vector<std::pair<std::string, std::string>>& details = {});

}  // namespace cycle
