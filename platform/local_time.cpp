#include "platform/local_time.h"

#include <cstdio>

namespace platform {
namespace {

constexpr int64_t kSecondsADay = 86400;

// The date of a DayNumber: the same algorithm backwards.
LocalTime DateOfDayNumber(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t mp = (5 * day_of_year + 2) / 153;
  LocalTime date;
  date.day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(year_of_era + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

bool Digits(const std::string& text, std::size_t pos, std::size_t count, int* value) {
  int result = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
  }
  *value = result;
  return true;
}

}  // namespace

bool SameDay(const LocalTime& a, const LocalTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

int64_t DayNumber(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

LocalTime LocalTimeAfter(const LocalTime& time, int64_t seconds) {
  const int64_t total = DayNumber(time.year, time.month, time.day) * kSecondsADay +
                        time.hour * 3600 + time.minute * 60 + time.second + seconds;
  // Floor division, so that a time before the epoch keeps its day right.
  const int64_t days = total / kSecondsADay - (total % kSecondsADay < 0 ? 1 : 0);
  const int64_t of_day = total - days * kSecondsADay;
  LocalTime later = DateOfDayNumber(days);
  later.hour = static_cast<int>(of_day / 3600);
  later.minute = static_cast<int>(of_day / 60 % 60);
  later.second = static_cast<int>(of_day % 60);
  later.utc_offset_minutes = time.utc_offset_minutes;
  return later;
}

std::string DateText(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.year, time.month, time.day);
  return text;
}

std::optional<int64_t> ParseDateText(const std::string& text) {
  int year = 0, month = 0, day = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !Digits(text, 0, 4, &year) ||
      !Digits(text, 5, 2, &month) || !Digits(text, 8, 2, &day)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return DayNumber(year, month, day);
}

std::string TimeText(const LocalTime& time) {
  const int offset =
      time.utc_offset_minutes < 0 ? -time.utc_offset_minutes : time.utc_offset_minutes;
  char text[32];
  std::snprintf(text, sizeof text, "T%02d:%02d:%02d%c%02d:%02d", time.hour, time.minute,
                time.second, time.utc_offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
  return DateText(time) + text;
}

std::optional<ClockReading> ParseTimeText(const std::string& text) {
  if (text.size() != 25 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || (text[19] != '+' && text[19] != '-') || text[22] != ':') {
    return std::nullopt;
  }
  LocalTime local;
  int offset_hours = 0, offset_minutes = 0;
  if (!Digits(text, 0, 4, &local.year) || !Digits(text, 5, 2, &local.month) ||
      !Digits(text, 8, 2, &local.day) || !Digits(text, 11, 2, &local.hour) ||
      !Digits(text, 14, 2, &local.minute) || !Digits(text, 17, 2, &local.second) ||
      !Digits(text, 20, 2, &offset_hours) || !Digits(text, 23, 2, &offset_minutes)) {
    return std::nullopt;
  }
  local.utc_offset_minutes = (text[19] == '-' ? -1 : 1) * (offset_hours * 60 + offset_minutes);
  return ClockReading{local, DayNumber(local.year, local.month, local.day) * kSecondsADay +
                                 local.hour * 3600 + local.minute * 60 + local.second -
                                 local.utc_offset_minutes * 60};
}

std::string ShownText(const LocalTime& time, bool with_seconds) {
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  const std::string shown = text;
  return with_seconds ? shown : shown.substr(0, shown.rfind(':'));
}

std::string ClockText(const LocalTime& time, bool with_seconds) {
  return ShownText(time, with_seconds).substr(11);
}

std::string DayClockText(const LocalTime& time) {
  // The operator's form without its year.
  return ShownText(time, false).substr(5);
}

}  // namespace platform
