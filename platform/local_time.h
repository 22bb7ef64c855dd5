// Local time: what the clock reads, the calendar arithmetic over it, and
// every text form the tool shows or writes of a time (the journal's ISO 8601,
// its file date, the operator's short form). Widgets wrap these; nobody else
// formats a time. Pure, but for ReadClock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// A local time as read from the clock.
struct LocalTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_minutes = 0;  // east of UTC positive
};

// A reading of the clock: the local time for people and the seconds since the
// epoch for durations.
struct ClockReading {
  LocalTime local;
  int64_t epoch_seconds = 0;
};

// Now: the local time with its offset from UTC, and the seconds since the
// epoch. The system's to read (platform/posix/).
ClockReading ReadClock();

// Whether both fall on the same date.
bool SameDay(const LocalTime& a, const LocalTime& b);
// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DayNumber(int64_t year, int64_t month, int64_t day);
// `time` moved on by `seconds` (back for negative), at the same UTC offset.
LocalTime LocalTimeAfter(const LocalTime& time, int64_t seconds);

// "2024-05-01".
std::string DateText(const LocalTime& time);
// A DateText back to its day number (DayNumber); none for any other text.
std::optional<int64_t> ParseDateText(const std::string& text);
// "2024-05-01T14:03:07+08:00".
std::string TimeText(const LocalTime& time);
// A TimeText back to its reading; none for any other text.
std::optional<ClockReading> ParseTimeText(const std::string& text);
// The operator's form: "2024-05-01 14:03:07", or "2024-05-01 14:03".
std::string ShownText(const LocalTime& time, bool with_seconds = true);
// "14:03".
std::string ClockText(const LocalTime& time, bool with_seconds = false);
// "05-01 14:03": the short form of a time near enough that its year goes
// without saying.
std::string DayClockText(const LocalTime& time);

}  // namespace platform
