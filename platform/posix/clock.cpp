#include <ctime>

#include "platform/local_time.h"

namespace platform {

ClockReading ReadClock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  ClockReading reading;
  reading.local = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min,
                   // A leap second reads as the minute's last.
                   local.tm_sec > 59 ? 59 : local.tm_sec, static_cast<int>(local.tm_gmtoff / 60)};
  reading.epoch_seconds = static_cast<int64_t>(now);
  return reading;
}

}  // namespace platform
